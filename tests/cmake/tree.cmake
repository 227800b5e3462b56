# Included by tests/CMakeLists.txt: the rest of the tree held to the
# program: configure's block-size rules, the benchmark, the docs' Make
# rules, and git's index.

# Configure takes every block size the program builds with, and refuses the
# rest saying what a size must be.
add_test(NAME settings.block_size
  COMMAND ${CMAKE_COMMAND} -DRULES=${PROJECT_SOURCE_DIR}/cmake/block_size.cmake
          -P ${CMAKE_CURRENT_SOURCE_DIR}/check_block_size.cmake)

# A folder's setting of the copies follows their list while it is the one
# it was given; a native build has the copies to try it with.
if(NOT CMAKE_CROSSCOMPILING AND VOSTREL_PROCESSOR MATCHES "^(x86_64|x86)$")
  add_test(NAME settings.copies_follow_the_list
    COMMAND ${CMAKE_COMMAND} -DSOURCE=${PROJECT_SOURCE_DIR}
            -DWORK=${CMAKE_CURRENT_BINARY_DIR}/copies_setting "-DGENERATOR=${CMAKE_GENERATOR}"
            -DCOMPILER=${CMAKE_CXX_COMPILER} -P ${CMAKE_CURRENT_SOURCE_DIR}/check_copies_setting.cmake)
endif()

# The benchmark on a small input: it must keep running, whatever it measures.
if(NOT CMAKE_CROSSCOMPILING)
  add_test(NAME bench.smoke
    COMMAND ${VOSTREL_PYTHON} ${PROJECT_SOURCE_DIR}/bench/benchmark.py
            --program $<TARGET_FILE:vostrel> --corpus ${VOSTREL_CORPUS_DIR}
            --size-mib 8 --runs 1 --small-runs 5 --rss-runs 2)
endif()

# The instruction count of bench/instruction_count.py on a small input, for
# the AArch64 program under qemu: it must keep reading qemu's log.
if(CMAKE_CROSSCOMPILING AND VOSTREL_PROCESSOR STREQUAL "aarch64")
  list(JOIN VOSTREL_EMULATOR " " emulator_line)
  add_test(NAME bench.instruction_count
    COMMAND ${VOSTREL_PYTHON} ${PROJECT_SOURCE_DIR}/bench/instruction_count.py
            --program $<TARGET_FILE:vostrel> --emulator ${emulator_line} --nm ${CMAKE_NM}
            --corpus ${VOSTREL_CORPUS_DIR} --size-kib 16 --blocks 3)
  set_tests_properties(bench.instruction_count PROPERTIES SKIP_RETURN_CODE 77)
endif()

# The Make rules of README.md and the man page, each pasted alone as the
# Makefile of a new folder with one script and run by plain make, and
# examples/make/Makefile, with the program named by a path that holds a
# blank. A cross build's program runs through its emulator; without one the
# test says it is skipped.
set(make_rule_args)
if(VOSTREL_EMULATOR)
  list(TRANSFORM VOSTREL_EMULATOR PREPEND "--emulator=" OUTPUT_VARIABLE make_rule_args)
elseif(CMAKE_CROSSCOMPILING)
  set(make_rule_args "--no-emulator-reason=no emulator runs this cross build's program here")
endif()
add_test(NAME docs.make_rule
  COMMAND ${VOSTREL_PYTHON} ${CMAKE_CURRENT_SOURCE_DIR}/check_make_rule.py
          --readme ${PROJECT_SOURCE_DIR}/README.md --man-page ${PROJECT_SOURCE_DIR}/vostrel.1
          --man-to-text ${PROJECT_SOURCE_DIR}/cmake/man_to_text.py
          --example-makefile ${PROJECT_SOURCE_DIR}/examples/make/Makefile
          --example ${PROJECT_SOURCE_DIR}/examples/menu.rc
          --program $<TARGET_FILE:vostrel> ${make_rule_args}
          "--work=${CMAKE_CURRENT_BINARY_DIR}/make rule")
set_tests_properties(docs.make_rule PROPERTIES
  FIXTURES_REQUIRED "${VOSTREL_TEST_FIXTURES}" SKIP_RETURN_CODE 77)

# Git holds sources only: no byte code, build output or package.
add_test(NAME git.sources_only
  COMMAND ${VOSTREL_PYTHON} ${CMAKE_CURRENT_SOURCE_DIR}/check_sources_only.py
          --source ${PROJECT_SOURCE_DIR})
set_tests_properties(git.sources_only PROPERTIES SKIP_RETURN_CODE 77)
