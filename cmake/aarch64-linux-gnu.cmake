# Cross build for 64-bit Arm Linux (arm64) with Debian's g++-aarch64-linux-gnu,
# tested under qemu-aarch64.
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(VOSTREL_CROSS_TRIPLE aarch64-linux-gnu)
set(VOSTREL_QEMU qemu-aarch64)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
