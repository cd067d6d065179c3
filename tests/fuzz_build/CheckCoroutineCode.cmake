# Run as a script:
#   cmake -DSOURCE_DIR=<checkout> -DWORK=<folder> [-DCOMPILER=clang++] -P CheckCoroutineCode.cmake
# Whether the fuzz build (scripts/fuzz, clang) can compile the coroutine code,
# in seconds instead of the fuzz build's own half hour. Two parts:
#  - every file with coroutine code lies in a library that the fuzz build
#    compiles with the coroutine flags (cmake/FuzzFlags.cmake);
#  - the framework's coroutine file compiles with its library's fuzz flags.
# Skips (the test's skip expression) where clang is not installed.
cmake_minimum_required(VERSION 3.25)
include(${SOURCE_DIR}/cmake/FuzzFlags.cmake)

if(NOT COMPILER)
  set(COMPILER clang++)
endif()
find_program(CLANGXX ${COMPILER})
if(NOT CLANGXX)
  message("SKIPPED: ${COMPILER} is not installed (scripts/install-deps installs clang)")
  return()
endif()

# The flags the fuzz build compiles a file of library `lib` with.
function(fuzz_flags_of lib out)
  set(flags ${TV_FUZZ_FLAGS})
  if(lib IN_LIST TV_FUZZ_COROUTINE_LIBRARIES)
    list(APPEND flags ${TV_FUZZ_COROUTINE_FLAGS})
  endif()
  set(${out} ${flags} PARENT_SCOPE)
endfunction()

# One library per top-level folder under src/ (cmake/Modules.cmake).
function(library_of file out)
  file(RELATIVE_PATH rel ${SOURCE_DIR}/src ${file})
  string(REGEX MATCH "^[^/]+/" dir "${rel}")
  string(REPLACE "/" "" dir "${dir}")
  set(${out} "tv_${dir}" PARENT_SCOPE)
endfunction()

set(problems "")
set(unlisted "")
file(GLOB_RECURSE files ${SOURCE_DIR}/src/*.cpp ${SOURCE_DIR}/src/*.h)
foreach(file IN LISTS files)
  file(STRINGS ${file} uses REGEX "co_(await|return|yield)")
  list(FILTER uses EXCLUDE REGEX "^[ \t]*//")
  if(NOT uses)
    continue()
  endif()
  library_of(${file} lib)
  if(lib STREQUAL "tv_" OR lib IN_LIST TV_FUZZ_COROUTINE_LIBRARIES)
    continue()
  endif()
  file(RELATIVE_PATH rel ${SOURCE_DIR} ${file})
  list(APPEND unlisted ${lib})
  list(APPEND files_of_${lib} ${rel})
endforeach()
list(REMOVE_DUPLICATES unlisted)
foreach(lib IN LISTS unlisted)
  list(GET files_of_${lib} 0 first)
  list(LENGTH files_of_${lib} count)
  math(EXPR others "${count} - 1")
  fuzz_flags_of(${lib} flags)
  list(JOIN flags " " flags)
  string(APPEND problems
         "${first} (and ${others} more files of ${lib}) has coroutine code, but the fuzz build "
         "compiles ${lib} with `${flags}`: add ${lib} to TV_FUZZ_COROUTINE_LIBRARIES in "
         "cmake/FuzzFlags.cmake\n")
endforeach()

file(MAKE_DIRECTORY ${WORK})
foreach(rel src/reactive/ref.cpp)
  library_of(${SOURCE_DIR}/${rel} lib)
  fuzz_flags_of(${lib} flags)
  # The fuzz build's optimisation (RelWithDebInfo) without the debug
  # information, which the failure does not depend on.
  execute_process(COMMAND ${CLANGXX} -std=c++20 -O2 ${flags} -I${SOURCE_DIR}/src
                          -c ${SOURCE_DIR}/${rel} -o ${WORK}/probe.o
                  RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT status EQUAL 0)
    list(JOIN flags " " flags)
    string(REGEX MATCH "error: [^\n]*" first_error "${err}")
    string(APPEND problems
           "${rel} (${lib}) does not compile with the fuzz build's flags `${flags}`: ${first_error}\n"
           "(clang 14 cannot compile coroutines with both -fsanitize=fuzzer-no-link and "
           "UBSan's function check; see cmake/FuzzFlags.cmake)\n${err}\n")
  endif()
endforeach()
file(REMOVE ${WORK}/probe.o)

if(problems)
  message(FATAL_ERROR "The fuzz build cannot compile the coroutine code:\n${problems}")
endif()
