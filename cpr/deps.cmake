# System packages of the GPU library: the Vulkan loader and headers (libvulkan-dev), and
# glslang's version header (glslang-dev) for the compiler version the device record shows.
find_package(Vulkan REQUIRED)
find_path(GLSLANG_BUILD_INFO_DIR glslang/build_info.h REQUIRED)
target_include_directories(cpr PRIVATE ${GLSLANG_BUILD_INFO_DIR})
target_link_libraries(cpr PUBLIC Vulkan::Vulkan)
