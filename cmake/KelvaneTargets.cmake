# Helpers that give every target of ours the same warnings and layout.

set(KV_WARNINGS -Wall -Wextra -Werror -Wno-missing-field-initializers)
# The fuzz preset builds with clang, whose warnings differ from gcc's: kept as warnings there.
if(KV_FUZZ)
  list(REMOVE_ITEM KV_WARNINGS -Werror)
endif()
# GCC 12 misreads std::string's move constructor once ThreadSanitizer's instrumentation changes
# what is inlined: after an operator+ chain it reports the copy of a long string's heap buffer as a
# write past the 32-byte inline storage ("forming offset [32, N] is out of the bounds [0, 32]"),
# on a branch that only runs for short strings. The same sources are clean in every other preset,
# so there the warning stays an error; in the ThreadSanitizer build it is only shown.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13 AND
   CMAKE_CXX_FLAGS MATCHES "-fsanitize=thread")
  list(APPEND KV_WARNINGS -Wno-error=array-bounds)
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

# Unity builds: every library, tool and test program of ours compiles its sources in batches of
# KV_UNITY_BATCH_SIZE files, each batch one translation unit, so that the headers they share are
# parsed once per batch instead of once per file. Two files of a batch share one scope, so a
# file-local name (in an anonymous namespace or static) that another file of the same target
# also defines fails the build loudly ("redefinition of ..."): give one of them a name of its own,
# or, where a file cannot share a unit at all (macros it leaves defined, names it must keep),
# set SKIP_UNITY_BUILD_INCLUSION on it beside a comment saying why. Files with compile
# definitions or options of their own never join a batch.
set(KV_UNITY_BATCH_SIZE 8 CACHE STRING "Sources per unity-build unit of our targets (0 or 1: no unity builds)")

# kv_target_defaults(target): warnings as errors, the precompiled standard headers and the
# unity build.
function(kv_target_defaults target)
  target_compile_options(${target} PRIVATE ${KV_WARNINGS})
  get_target_property(type ${target} TYPE)
  get_target_property(reused ${target} PRECOMPILE_HEADERS_REUSE_FROM)
  if(NOT type STREQUAL "INTERFACE_LIBRARY" AND NOT reused)
    kv_use_pch(${target} kv_std_pch)
  endif()
  if(NOT type STREQUAL "INTERFACE_LIBRARY" AND KV_UNITY_BATCH_SIZE GREATER 1)
    set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${KV_UNITY_BATCH_SIZE})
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

# The reader tests: the tests of the code that reads outside files, which the sanitizer stage
# (scripts/asan_inputs.sh) builds and runs on their own. Their programs carry the label "readers"
# (in "<area>_readers", which `ctest -L <area>` also selects) and link only the libraries of the readers they check, so that building
# them (the target `readers`) compiles a small part of the program. With KV_READER_DRIVER (on in
# the asan preset) the cases that run kvtool run kvtool_readers instead, the same verb sources
# for the reader areas without the GUI, renderer, editor and tools; otherwise they run kvtool.
option(KV_READER_DRIVER "Reader tests run the small kvtool_readers instead of kvtool" OFF)
if(KV_READER_DRIVER)
  set(KV_READER_TOOL kvtool_readers)
else()
  set(KV_READER_TOOL kvtool)
endif()

# kv_add_reader_tests(NAME name SOURCES files... [DEPS targets...] [KVTOOL] [TIMEOUT seconds])
# The test program `test_<name>_readers` from the given sources of the current folder, which
# the folder's kv_add_tests(NAME name) then leaves out. Its cases keep their names; their label
# is `name`_readers; KVTOOL: some of them run kvtool (the reader driver with KV_READER_DRIVER).
# Call it before the folder's kv_add_tests.
function(kv_add_reader_tests)
  cmake_parse_arguments(A "KVTOOL" "NAME;TIMEOUT" "SOURCES;DEPS" ${ARGN})
  set(sources "")
  foreach(source ${A_SOURCES})
    get_filename_component(source ${source} ABSOLUTE)
    list(APPEND sources ${source})
  endforeach()
  set_property(DIRECTORY APPEND PROPERTY KV_READER_SOURCES ${sources})
  set(extra "")
  if(A_KVTOOL)
    set(extra KVTOOL)
  endif()
  kv_test_program(test_${A_NAME}_readers LABEL ${A_NAME}_readers TIMEOUT "${A_TIMEOUT}" SOURCES ${sources}
                  DEPS ${A_DEPS} ${extra})
endfunction()

# kv_add_tests(NAME name [DEPS targets...] [TIMEOUT seconds] [READERS [KVTOOL]])
# One test program `test_<name>` from every .cpp in the current folder (but those of the folder's
# reader tests), its cases registered with CTest one by one and labelled with the area name
# (`ctest -L name`). READERS: the whole program is reader tests (labelled `name`_readers, KVTOOL
# as above).
function(kv_add_tests)
  cmake_parse_arguments(A "READERS;KVTOOL" "NAME;TIMEOUT" "DEPS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  get_property(readers DIRECTORY PROPERTY KV_READER_SOURCES)
  if(readers)
    list(REMOVE_ITEM sources ${readers})
  endif()
  set(label ${A_NAME})
  set(extra "")
  if(A_READERS)
    set(label ${A_NAME}_readers)
    if(A_KVTOOL)
      set(extra KVTOOL)
    endif()
  endif()
  kv_test_program(test_${A_NAME} LABEL ${label} TIMEOUT "${A_TIMEOUT}" SOURCES ${sources} DEPS ${A_DEPS} ${extra})
endfunction()

# kv_links_to(result wanted targets...): result is TRUE when one of the targets is `wanted` or
# links it, directly or through the libraries it links (our own targets; imported ones are not
# looked into).
function(kv_links_to result wanted)
  set(queue ${ARGN})
  set(seen "")
  set(${result} FALSE PARENT_SCOPE)
  while(queue)
    list(POP_FRONT queue item)
    if(item STREQUAL wanted)
      set(${result} TRUE PARENT_SCOPE)
      return()
    endif()
    if(NOT TARGET ${item} OR item IN_LIST seen)
      continue()
    endif()
    list(APPEND seen ${item})
    get_target_property(imported ${item} IMPORTED)
    if(imported)
      continue()
    endif()
    get_target_property(type ${item} TYPE)
    if(type STREQUAL "INTERFACE_LIBRARY")
      get_target_property(libs ${item} INTERFACE_LINK_LIBRARIES)
    else()
      get_target_property(libs ${item} LINK_LIBRARIES)
    endif()
    if(libs)
      list(APPEND queue ${libs})
    endif()
  endwhile()
endfunction()

# kv_test_program(target LABEL label SOURCES files... [DEPS targets...] [TIMEOUT seconds] [KVTOOL])
# A program that links the shader resources keeps its compiled shaders in the per-user cache
# (tests/testutil/sharedshadercache.cpp), so that its one-case processes compile each once.
function(kv_test_program target)
  cmake_parse_arguments(A "KVTOOL" "TIMEOUT;LABEL" "SOURCES;DEPS" ${ARGN})
  kv_links_to(shared_shaders kv_resource ${A_DEPS})
  if(shared_shaders)
    list(APPEND A_SOURCES ${CMAKE_SOURCE_DIR}/tests/testutil/sharedshadercache.cpp)
  endif()
  add_executable(${target} ${A_SOURCES})
  kv_use_pch(${target} kv_test_pch)
  kv_target_defaults(${target})
  target_include_directories(${target} PRIVATE ${CMAKE_SOURCE_DIR}/tests)
  target_link_libraries(${target} PRIVATE ${A_DEPS} GTest::gtest GTest::gtest_main)
  if(NOT A_TIMEOUT)
    set(A_TIMEOUT 300)
  endif()
  if(A_LABEL MATCHES "_readers$")
    set_property(GLOBAL APPEND PROPERTY KV_READER_TARGETS ${target})
    if(A_KVTOOL)
      add_dependencies(${target} ${KV_READER_TOOL})
      if(KV_READER_DRIVER)
        # Set when the program starts (a test's environment holds one variable here: the
        # discovered tests' properties are passed on as a flat list).
        file(CONFIGURE OUTPUT ${CMAKE_BINARY_DIR}/generated/kv_reader_tool.cpp CONTENT
             "// The reader tests run the reader driver in place of kvtool.\n#include <cstdlib>\n\nnamespace {\n[[maybe_unused]] const int s_tool = ::setenv(\"KV_KVTOOL\", \"${CMAKE_BINARY_DIR}/bin/kvtool_readers\", 0);\n}  // namespace\n")
        target_sources(${target} PRIVATE ${CMAKE_BINARY_DIR}/generated/kv_reader_tool.cpp)
      endif()
    endif()
  endif()
  # Parameterized tests are named by their suites' name generators alone: the printed value
  # (raw object bytes for a struct) would otherwise be part of the name and change per build.
  gtest_discover_tests(${target}
    WORKING_DIRECTORY ${CMAKE_SOURCE_DIR}
    NO_PRETTY_VALUES
    # One value per property: the discovered tests' properties are passed on as a flat list.
    PROPERTIES LABELS ${A_LABEL} TIMEOUT ${A_TIMEOUT}
               ENVIRONMENT "KV_SOURCE_DIR=${CMAKE_SOURCE_DIR}"
               ENVIRONMENT_MODIFICATION "KV_BINARY_DIR=set:${CMAKE_BINARY_DIR}"
    DISCOVERY_TIMEOUT 60)
endfunction()

# kv_reader_check(test...): the named CTest tests (scripts that run ${KV_READER_TOOL}) are reader
# tests too: they get the label "readers" beside their own (at most one gtest label is given, so
# a case of a test program is a reader test by its program's label "<area>_readers").
function(kv_reader_check)
  foreach(test ${ARGN})
    get_test_property(${test} LABELS labels)
    if(NOT labels)
      set(labels "")
    endif()
    list(APPEND labels readers)
    set_tests_properties(${test} PROPERTIES LABELS "${labels}")
  endforeach()
endfunction()
