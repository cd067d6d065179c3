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

# tv_pch_host(NAME HEADERS <headers...> LIBS <libs...>) — a target that only
# builds a precompiled header, made in the folder whose compile options its
# users share. Making that header costs more than compiling a batch of files
# against it, so the libraries share one and the test programs another
# (TV_LIB_PCH, TV_TEST_PCH) instead of each making its own. GCC and clang
# refuse a header made with other macros (-Winvalid-pch, an error here; the
# optimisation level defines some), so a mismatch cannot pass unnoticed. LIBS bring the macros their headers depend on.
function(tv_pch_host name)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "" "HEADERS;LIBS")
  set(src ${CMAKE_CURRENT_BINARY_DIR}/${name}.cpp)
  file(CONFIGURE OUTPUT ${src} CONTENT "")
  add_library(${name} OBJECT ${src})
  target_link_libraries(${name} PRIVATE ${arg_LIBS})
  target_precompile_headers(${name} PRIVATE ${arg_HEADERS})
endfunction()

# tv_use_pch(TARGET HOST HEADERS...) — the shared header when there is one,
# else the target's own.
function(tv_use_pch target host)
  if(TARGET ${host})
    target_precompile_headers(${target} REUSE_FROM ${host})
  else()
    target_precompile_headers(${target} PRIVATE ${ARGN})
  endif()
endfunction()

# tv_add_library(NAME DIR [UNOPTIMISED_IN_TEST_BUILD]) — one static library per
# top-level folder under src/, built from every .cpp below the folder but its
# helper programs (helper/) and the modules the program opens on first use
# (modules/). UNOPTIMISED_IN_TEST_BUILD compiles it at -O0 where the product's
# code is at -O1 for the tests (TV_LIGHT_OPTIMISATION), against a shared header
# made at -O0 (the level's macros must match the header's).
function(tv_add_library name dir)
  cmake_parse_arguments(PARSE_ARGV 2 arg "UNOPTIMISED_IN_TEST_BUILD" "" "")
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS ${dir}/*.cpp ${dir}/*.c)
  list(FILTER srcs EXCLUDE REGEX "/(helper|modules)/")
  if(NOT srcs)
    # A folder whose code has not arrived yet still gives a linkable target.
    set(stub ${CMAKE_CURRENT_BINARY_DIR}/${name}_empty.cpp)
    file(WRITE ${stub} "")
    set(srcs ${stub})
  endif()
  add_library(${name} STATIC ${srcs})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  if(arg_UNOPTIMISED_IN_TEST_BUILD AND TV_LIGHT_OPTIMISATION AND NOT CMAKE_BUILD_TYPE STREQUAL "Debug")
    target_compile_options(${name} PRIVATE -O0)
    tv_use_pch(${name} tv_lib_pch_o0 ${TV_PRECOMPILED_HEADERS})
  else()
    tv_use_pch(${name} tv_lib_pch ${TV_PRECOMPILED_HEADERS})
  endif()
endfunction()

# tv_use_ffmpeg(TARGET PACKAGE) — FFmpeg for a library: the headers of the
# imported PACKAGE, and its libraries unless the program opens them on first
# use (TV_LAZY_FFMPEG; media/ffmpeg/lazy_av.h).
function(tv_use_ffmpeg target package)
  if(TV_LAZY_FFMPEG)
    target_include_directories(${target} SYSTEM PRIVATE
                               $<TARGET_PROPERTY:${package},INTERFACE_INCLUDE_DIRECTORIES>)
    target_compile_options(${target} PRIVATE $<TARGET_PROPERTY:${package},INTERFACE_COMPILE_OPTIONS>)
  else()
    target_link_libraries(${target} PRIVATE ${package})
  endif()
endfunction()

# tv_discover_test_suites(TARGET [PROPERTIES <test properties...>]) — one
# CTest test per GoogleTest suite of TARGET, named "Suite.*", where
# gtest_discover_tests makes one per case. Each case of a suite still runs,
# with a fixture of its own, and the output names any that fails; what is
# saved is starting the program once per case, which for a suite that shows
# real pages means a web engine (its web and network processes) per case.
# Run one case with `TARGET --gtest_filter=Suite.Case`.
function(tv_discover_test_suites target)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "" "PROPERTIES")
  set(tests_file ${CMAKE_CURRENT_BINARY_DIR}/${target}_suites.cmake)
  math(EXPR timeout_per_case "30 * ${TV_TEST_TIME_FACTOR}")
  add_custom_command(
    TARGET ${target} POST_BUILD
    BYPRODUCTS ${tests_file}
    COMMAND ${CMAKE_COMMAND} -DEXE=$<TARGET_FILE:${target}> -DCTEST_FILE=${tests_file}
            -DTIMEOUT=${TV_TEST_TIMEOUT} -DTIMEOUT_PER_CASE=${timeout_per_case}
            "-DPROPERTIES=${arg_PROPERTIES}"
            -P ${PROJECT_SOURCE_DIR}/cmake/ListTestSuites.cmake
    VERBATIM)
  set(include_file ${CMAKE_CURRENT_BINARY_DIR}/${target}_suites_include.cmake)
  file(WRITE ${include_file}
       "if(EXISTS \"${tests_file}\")\n  include(\"${tests_file}\")\n"
       "else()\n  add_test(${target}_NOT_BUILT ${target}_NOT_BUILT)\nendif()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${include_file})
endfunction()

# tv_add_test(NAME DIR [SUITES_IN_ONE_PROCESS] LIBS... [PROPERTIES ...]) — one
# GoogleTest executable for a test folder, each test registered with CTest;
# with SUITES_IN_ONE_PROCESS, each suite (see tv_discover_test_suites). The
# PROPERTIES are set on every test it registers.
function(tv_add_test name dir)
  cmake_parse_arguments(PARSE_ARGV 2 arg "SUITES_IN_ONE_PROCESS" "" "PROPERTIES")
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS ${dir}/*.cpp)
  if(NOT srcs)
    return()
  endif()
  add_executable(${name} ${srcs})
  target_link_libraries(${name} PRIVATE ${arg_UNPARSED_ARGUMENTS} tv_testsupport GTest::gtest GTest::gmock
                        GTest::gtest_main)
  tv_use_pch(${name} tv_test_pch ${TV_TEST_PRECOMPILED_HEADERS})
  if(arg_SUITES_IN_ONE_PROCESS)
    tv_discover_test_suites(${name} PROPERTIES ${arg_PROPERTIES})
  else()
    gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT ${TV_TEST_TIMEOUT}
                         ${arg_PROPERTIES})
  endif()
endfunction()
