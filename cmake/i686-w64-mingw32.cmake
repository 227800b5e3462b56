# Cross build of the 32-bit Windows console program with MinGW-w64.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86)

set(VOSTREL_MINGW_PREFIX i686-w64-mingw32)
# The POSIX thread model: GoogleTest needs std::mutex, which the win32 model
# of this compiler lacks.
set(CMAKE_C_COMPILER ${VOSTREL_MINGW_PREFIX}-gcc-posix)
set(CMAKE_CXX_COMPILER ${VOSTREL_MINGW_PREFIX}-g++-posix)
set(CMAKE_RC_COMPILER ${VOSTREL_MINGW_PREFIX}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${VOSTREL_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# The program must run on a bare Windows: no libgcc, libstdc++ or winpthread
# DLL beside it.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")

# Tests run the Windows programs here through wine, when it is installed.
find_program(VOSTREL_WINE NAMES wine)
if(VOSTREL_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${VOSTREL_WINE})
endif()
