# Run after a test program is linked (see tv_discover_test_suites): lists its
# GoogleTest suites and writes CTEST_FILE, which registers one CTest test per
# suite, named "Suite.*", running that suite's cases in one process.
#   -DEXE=<test program> -DCTEST_FILE=<output>
#   -DTIMEOUT=<seconds for a suite> -DTIMEOUT_PER_CASE=<seconds more for each case>
#   -DPROPERTIES=<more test properties, as set_tests_properties takes them>
execute_process(COMMAND "${EXE}" --gtest_list_tests TIMEOUT 60 OUTPUT_VARIABLE listing
                ERROR_VARIABLE errors RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "${EXE} --gtest_list_tests failed (${result}):\n${listing}${errors}")
endif()

# Parameter values after '#' may hold anything; only names are read here, and
# CMake lists split on ';' and treat brackets specially.
string(REGEX REPLACE "[][;]" "_" listing "${listing}")
string(REPLACE "\n" ";" lines "${listing}")
set(suites "")
foreach(line IN LISTS lines)
  if(line MATCHES "^([^ ]+)\\.( |$)")
    set(suite "${CMAKE_MATCH_1}")
    list(APPEND suites "${suite}")
    set("cases_${suite}" 0)
  elseif(line MATCHES "^  [^ ]" AND suite)
    math(EXPR "cases_${suite}" "${cases_${suite}} + 1")
  endif()
endforeach()

set(script "")
foreach(suite IN LISTS suites)
  # COST: with no times from an earlier run, CTest starts the costliest tests
  # first; a suite costs about as many seconds as it has cases.
  # Under load a long suite of real pages and real media takes minutes.
  math(EXPR timeout "${TIMEOUT} + ${TIMEOUT_PER_CASE} * ${cases_${suite}}")
  string(APPEND script
         "add_test([==[${suite}.*]==] [==[${EXE}]==] [==[--gtest_filter=${suite}.*]==])\n"
         "set_tests_properties([==[${suite}.*]==] PROPERTIES TIMEOUT ${timeout} COST ${cases_${suite}} ${PROPERTIES})\n")
endforeach()
file(WRITE "${CTEST_FILE}" "${script}")
