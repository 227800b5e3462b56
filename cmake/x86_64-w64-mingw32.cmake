# Cross build of the 64-bit Windows console program with MinGW-w64.
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(VOSTREL_MINGW_PREFIX x86_64-w64-mingw32)
# Debian 12's wine starts a 64-bit program through its wine64 loader as
# the caller's own child; its `wine` starts it detached, where no signal
# reaches it and its time is nobody's.
set(VOSTREL_WINE_LOADERS /usr/lib/wine/wine64)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64.cmake)
