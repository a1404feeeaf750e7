# Helpers that give every target of ours the same warnings and layout.

set(KV_WARNINGS -Wall -Wextra -Werror -Wno-missing-field-initializers)
# The fuzz preset builds with clang, whose warnings differ from gcc's: kept as warnings there.
if(KV_FUZZ)
  list(REMOVE_ITEM KV_WARNINGS -Werror)
endif()

# Precompiled headers: the standard library headers nearly every source of ours includes
# (kv_std_pch), and for the test programs the same with GoogleTest (kv_test_pch), each built once
# and reused by every target, instead of being parsed again for each source file. A source that
# needs one of these headers still includes it itself, so every file also compiles without them
# (the fuzz preset builds with clang and no precompiled headers). The compiler cache keeps working:
# CMake includes the header with -include, which ccache follows (its pch_defines and time_macros
# sloppiness are set in KelvaneCcache.cmake), also from a fresh clone in another folder.
set(KV_STD_PCH_HEADERS <algorithm> <array> <atomic> <cmath> <cstdint> <cstdio> <cstring> <functional>
    <map> <memory> <mutex> <string> <string_view> <unordered_map> <utility> <vector>)

# kv_pch_target(name [LIBS targets...] HEADERS headers...): the object library that builds one
# precompiled header, made on first use.
function(kv_pch_target name)
  cmake_parse_arguments(A "" "" "LIBS;HEADERS" ${ARGN})
  if(TARGET ${name})
    return()
  endif()
  # Written only when its text changes, so a new configure run does not rebuild the header.
  file(CONFIGURE OUTPUT ${CMAKE_BINARY_DIR}/generated/${name}.cpp CONTENT "// The unit of ${name}.\n")
  add_library(${name} OBJECT ${CMAKE_BINARY_DIR}/generated/${name}.cpp)
  target_compile_options(${name} PRIVATE ${KV_WARNINGS})
  target_link_libraries(${name} PRIVATE ${A_LIBS})
  target_precompile_headers(${name} PRIVATE ${A_HEADERS})
endfunction()

# kv_use_pch(target pch): target's C++ sources include the precompiled header pch (kv_std_pch or
# kv_test_pch) first.
function(kv_use_pch target pch)
  if(KV_FUZZ)
    return()
  endif()
  if(pch STREQUAL kv_test_pch)
    kv_pch_target(kv_test_pch LIBS GTest::gtest HEADERS ${KV_STD_PCH_HEADERS} <gtest/gtest.h>)
  else()
    kv_pch_target(kv_std_pch HEADERS ${KV_STD_PCH_HEADERS})
  endif()
  target_precompile_headers(${target} REUSE_FROM ${pch})
endfunction()

# kv_target_defaults(target): warnings as errors and the precompiled standard headers.
function(kv_target_defaults target)
  target_compile_options(${target} PRIVATE ${KV_WARNINGS})
  get_target_property(type ${target} TYPE)
  get_target_property(reused ${target} PRECOMPILE_HEADERS_REUSE_FROM)
  if(NOT type STREQUAL "INTERFACE_LIBRARY" AND NOT reused)
    kv_use_pch(${target} kv_std_pch)
  endif()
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

# kv_add_tests(NAME name [DEPS targets...] [TIMEOUT seconds])
# One test program `test_<name>` from every .cpp in the current folder, its cases
# registered with CTest one by one and labelled with the area name (`ctest -L name`).
function(kv_add_tests)
  cmake_parse_arguments(A "" "NAME;TIMEOUT" "DEPS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  add_executable(test_${A_NAME} ${sources})
  kv_use_pch(test_${A_NAME} kv_test_pch)
  kv_target_defaults(test_${A_NAME})
  target_include_directories(test_${A_NAME} PRIVATE ${CMAKE_SOURCE_DIR}/tests)
  target_link_libraries(test_${A_NAME} PRIVATE ${A_DEPS} GTest::gtest GTest::gtest_main)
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
