# Included by tests/CMakeLists.txt: the linked program's instructions, read
# from its disassembly (tests/check_isa.py).

if(VOSTREL_BUILT_COPIES)
  # No copy's instructions outside it, in the native program and the .exe
  # alike (the cross objdump reads PE files).
  if(CMAKE_OBJDUMP)
    set(copy_args)
    foreach(copy ${VOSTREL_BUILT_COPIES})
      list(APPEND copy_args --copy vostrel::${copy}=${VOSTREL_COPY_LEVEL_${copy}})
    endforeach()
    list(JOIN VOSTREL_ISA_LEVELS "," levels)
    add_test(NAME isa.copies_kept_apart
      COMMAND ${VOSTREL_PYTHON} ${CMAKE_CURRENT_SOURCE_DIR}/check_isa.py
              --objdump ${CMAKE_OBJDUMP} --program $<TARGET_FILE:vostrel>
              --levels ${levels} --baseline ${VOSTREL_COPY_LEVEL_baseline} ${copy_args})
    # The check itself, on made-up listings: what this machine's linker
    # happens to put in .text must not decide whether its reading is tested.
    add_test(NAME isa.self_test
      COMMAND ${VOSTREL_PYTHON} ${CMAKE_CURRENT_SOURCE_DIR}/check_isa.py --self-test)
    set_tests_properties(isa.copies_kept_apart PROPERTIES SKIP_RETURN_CODE 77)
  endif()
endif()

# Where the first copy's step is NEON, its scans must show NEON registers.
if(VOSTREL_COPY_STEP_baseline STREQUAL "neon" AND CMAKE_OBJDUMP)
  add_test(NAME isa.neon_step
    COMMAND ${VOSTREL_PYTHON} ${CMAKE_CURRENT_SOURCE_DIR}/check_isa.py
            --objdump ${CMAKE_OBJDUMP} --program $<TARGET_FILE:vostrel>
            --neon-step vostrel::baseline)
  set_tests_properties(isa.neon_step PROPERTIES SKIP_RETURN_CODE 77)
endif()
