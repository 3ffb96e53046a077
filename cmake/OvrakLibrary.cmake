# One library per folder: sources under src/, public headers under include/,
# tests under tests/ built into one test program registered with CTest.
#
# Every target made here is compiled in unity batches (CMAKE_UNITY_BUILD, set at the
# root) and with precompiled headers: most of a unit's time is parsing the standard
# library and nlohmann-json. The precompiled headers are built once per kind and
# shared (REUSE_FROM) by every target of that kind; all targets share one set of flags.
option(OVRAK_PCH "Precompile the standard library (and nlohmann-json, GoogleTest where used)" ON)

set(OVRAK_PCH_STD <algorithm> <array> <atomic> <chrono> <cmath> <cstdint> <cstdio> <cstdlib> <cstring>
                  <deque> <filesystem> <fstream> <functional> <iostream> <map> <memory> <mutex> <optional>
                  <set> <span> <sstream> <string> <string_view> <thread> <unordered_map> <utility> <vector>)

# ovrak_precompiled(<target> std|json|test_std|test_json): json adds nlohmann-json,
# test_ adds GoogleTest and GoogleMock. Only for targets that include them anyway.
function(ovrak_precompiled target kind)
  if(NOT OVRAK_PCH)
    return()
  endif()
  set(pch ovrak_pch_${kind})
  if(NOT TARGET ${pch})
    set(headers ${OVRAK_PCH_STD})
    if(kind MATCHES "json")
      list(APPEND headers <nlohmann/json.hpp>)
    endif()
    if(kind MATCHES "^test_")
      list(APPEND headers <gtest/gtest.h> <gmock/gmock.h>)
      # Same definitions as the test programs (GTEST_HAS_PTHREAD), or GCC refuses the header.
      set(extra GTest::gtest GTest::gmock)
    endif()
    set(stub ${PROJECT_BINARY_DIR}/pch/${kind}.cpp)
    if(NOT EXISTS ${stub})
      file(WRITE ${stub} "// Holds the precompiled headers shared by the targets of one kind.\n")
    endif()
    add_library(${pch} OBJECT ${stub})
    set_target_properties(${pch} PROPERTIES UNITY_BUILD OFF)
    target_link_libraries(${pch} PRIVATE Threads::Threads ${extra})
    target_precompile_headers(${pch} PRIVATE ${headers})
  endif()
  target_precompile_headers(${target} REUSE_FROM ${pch})
endfunction()

# ovrak_library(<name> [JSON] [DEPS ...] [PRIVATE_DEPS ...]): JSON when most sources use nlohmann-json.
function(ovrak_library name)
  cmake_parse_arguments(ARG "JSON" "" "DEPS;PRIVATE_DEPS" ${ARGN})
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/src/*.cpp)
  add_library(${name} STATIC ${srcs})
  target_include_directories(${name} PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}/include
                                     PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/src)
  target_link_libraries(${name} PUBLIC ${ARG_DEPS} Threads::Threads PRIVATE ${ARG_PRIVATE_DEPS})
  if(ARG_JSON)
    set_target_properties(${name} PROPERTIES OVRAK_PCH_KIND json)
  else()
    set_target_properties(${name} PROPERTIES OVRAK_PCH_KIND std)
  endif()
  get_target_property(kind ${name} OVRAK_PCH_KIND)
  ovrak_precompiled(${name} ${kind})
endfunction()

function(ovrak_tests name)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  if(NOT OVRAK_TESTS)
    return()
  endif()
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tests/*.cpp)
  if(NOT srcs)
    return()
  endif()
  add_executable(${name}_tests ${srcs})
  set_target_properties(${name}_tests PROPERTIES UNITY_BUILD_BATCH_SIZE ${OVRAK_UNITY_TEST_BATCH_SIZE})
  target_include_directories(${name}_tests PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/src ${CMAKE_CURRENT_SOURCE_DIR}/tests)
  target_link_libraries(${name}_tests PRIVATE ${name} ${ARG_DEPS} GTest::gtest GTest::gmock GTest::gtest_main)
  get_target_property(kind ${name} OVRAK_PCH_KIND)
  ovrak_precompiled(${name}_tests test_${kind})
  gtest_discover_tests(${name}_tests DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
                       PROPERTIES TIMEOUT 300)
endfunction()
