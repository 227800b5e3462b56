# Included by tests/CMakeLists.txt, after blackbox.cmake, whose scan groups
# it runs again on the emulated CPUs.

# On an x86-64 machine, the program and the copies' tests once more on an
# emulated CPU without AVX2 (qemu-user's Westmere, which has SSE4.1 and
# POPCNT: the sse41 copy), and without AVX-512 (qemu's own, less AVX-512:
# the avx2 copy); and the pick alone on two without what the sse41 copy
# needs, which must get the first copy: Penryn (SSE4.1 without POPCNT) and
# Conroe (SSSE3 alone). The program must pick a copy that CPU runs, and the
# copies it cannot run must report themselves skipped, not fail. Without
# qemu-x86_64, found now or when they run, they are skipped and say so.
find_program(VOSTREL_QEMU_X86_64 qemu-x86_64)
# The sanitizers' runtime does not run under qemu-user.
if(VOSTREL_PROCESSOR STREQUAL "x86_64" AND NOT CMAKE_CROSSCOMPILING
   AND "avx2" IN_LIST VOSTREL_BUILT_COPIES AND NOT CMAKE_CXX_FLAGS MATCHES "-fsanitize")
  if(VOSTREL_QEMU_X86_64)
    set(westmere ${VOSTREL_QEMU_X86_64} -cpu Westmere)
  else()
    set(westmere qemu-x86_64 -cpu Westmere)
  endif()
  set(if_qemu /bin/sh ${CMAKE_CURRENT_SOURCE_DIR}/if_installed.sh qemu-user)
  # On the emulated cpu (qemu's -cpu), which lacks what the copy needs: the
  # program's pick, the copy's unit tests skipping themselves and the scan
  # groups, as tests NAME.*.
  # PICK_ONLY leaves out the scan groups, which the first copy runs anyway.
  # GETS: the copy that CPU must get.
  function(vostrel_add_cpu_without name copy cpu)
    cmake_parse_arguments(PARSE_ARGV 3 arg "PICK_ONLY" "GETS" "")
    set(emulated ${westmere})
    list(TRANSFORM emulated REPLACE "^Westmere$" "${cpu}")
    add_test(NAME ${name}.CoreCopies
      COMMAND ${if_qemu} ${emulated} $<TARGET_FILE:vostrel_unit_tests> --gtest_filter=CoreCopies.*)
    add_test(NAME ${name}.${copy}_unit_tests_skip
      COMMAND ${if_qemu} ${emulated} $<TARGET_FILE:vostrel_unit_tests_${copy}>)
    set_tests_properties(${name}.CoreCopies PROPERTIES SKIP_RETURN_CODE 77
                         ENVIRONMENT VOSTREL_EXPECTED_COPY=${arg_GETS})
    # Its pass is the copy's program's own status 77 and reason, so a
    # missing qemu is told apart by its message.
    set_tests_properties(${name}.${copy}_unit_tests_skip PROPERTIES
      PASS_REGULAR_EXPRESSION "^skipped: this CPU cannot run the ${copy} copy"
      SKIP_REGULAR_EXPRESSION "^skipped: [^ ]*qemu-x86_64 is not installed")
    if(arg_PICK_ONLY)
      return()
    endif()
    list(TRANSFORM emulated PREPEND "--emulator=" OUTPUT_VARIABLE emulated_args)
    vostrel_add_blackbox(${name} $<TARGET_FILE:vostrel> ONLY_LABEL scan ARGS ${emulated_args})
  endfunction()
  if("sse41" IN_LIST VOSTREL_BUILT_COPIES)
    vostrel_add_cpu_without(no_avx2 avx2 Westmere GETS sse41)
    vostrel_add_cpu_without(no_popcnt sse41 Penryn PICK_ONLY GETS baseline)
    vostrel_add_cpu_without(no_sse41 sse41 Conroe PICK_ONLY GETS baseline)
  else()
    vostrel_add_cpu_without(no_avx2 avx2 Westmere GETS baseline)
  endif()
  # qemu's own CPU, whose AVX-512 is turned off should a later qemu have it:
  # a named model such as Haswell comes with warnings for what qemu cannot
  # give it. The program must pick the avx2 copy there.
  if("avx512" IN_LIST VOSTREL_BUILT_COPIES)
    vostrel_add_cpu_without(no_avx512 avx512 "max,-avx512f" GETS avx2)
  endif()
endif()
