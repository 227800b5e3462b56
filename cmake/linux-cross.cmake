# Shared by the Linux cross toolchain files, which set VOSTREL_CROSS_TRIPLE
# (the GNU triple of Debian's cross compiler) and VOSTREL_QEMU (the
# qemu-user program for that CPU) before they include it. The tests run the
# target's programs through qemu-user, with the cross libraries of Debian's
# libc6-<arch>-cross under /usr/<triple>.
set(CMAKE_SYSTEM_NAME Linux)

set(CMAKE_C_COMPILER ${VOSTREL_CROSS_TRIPLE}-gcc)
set(CMAKE_CXX_COMPILER ${VOSTREL_CROSS_TRIPLE}-g++)

set(CMAKE_FIND_ROOT_PATH /usr/${VOSTREL_CROSS_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# VOSTREL_EMULATOR is qemu itself (by name when it is not installed); the
# emulator CTest runs is tests/if_installed.sh before it, which reports a
# test skipped when qemu is missing, at configure or since.
find_program(VOSTREL_QEMU_PROGRAM NAMES ${VOSTREL_QEMU})
if(VOSTREL_QEMU_PROGRAM)
  set(VOSTREL_EMULATOR ${VOSTREL_QEMU_PROGRAM})
else()
  set(VOSTREL_EMULATOR ${VOSTREL_QEMU})
endif()
list(APPEND VOSTREL_EMULATOR -L /usr/${VOSTREL_CROSS_TRIPLE})
set(VOSTREL_EMULATOR_PACKAGE qemu-user)
set(CMAKE_CROSSCOMPILING_EMULATOR /bin/sh ${CMAKE_CURRENT_LIST_DIR}/../tests/if_installed.sh
    ${VOSTREL_EMULATOR_PACKAGE} ${VOSTREL_EMULATOR})
