# Included by tests/CMakeLists.txt: the GoogleTest programs. One is built
# once (what every copy shares, and the plain model's own parts), one per
# copy (its per-byte work, listed for every copy from baseline's program),
# one per copy built with the digit stream; and the compile-time check of
# the step interface.

include(GoogleTest)
# The plain model of the conversion that every copy is held to, built once.
add_library(vostrel_model STATIC reference_model.cpp)
vostrel_settings(vostrel_model)
target_link_libraries(vostrel_model PUBLIC vostrel_core)
# The tests of what is built once: quoting, the platform layer, how the
# program picks its copy, and the model's own parts.
add_executable(vostrel_unit_tests
  quoting_test.cpp
  platform_test.cpp
  core_copies_test.cpp
  reference_model_test.cpp
  temp_file.cpp)
vostrel_settings(vostrel_unit_tests)
target_link_libraries(vostrel_unit_tests PRIVATE ${VOSTREL_COPY_LIBRARIES} vostrel_model
                      GTest::gtest_main)
# Under an emulator the first start may be slow. A missing emulator makes
# each test skip (status 77, from tests/if_installed.sh); missing when the
# build is configured, the program is one test, which runs them all once the
# emulator is there.
function(vostrel_unit_test_program target prefix)
  if(VOSTREL_LIST_UNIT_TESTS)
    # An empty value would be dropped, and pair the names after it with the
    # wrong values.
    set(properties SKIP_RETURN_CODE 77 ENVIRONMENT "${VOSTREL_TEST_ENVIRONMENT}")
    if(VOSTREL_TEST_FIXTURES)
      list(APPEND properties FIXTURES_REQUIRED "${VOSTREL_TEST_FIXTURES}")
    endif()
    gtest_discover_tests(${target} TEST_PREFIX "${prefix}" ${ARGN} DISCOVERY_TIMEOUT 120
      PROPERTIES ${properties})
  else()
    add_test(NAME ${prefix}unit_tests COMMAND ${target})
    set_tests_properties(${prefix}unit_tests PROPERTIES SKIP_RETURN_CODE 77)
    if(VOSTREL_TEST_FIXTURES)
      set_tests_properties(${prefix}unit_tests PROPERTIES
        FIXTURES_REQUIRED "${VOSTREL_TEST_FIXTURES}")
    endif()
  endif()
endfunction()
vostrel_unit_test_program(vostrel_unit_tests "")

# Every copy gets the same unit tests of its per-byte work, built the way it
# is, named COPY.SUITE.TEST. A copy's test program is never started to list
# its tests, since a CPU without its instruction sets could not run it:
# baseline's program lists them for all. When this CPU cannot run a copy,
# each of its tests is reported skipped, with the instruction sets missing.
set(VOSTREL_COPY_TEST_SOURCES
  block_converter_test.cpp
  step_scan_test.cpp
  text_piece_reader_test.cpp
  number_file_test.cpp
  temp_file.cpp)
foreach(copy baseline ${VOSTREL_BUILT_COPIES})
  # Built for the target alone, and first to run in every program of the copy.
  add_library(vostrel_cpu_check_${copy} OBJECT copy_cpu_check.cpp)
  vostrel_settings(vostrel_cpu_check_${copy})
  target_link_libraries(vostrel_cpu_check_${copy} PRIVATE vostrel_core)
  target_compile_definitions(vostrel_cpu_check_${copy} PRIVATE VOSTREL_TESTED_COPY="${copy}"
    VOSTREL_TESTED_COPY_RUNS=cpu_runs_${copy}_copy
    "VOSTREL_TESTED_COPY_NEEDS=\"${VOSTREL_COPY_CPU_${copy}}\"")

  add_executable(vostrel_unit_tests_${copy} ${VOSTREL_COPY_TEST_SOURCES})
  vostrel_settings(vostrel_unit_tests_${copy})
  target_link_libraries(vostrel_unit_tests_${copy} PRIVATE vostrel_cpu_check_${copy}
                        vostrel_copy_${copy} vostrel_as_${copy} vostrel_model GTest::gtest_main)

  # The digit stream's primitives, in the copies built with it: a program
  # of their own, one test, as no other copy has them to list.
  if(VOSTREL_COPY_WAY_${copy} STREQUAL "stream")
    add_executable(vostrel_stream_tests_${copy} digit_stream_test.cpp)
    vostrel_settings(vostrel_stream_tests_${copy})
    target_link_libraries(vostrel_stream_tests_${copy} PRIVATE vostrel_cpu_check_${copy}
                          vostrel_copy_${copy} vostrel_as_${copy} GTest::gtest_main)
    add_test(NAME ${copy}.DigitStream COMMAND vostrel_stream_tests_${copy})
    set_tests_properties(${copy}.DigitStream PROPERTIES SKIP_RETURN_CODE 77)
    if(VOSTREL_TEST_FIXTURES)
      set_tests_properties(${copy}.DigitStream PROPERTIES
        FIXTURES_REQUIRED "${VOSTREL_TEST_FIXTURES}")
    endif()
  endif()
endforeach()
vostrel_unit_test_program(vostrel_unit_tests_baseline "baseline." TEST_LIST baseline_tests)
foreach(copy ${VOSTREL_BUILT_COPIES})
  if(NOT VOSTREL_LIST_UNIT_TESTS)
    vostrel_unit_test_program(vostrel_unit_tests_${copy} "${copy}.")
    continue()
  endif()
  set(listing ${CMAKE_CURRENT_BINARY_DIR}/copy_tests_${copy}.cmake)
  file(GENERATE OUTPUT ${listing} CONTENT "set(copy ${copy})
set(program [==[$<TARGET_FILE:vostrel_unit_tests_${copy}>]==])
set(emulator [==[${CMAKE_CROSSCOMPILING_EMULATOR}]==])
set(fixtures [==[${VOSTREL_TEST_FIXTURES}]==])
set(environment [==[${VOSTREL_TEST_ENVIRONMENT}]==])
include([==[${CMAKE_CURRENT_SOURCE_DIR}/copy_tests.cmake]==])
")
  # Read after the include file that gtest_discover_tests wrote for baseline.
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${listing})
endforeach()

# What a step gives is checked at compile time; a step without one of the
# digit stream's primitives fails there, with an error that names it.
add_test(NAME step_interface.names_a_missing_primitive
  COMMAND ${CMAKE_COMMAND} -DCXX=${CMAKE_CXX_COMPILER} -DSOURCE_DIR=${PROJECT_SOURCE_DIR}
          -DBINARY_DIR=${CMAKE_CURRENT_BINARY_DIR}
          -P ${CMAKE_CURRENT_SOURCE_DIR}/check_step_interface.cmake)
