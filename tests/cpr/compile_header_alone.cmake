# Compiles one public header of the GPU library on its own, with only the public include root
# on the include path, and fails when it does not compile or when it pulls in a Vulkan header.
# Run as: cmake -D COMPILER=... -D INCLUDE_DIR=... -D HEADER=cpr/x.h -D WORK_DIR=... -P this
string(MAKE_C_IDENTIFIER "${HEADER}" name)
set(source "${WORK_DIR}/${name}.cpp")
file(MAKE_DIRECTORY "${WORK_DIR}")
file(WRITE "${source}" "#include \"${HEADER}\"\n")
set(flags -std=c++20 -Wall -Wextra -Werror -Wno-missing-field-initializers -I${INCLUDE_DIR})
execute_process(COMMAND ${COMPILER} ${flags} -fsyntax-only "${source}"
                RESULT_VARIABLE result ERROR_VARIABLE errors)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "${HEADER} does not compile on its own:\n${errors}")
endif()
execute_process(COMMAND ${COMPILER} ${flags} -M "${source}" RESULT_VARIABLE result OUTPUT_VARIABLE deps)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "${HEADER}: cannot list what it includes")
endif()
if(deps MATCHES "vulkan/")
  message(FATAL_ERROR "${HEADER} includes Vulkan headers:\n${deps}")
endif()
message(STATUS "${HEADER} compiles on its own")
