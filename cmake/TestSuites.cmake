# Run by CTest before the tests (see tessaly_test in Tessaly.cmake): lists a GoogleTest program's cases and
# writes one CTest test per test suite, whose cases then share one process, or one per case where the program
# asks for it. A process costs the program's start (some 230 shared libraries and their initialisers), which is
# more than most cases take.
#
# The tests are named <program>/<suite> (<program>/<suite>.<case> with PER_CASE).
#
# Input variables: PROGRAM, WORKING_DIR, OUT (the file written), PER_CASE (ON: one test per case), TIMEOUT (of
# one case; a suite gets it once, and a part of it per further case).

function(tessaly_suites_add suite filter cases)
  # Programs of one folder may hold suites of one name (a unit and an integration FramingTest): the program's
  # name keeps the tests apart.
  get_filename_component(program "${PROGRAM}" NAME)
  set(name "${program}/${suite}")
  if(PER_CASE OR cases LESS 2)
    set(timeout ${TIMEOUT})
  else()
    # Room to tell a stall from a slow, busy machine, without waiting a case's whole bound for each case.
    math(EXPR timeout "${TIMEOUT} + (${cases} - 1) * (${TIMEOUT} / 2)")
  endif()
  string(APPEND script "add_test([==[${name}]==] [==[${PROGRAM}]==] [==[--gtest_filter=${filter}]==])\n")
  string(APPEND script "set_tests_properties([==[${name}]==] PROPERTIES WORKING_DIRECTORY [==[${WORKING_DIR}]==]"
                       " TIMEOUT ${timeout} SKIP_REGULAR_EXPRESSION [==[tessaly-tests: every case skipped]==])\n")
  string(APPEND script "list(APPEND tessaly_suites [==[${name}]==])\n")
  set(script "${script}" PARENT_SCOPE)
endfunction()

execute_process(COMMAND "${PROGRAM}" --gtest_list_tests
                WORKING_DIRECTORY "${WORKING_DIR}"
                TIMEOUT 120
                OUTPUT_VARIABLE output
                RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "Listing the tests of ${PROGRAM} failed (${result}):\n${output}")
endif()

set(script "set(tessaly_suites)\n")
set(suite "")
set(cases 0)
string(REPLACE ";" "\\;" output "${output}")
string(REPLACE "\n" ";" lines "${output}")
foreach(line IN LISTS lines)
  if(line MATCHES "^([^ #][^ ]*)\\.( +#.*)?$")
    # A suite's heading: "Suite." or "Prefix/Suite/0.  # TypeParam = ...".
    if(cases GREATER 0 AND NOT PER_CASE)
      tessaly_suites_add("${suite}" "${suite}.*" ${cases})
    endif()
    set(suite "${CMAKE_MATCH_1}")
    set(cases 0)
  elseif(line MATCHES "^  ([^ ]+)( +#.*)?$" AND NOT suite STREQUAL "")
    set(case "${CMAKE_MATCH_1}")
    # Disabled cases are listed but not run: they neither count nor make a test of their own.
    if(NOT suite MATCHES "^DISABLED_" AND NOT case MATCHES "^DISABLED_")
      math(EXPR cases "${cases} + 1")
      if(PER_CASE)
        tessaly_suites_add("${suite}.${case}" "${suite}.${case}" 1)
      endif()
    endif()
  endif()
endforeach()
if(cases GREATER 0 AND NOT PER_CASE)
  tessaly_suites_add("${suite}" "${suite}.*" ${cases})
endif()
file(WRITE "${OUT}" "${script}")
