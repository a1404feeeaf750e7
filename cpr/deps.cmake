# System packages of the GPU library: the Vulkan loader and headers (libvulkan-dev), and
# glslang's version header (glslang-dev) for the compiler version the device record shows.
find_package(Vulkan REQUIRED)
find_path(GLSLANG_BUILD_INFO_DIR glslang/build_info.h REQUIRED)
target_include_directories(cpr PRIVATE ${GLSLANG_BUILD_INFO_DIR})
target_link_libraries(cpr PRIVATE Vulkan::Vulkan)

# Shader compilation: glslang's HLSL front end and SPIR-V back end as static libraries
# (glslang-dev), SPIRV-Tools for legalisation, optimisation and validation (spirv-tools).
# Debian's libshaderc wraps another build of glslang and must never be linked beside these.
find_package(SPIRV-Tools REQUIRED)
find_package(SPIRV-Tools-opt REQUIRED)
find_package(glslang REQUIRED)
target_compile_definitions(cpr PRIVATE ENABLE_HLSL)
target_link_libraries(cpr PRIVATE glslang::glslang glslang::SPIRV glslang::HLSL glslang::MachineIndependent
                                  glslang::GenericCodeGen glslang::OGLCompiler glslang::OSDependent
                                  glslang::glslang-default-resource-limits SPIRV-Tools-opt SPIRV-Tools-static)
