# The conversion core, and its further copies. The first copy is built for
# what every CPU of the target has; each further copy is the same sources
# built for more instruction sets under its own namespace
# (src/core_copies.h), and the program asks the CPU once at start which to
# run. Every x86-64 CPU has SSE2, so there the first copy uses it; a 32-bit
# x86 program gets an SSE2 copy too. The avx2 copy adds the bit
# instructions that came with AVX2.

# The operating system is reached through one source file, picked here.
if(WIN32)
  set(VOSTREL_PLATFORM_SOURCE src/platform_win32.cpp)
else()
  set(VOSTREL_PLATFORM_SOURCE src/platform_posix.cpp)
endif()

set(VOSTREL_CORE_SOURCES
  src/conversion_run.cpp
  src/number_file.cpp
  src/quoting.cpp
  src/text_piece_reader.cpp
  ${VOSTREL_PLATFORM_SOURCE})

# name: the library; step: the step file its scans are written on (AVX2,
# SSE2 or WORDS, src/steps/).
function(vostrel_add_core name step)
  add_library(${name} STATIC ${VOSTREL_CORE_SOURCES})
  vostrel_settings(${name})
  target_include_directories(${name} PUBLIC src)
  # The block size is in the headers, so whatever includes them gets it.
  target_compile_definitions(${name} PUBLIC VOSTREL_IO_BLOCK_SIZE=${VOSTREL_IO_BLOCK_SIZE})
  # The headers pick their step from this too, so the copy's tests scan as it does.
  target_compile_definitions(${name} PUBLIC VOSTREL_STEP_${step})
  if(WIN32)
    target_compile_definitions(${name} PRIVATE WIN32_LEAN_AND_MEAN NOMINMAX)
  else()
    # Inputs past 2 GiB must open on 32-bit POSIX systems too.
    target_compile_definitions(${name} PRIVATE _FILE_OFFSET_BITS=64)
  endif()
  target_compile_definitions(${name} PRIVATE VOSTREL_VERSION="${PROJECT_VERSION}")
endfunction()

# Every x86-64 CPU has SSE2; elsewhere the first copy steps a machine word
# at a time.
if(CMAKE_SYSTEM_PROCESSOR MATCHES "^(x86_64|AMD64|amd64)$")
  set(VOSTREL_BASELINE_STEP SSE2)
else()
  set(VOSTREL_BASELINE_STEP WORDS)
endif()
vostrel_add_core(vostrel_core ${VOSTREL_BASELINE_STEP})

set(VOSTREL_COPY_FLAGS_sse2 -msse2)
set(VOSTREL_COPY_FLAGS_avx2 -mavx2 -mbmi -mbmi2 -mpopcnt)
set(VOSTREL_POSSIBLE_COPIES)
if(CMAKE_SYSTEM_PROCESSOR MATCHES "^(x86_64|AMD64|amd64)$")
  set(VOSTREL_POSSIBLE_COPIES avx2)
elseif(CMAKE_SYSTEM_PROCESSOR MATCHES "^(x86|i[3-6]86)$")
  set(VOSTREL_POSSIBLE_COPIES sse2 avx2)
endif()
include(CheckCXXSourceCompiles)
set(VOSTREL_COMPILING_COPIES)
foreach(copy ${VOSTREL_POSSIBLE_COPIES})
  string(REPLACE ";" " " CMAKE_REQUIRED_FLAGS "${VOSTREL_COPY_FLAGS_${copy}}")
  check_cxx_source_compiles("
    #include \"${PROJECT_SOURCE_DIR}/src/core_copies.h\"
    int main() { return vostrel::cpu_runs_${copy}_copy(); }"
    VOSTREL_${copy}_COMPILES)
  unset(CMAKE_REQUIRED_FLAGS)
  if(VOSTREL_${copy}_COMPILES)
    list(APPEND VOSTREL_COMPILING_COPIES ${copy})
  endif()
endforeach()
set(VOSTREL_COPIES "${VOSTREL_COMPILING_COPIES}" CACHE STRING
    "Further copies of the conversion core, picked at run time (empty: the first copy alone)")

# vostrel_copy_NAME carries a copy's define and flags to anything built as
# part of it: its core, and its tests.
set(VOSTREL_COPY_CORES)
set(VOSTREL_COPY_DEFINES)
foreach(copy ${VOSTREL_COPIES})
  add_library(vostrel_copy_${copy} INTERFACE)
  target_compile_definitions(vostrel_copy_${copy} INTERFACE vostrel=vostrel_${copy})
  target_compile_options(vostrel_copy_${copy} INTERFACE ${VOSTREL_COPY_FLAGS_${copy}})
  string(TOUPPER "${copy}" copy_upper)
  vostrel_add_core(vostrel_core_${copy} ${copy_upper})
  target_link_libraries(vostrel_core_${copy} PRIVATE vostrel_copy_${copy})
  list(APPEND VOSTREL_COPY_CORES vostrel_core_${copy})
  list(APPEND VOSTREL_COPY_DEFINES VOSTREL_COPY_${copy_upper})
endforeach()
