# Included by tests/CMakeLists.txt: the black-box tests, the built program
# on real files: the program as installed, each copy alone, and under
# valgrind for the memcheck preset; and the check that their Python model
# agrees with the unit tests' one.

# Linux only: a preloaded library that makes chosen reads and writes fail.
set(VOSTREL_FAULT_ARGS)
if(CMAKE_SYSTEM_NAME STREQUAL "Linux")
  add_library(vostrel_fault_inject MODULE fault_inject.cpp)
  vostrel_settings(vostrel_fault_inject)
  target_link_libraries(vostrel_fault_inject PRIVATE ${CMAKE_DL_LIBS})
  # It only stands between the program and the C library; left out of the
  # sanitizers, it cannot disturb theirs.
  target_compile_options(vostrel_fault_inject PRIVATE -fno-sanitize=all)
  target_link_options(vostrel_fault_inject PRIVATE -fno-sanitize=all)
  set(VOSTREL_FAULT_ARGS --fault-library $<TARGET_FILE:vostrel_fault_inject>)
endif()

# Windows only: the black-box cases' other programs: one that holds a file
# open with no sharing (an input another program keeps to itself), a named
# pipe's server (an output pipe, an input pipe that its server disconnects)
# and one that starts a program as build tools do, with no console window.
if(WIN32)
  foreach(helper hold_file pipe_server start_hidden)
    add_executable(vostrel_${helper} ${helper}.cpp)
    vostrel_settings(vostrel_${helper})
    string(REPLACE "_" "-" option ${helper})
    list(APPEND VOSTREL_EMULATOR_ARGS --${option} $<TARGET_FILE:vostrel_${helper}>)
  endforeach()
  # The hook that holds the program around its output's close, and the
  # program that loads it into the running program.
  add_library(vostrel_close_hook MODULE close_hook.cpp)
  vostrel_settings(vostrel_close_hook)
  set_target_properties(vostrel_close_hook PROPERTIES PREFIX "")
  target_link_options(vostrel_close_hook PRIVATE -static)
  add_executable(vostrel_inject_hook inject_hook.cpp)
  vostrel_settings(vostrel_inject_hook)
  list(APPEND VOSTREL_EMULATOR_ARGS --close-hook $<TARGET_FILE:vostrel_close_hook>
       --inject-hook $<TARGET_FILE:vostrel_inject_hook>)
endif()

# Black-box tests: the built program on real files, exact bytes and messages.
# The driver itself lists its groups, each with its labels, so that a group
# added there always runs.
set(VOSTREL_CORPUS_DIR "${PROJECT_SOURCE_DIR}/../shared/corpus" CACHE PATH
    "Folder of further real resource scripts used as test inputs when it exists")
# The driver is a package, run by its folder's path.
set(VOSTREL_BLACKBOX ${CMAKE_CURRENT_SOURCE_DIR}/blackbox)
file(GLOB VOSTREL_BLACKBOX_MODULES ${VOSTREL_BLACKBOX}/*.py)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${VOSTREL_BLACKBOX_MODULES})
execute_process(COMMAND ${VOSTREL_PYTHON} ${VOSTREL_BLACKBOX} --list-groups
  OUTPUT_VARIABLE VOSTREL_BLACKBOX_LISTING RESULT_VARIABLE listed)
if(NOT listed EQUAL 0)
  message(FATAL_ERROR "tests/blackbox --list-groups failed")
endif()
string(REPLACE "\n" ";" VOSTREL_BLACKBOX_LISTING "${VOSTREL_BLACKBOX_LISTING}")

# Adds one test per black-box group, named PREFIX.GROUP, running the driver
# on PROGRAM with the extra driver arguments after it. ONLY_LABEL keeps the
# groups that carry that label; LABELS are added to every test.
function(vostrel_add_blackbox prefix program)
  cmake_parse_arguments(PARSE_ARGV 2 arg "" "ONLY_LABEL;TIMEOUT" "LABELS;ARGS")
  foreach(entry ${VOSTREL_BLACKBOX_LISTING})
    string(REPLACE " " ";" entry "${entry}")
    list(POP_FRONT entry group)
    if(arg_ONLY_LABEL AND NOT arg_ONLY_LABEL IN_LIST entry)
      continue()
    endif()
    # The interpreter is named by its path, not its imported target: CTest
    # would run a target through the cross build's emulator.
    add_test(NAME ${prefix}.${group}
      COMMAND ${VOSTREL_PYTHON} ${VOSTREL_BLACKBOX}
              --program ${program} --corpus ${VOSTREL_CORPUS_DIR}
              --version ${PROJECT_VERSION} --block-size ${VOSTREL_IO_BLOCK_SIZE}
              ${VOSTREL_FAULT_ARGS} ${arg_ARGS}
              ${group})
    set(labels ${entry} ${arg_LABELS})
    set_tests_properties(${prefix}.${group} PROPERTIES
      FIXTURES_REQUIRED "${VOSTREL_TEST_FIXTURES}" SKIP_RETURN_CODE 77)
    if(labels)
      set_tests_properties(${prefix}.${group} PROPERTIES LABELS "${labels}")
    endif()
    # Over 4 GiB through a pipe takes seconds natively, more under the
    # sanitizers; valgrind is slow on every case.
    if(arg_TIMEOUT)
      set_tests_properties(${prefix}.${group} PROPERTIES TIMEOUT ${arg_TIMEOUT})
    elseif("long" IN_LIST entry)
      set_tests_properties(${prefix}.${group} PROPERTIES TIMEOUT 900)
    endif()
  endforeach()
endfunction()

vostrel_add_blackbox(blackbox $<TARGET_FILE:vostrel> ARGS ${VOSTREL_EMULATOR_ARGS})

if(VOSTREL_BUILT_COPIES)
  # The program above runs the fastest copy this machine has; the cases that
  # reach the reader and the converter also run against each copy alone.
  # Where this CPU cannot run a copy, its program says so with status 77
  # and the driver reports the group skipped with that reason.
  foreach(copy baseline ${VOSTREL_BUILT_COPIES})
    add_executable(vostrel_only_${copy} ${PROJECT_SOURCE_DIR}/src/main.cpp)
    vostrel_settings(vostrel_only_${copy})
    target_compile_definitions(vostrel_only_${copy} PRIVATE VOSTREL_ONLY_COPY=${copy})
    target_link_libraries(vostrel_only_${copy} PRIVATE vostrel_cpu_check_${copy}
                          vostrel_copy_${copy})
    vostrel_add_blackbox(blackbox.${copy} $<TARGET_FILE:vostrel_only_${copy}> ONLY_LABEL scan
      ARGS ${VOSTREL_EMULATOR_ARGS} --one-copy ${copy})
  endforeach()
endif()

# The same black-box cases under valgrind's memory checker, for the memcheck
# test preset only (the streaming case skips itself there). They are there
# whether or not valgrind is installed yet: the driver finds it when it runs,
# and reports them skipped, saying so, when it is missing. A sanitized build
# has its own checkers, which valgrind cannot run beside.
if(NOT CMAKE_CROSSCOMPILING AND NOT CMAKE_CXX_FLAGS MATCHES "-fsanitize")
  set(VOSTREL_VALGRIND valgrind CACHE STRING "valgrind, by name or path, for the memcheck tests")
  vostrel_add_blackbox(memcheck $<TARGET_FILE:vostrel> LABELS memcheck TIMEOUT 900
    ARGS --valgrind ${VOSTREL_VALGRIND})
endif()

# The black-box tests' model of the rule, held to the one the unit tests
# use, through a program built from that.
if(NOT CMAKE_CROSSCOMPILING)
  add_executable(vostrel_model_records model_records.cpp)
  vostrel_settings(vostrel_model_records)
  target_link_libraries(vostrel_model_records PRIVATE vostrel_model)
  add_test(NAME model.blackbox_model_agrees
    COMMAND ${VOSTREL_PYTHON} ${CMAKE_CURRENT_SOURCE_DIR}/check_model.py
            --program $<TARGET_FILE:vostrel_model_records>
            --work ${CMAKE_CURRENT_BINARY_DIR}/model-check)
endif()
