# What both Windows toolchains share; each sets CMAKE_SYSTEM_PROCESSOR,
# VOSTREL_MINGW_PREFIX and, where wine has one of its own, the loader that
# runs its programs (VOSTREL_WINE_LOADERS, the first there taken), then
# includes this.
set(CMAKE_SYSTEM_NAME Windows)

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

# Tests run the Windows programs here through wine. VOSTREL_EMULATOR is
# wine itself (by name when it is not installed); the emulator CTest runs
# is tests/if_installed.sh before it, which reports a test skipped when wine
# is missing, at configure or since.
foreach(loader ${VOSTREL_WINE_LOADERS})
  if(NOT VOSTREL_WINE AND EXISTS ${loader})
    set(VOSTREL_WINE ${loader} CACHE FILEPATH "What runs the Windows programs")
  endif()
endforeach()
find_program(VOSTREL_WINE NAMES wine)
if(VOSTREL_WINE)
  set(VOSTREL_EMULATOR ${VOSTREL_WINE})
else()
  set(VOSTREL_EMULATOR wine)
endif()
set(VOSTREL_EMULATOR_PACKAGE wine)
set(CMAKE_CROSSCOMPILING_EMULATOR /bin/sh ${CMAKE_CURRENT_LIST_DIR}/../tests/if_installed.sh
    ${VOSTREL_EMULATOR_PACKAGE} ${VOSTREL_EMULATOR})
