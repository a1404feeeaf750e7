# Helpers that give every target of ours the same warnings and layout.

set(KV_WARNINGS -Wall -Wextra -Werror -Wno-missing-field-initializers)
# The fuzz preset builds with clang, whose warnings differ from gcc's: kept as warnings there.
if(KV_FUZZ)
  list(REMOVE_ITEM KV_WARNINGS -Werror)
endif()

# kv_target_defaults(target): warnings as errors and the include roots of our own code.
function(kv_target_defaults target)
  target_compile_options(${target} PRIVATE ${KV_WARNINGS})
endfunction()

# kv_add_area(NAME name [DEPS targets...] [SYSTEM_DEPS targets...])
# One static library `kv_<name>` from every .cpp in kelvane/<name>/.
function(kv_add_area)
  cmake_parse_arguments(A "" "NAME" "DEPS;SYSTEM_DEPS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  add_library(kv_${A_NAME} STATIC ${sources})
  kv_target_defaults(kv_${A_NAME})
  target_include_directories(kv_${A_NAME} PUBLIC ${CMAKE_SOURCE_DIR}/kelvane)
  # Areas link only downwards (scripts/check_layers.py, run by the test AreaLayers.LinkAndIncludeDownwards).
  target_link_libraries(kv_${A_NAME} PUBLIC ${A_DEPS} ${A_SYSTEM_DEPS})
  set_property(GLOBAL APPEND PROPERTY KV_AREA_TARGETS kv_${A_NAME})
endfunction()

# GoogleTest's header, precompiled once for every test program instead of parsed once per test
# source file. The compiler cache keeps working: CMake includes the header with -include, which
# ccache follows (its pch_defines and time_macros sloppiness are set in KelvaneCcache.cmake).
function(kv_test_pch_target)
  if(TARGET kv_test_pch)
    return()
  endif()
  file(WRITE ${CMAKE_BINARY_DIR}/generated/kv_test_pch.cpp "// The precompiled GoogleTest header's own unit.\n")
  add_library(kv_test_pch OBJECT ${CMAKE_BINARY_DIR}/generated/kv_test_pch.cpp)
  kv_target_defaults(kv_test_pch)
  target_link_libraries(kv_test_pch PRIVATE GTest::gtest)
  target_precompile_headers(kv_test_pch PRIVATE <gtest/gtest.h>)
endfunction()

# kv_add_tests(NAME name [DEPS targets...] [TIMEOUT seconds])
# One test program `test_<name>` from every .cpp in the current folder, its cases
# registered with CTest one by one and labelled with the area name (`ctest -L name`).
function(kv_add_tests)
  cmake_parse_arguments(A "" "NAME;TIMEOUT" "DEPS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  kv_test_pch_target()
  add_executable(test_${A_NAME} ${sources})
  kv_target_defaults(test_${A_NAME})
  target_include_directories(test_${A_NAME} PRIVATE ${CMAKE_SOURCE_DIR}/tests)
  target_link_libraries(test_${A_NAME} PRIVATE ${A_DEPS} GTest::gtest GTest::gtest_main)
  target_precompile_headers(test_${A_NAME} REUSE_FROM kv_test_pch)
  if(NOT A_TIMEOUT)
    set(A_TIMEOUT 300)
  endif()
  # Parameterized tests are named by their suites' name generators alone: the printed value
  # (raw object bytes for a struct) would otherwise be part of the name and change per build.
  gtest_discover_tests(test_${A_NAME}
    WORKING_DIRECTORY ${CMAKE_SOURCE_DIR}
    NO_PRETTY_VALUES
    # One value per property: the discovered tests' properties are passed on as a flat list.
    PROPERTIES LABELS ${A_NAME} TIMEOUT ${A_TIMEOUT}
               ENVIRONMENT "KV_SOURCE_DIR=${CMAKE_SOURCE_DIR}"
               ENVIRONMENT_MODIFICATION "KV_BINARY_DIR=set:${CMAKE_BINARY_DIR}"
    DISCOVERY_TIMEOUT 60)
endfunction()
