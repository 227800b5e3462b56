# Read by CTest, after the list of baseline's unit tests that
# gtest_discover_tests made (baseline_tests): adds each of them again as
# COPY.SUITE.TEST, run by the copy's own test program. That program is never
# started to list its tests, so a CPU without the copy's instruction sets
# sees each of them skipped (status 77, and the reason in its output), not
# a failed listing. Set before it: copy, program, emulator, fixtures,
# environment.
foreach(baseline_name IN LISTS baseline_tests)
  string(REGEX REPLACE "^baseline\\." "" name "${baseline_name}")
  # A parameter's test is named with a comment after its own name.
  string(REGEX REPLACE "  # .*$" "" filter "${name}")
  add_test(${copy}.${name} ${emulator} ${program} --gtest_filter=${filter})
  # A name that no longer matches its test would otherwise pass running none.
  set_tests_properties(${copy}.${name} PROPERTIES SKIP_RETURN_CODE 77
                       FAIL_REGULAR_EXPRESSION "Running 0 tests"
                       ENVIRONMENT "${environment}")
  if(fixtures)
    set_tests_properties(${copy}.${name} PROPERTIES FIXTURES_REQUIRED "${fixtures}")
  endif()
endforeach()
