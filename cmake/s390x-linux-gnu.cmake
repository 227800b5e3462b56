# Cross build for big-endian IBM Z Linux (s390x) with Debian's
# g++-s390x-linux-gnu, tested under qemu-s390x.
set(CMAKE_SYSTEM_PROCESSOR s390x)
set(VOSTREL_CROSS_TRIPLE s390x-linux-gnu)
set(VOSTREL_QEMU qemu-s390x)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
