# Helpers shared by the library and test folders.

# Standard, fmt and JSON headers that nearly every file includes: parsing
# them took more than half of each file's compile, so each target parses
# them once, into a precompiled header. Only headers from outside the tree
# go here; a project header here would rebuild a whole target on each edit.
set(TV_PRECOMPILED_HEADERS
    <algorithm> <array> <atomic> <chrono> <cmath> <condition_variable> <cstdint> <cstdlib>
    <filesystem> <functional> <map> <memory> <mutex> <optional> <set> <string> <string_view>
    <thread> <utility> <variant> <vector> <fmt/format.h> <nlohmann/json.hpp>)
set(TV_TEST_PRECOMPILED_HEADERS ${TV_PRECOMPILED_HEADERS} <gtest/gtest.h> <gmock/gmock.h>)

# tv_add_library(NAME DIR) — one static library per top-level folder under src/,
# built from every .cpp below the folder.
function(tv_add_library name dir)
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS ${dir}/*.cpp ${dir}/*.c)
  list(FILTER srcs EXCLUDE REGEX "/helper/")
  if(NOT srcs)
    # A folder whose code has not arrived yet still gives a linkable target.
    set(stub ${CMAKE_CURRENT_BINARY_DIR}/${name}_empty.cpp)
    file(WRITE ${stub} "")
    set(srcs ${stub})
  endif()
  add_library(${name} STATIC ${srcs})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_precompile_headers(${name} PRIVATE ${TV_PRECOMPILED_HEADERS})
endfunction()

# tv_add_test(NAME DIR LIBS...) — one GoogleTest executable for a test folder,
# each test registered with CTest.
function(tv_add_test name dir)
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS ${dir}/*.cpp)
  if(NOT srcs)
    return()
  endif()
  add_executable(${name} ${srcs})
  target_link_libraries(${name} PRIVATE ${ARGN} tv_testsupport GTest::gtest GTest::gmock GTest::gtest_main)
  target_precompile_headers(${name} PRIVATE ${TV_TEST_PRECOMPILED_HEADERS})
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT ${TV_TEST_TIMEOUT})
endfunction()
