# Included by tests/CMakeLists.txt. Linux only: the replay of the fuzzer's
# saved inputs through its own check, once per copy, and the libFuzzer
# target itself when VOSTREL_FUZZ is on.
if(CMAKE_SYSTEM_NAME STREQUAL "Linux")
  option(VOSTREL_FUZZ "Build the libFuzzer target (clang)" OFF)
  if(VOSTREL_FUZZ)
    # libFuzzer comes with clang alone, and its runtime in a package of its own.
    include(CheckCXXSourceCompiles)
    set(CMAKE_REQUIRED_LINK_OPTIONS -fsanitize=fuzzer)
    check_cxx_source_compiles("
      #include <cstddef>
      #include <cstdint>
      extern \"C\" int LLVMFuzzerTestOneInput(const std::uint8_t *, std::size_t) { return 0; }"
      VOSTREL_LIBFUZZER_LINKS)
    unset(CMAKE_REQUIRED_LINK_OPTIONS)
    if(NOT VOSTREL_LIBFUZZER_LINKS)
      message(FATAL_ERROR "VOSTREL_FUZZ=ON needs clang with libFuzzer: configure with "
              "-DCMAKE_CXX_COMPILER=clang++, as the sanitize preset does, with clang and "
              "libclang-rt-dev installed; or set VOSTREL_FUZZ=OFF")
    endif()
  endif()
  # suffix: after each program's and test's name; the rest: what they link.
  function(vostrel_add_fuzz_programs suffix)
    add_executable(vostrel_fuzz_replay${suffix} fuzz/replay.cpp fuzz/reader_check.cpp)
    vostrel_settings(vostrel_fuzz_replay${suffix})
    target_link_libraries(vostrel_fuzz_replay${suffix} PRIVATE ${ARGN})
    target_include_directories(vostrel_fuzz_replay${suffix} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
    string(REPLACE "_" "." test_suffix "${suffix}")
    add_test(NAME fuzz.replay${test_suffix}
      COMMAND vostrel_fuzz_replay${suffix} ${CMAKE_CURRENT_SOURCE_DIR}/fuzz/seeds
              ${CMAKE_CURRENT_SOURCE_DIR}/fuzz/regressions ${CMAKE_CURRENT_SOURCE_DIR}/fixtures)
    set_tests_properties(fuzz.replay${test_suffix} PROPERTIES SKIP_RETURN_CODE 77)
    if(VOSTREL_FUZZ)
      add_executable(vostrel_fuzz${suffix} fuzz/fuzz_target.cpp fuzz/reader_check.cpp)
      vostrel_settings(vostrel_fuzz${suffix})
      target_link_libraries(vostrel_fuzz${suffix} PRIVATE ${ARGN})
      target_include_directories(vostrel_fuzz${suffix} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
      target_link_options(vostrel_fuzz${suffix} PRIVATE -fsanitize=fuzzer)
    endif()
  endfunction()
  foreach(copy baseline ${VOSTREL_BUILT_COPIES})
    vostrel_add_fuzz_programs(_${copy} vostrel_cpu_check_${copy} vostrel_copy_${copy}
                              vostrel_as_${copy} vostrel_model)
  endforeach()
endif()
