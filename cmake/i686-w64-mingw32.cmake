# Cross build of the 32-bit Windows console program with MinGW-w64.
set(CMAKE_SYSTEM_PROCESSOR x86)
set(VOSTREL_MINGW_PREFIX i686-w64-mingw32)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64.cmake)
