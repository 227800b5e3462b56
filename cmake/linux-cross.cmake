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

find_program(VOSTREL_QEMU_PROGRAM NAMES ${VOSTREL_QEMU})
if(VOSTREL_QEMU_PROGRAM)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${VOSTREL_QEMU_PROGRAM} -L /usr/${VOSTREL_CROSS_TRIPLE})
endif()
