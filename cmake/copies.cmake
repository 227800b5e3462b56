# The conversion core, and its further copies. The first copy is built for
# what every CPU of the target has; each further copy is the same sources
# built for more instruction sets under its own namespace, and the program
# asks the CPU once at start which to run. Everything about the copies is
# made from the one list below: their libraries, the generated header
# core_copies.h (their entries, CPU questions and order) and the levels the
# ISA check holds them to.

# The operating system is reached through one source file, picked here.
if(WIN32)
  set(VOSTREL_PLATFORM_SOURCE src/platform_win32.cpp)
else()
  set(VOSTREL_PLATFORM_SOURCE src/platform_posix.cpp)
endif()

# Built once: the run's arguments, messages and quoting, opening and
# closing the files, and the platform layer.
set(VOSTREL_CORE_SOURCES
  src/conversion_run.cpp
  src/number_file.cpp
  src/quoting.cpp
  src/text_piece_reader.cpp
  ${VOSTREL_PLATFORM_SOURCE})
# Built once per copy: the block driver, the general path and the reader's
# per-byte work, and the sources of the copy's way to a part's lines.
set(VOSTREL_COPY_SOURCES
  src/general_path.cpp
  src/piece_loop.cpp
  src/text_piece_scan.cpp)
# WAY lines: only the lines that hold a digit are visited; WAY stream: the
# digit stream, on a step that compresses bytes by a shuffle. A copy
# compiles its own way alone, named to it by its header.
set(VOSTREL_WAY_SOURCE_lines src/line_visit.cpp)
set(VOSTREL_WAY_HEADER_lines line_visit.h)
set(VOSTREL_WAY_SOURCE_stream src/digit_stream.cpp)
set(VOSTREL_WAY_HEADER_stream digit_stream.h)

if(CMAKE_SYSTEM_PROCESSOR MATCHES "^(x86_64|AMD64|amd64)$")
  set(VOSTREL_PROCESSOR x86_64)
elseif(CMAKE_SYSTEM_PROCESSOR MATCHES "^(x86|i[3-6]86)$")
  set(VOSTREL_PROCESSOR x86)
elseif(CMAKE_SYSTEM_PROCESSOR MATCHES "^(aarch64|arm64|ARM64)$")
  # Little-endian AArch64 alone: big-endian (aarch64_be) and 32-bit ARM keep
  # the machine-word step.
  set(VOSTREL_PROCESSOR aarch64)
else()
  set(VOSTREL_PROCESSOR other)
endif()
# The first copy of each processor, built for what every CPU of it has:
# SSE2 on x86-64 and NEON on AArch64; a machine word at a time elsewhere,
# 32-bit x86 among them. Its namespace is vostrel::baseline; the keywords
# are those of the further copies below.
function(vostrel_first_copy)
  cmake_parse_arguments(PARSE_ARGV 0 arg "" "STEP;WAY;LEVEL" "PROCESSORS")
  if(VOSTREL_PROCESSOR IN_LIST arg_PROCESSORS)
    set(VOSTREL_COPY_STEP_baseline ${arg_STEP} PARENT_SCOPE)
    set(VOSTREL_COPY_WAY_baseline ${arg_WAY} PARENT_SCOPE)
    set(VOSTREL_COPY_LEVEL_baseline ${arg_LEVEL} PARENT_SCOPE)
  endif()
endfunction()

vostrel_first_copy(PROCESSORS x86_64 STEP sse2 WAY lines LEVEL sse2)
vostrel_first_copy(PROCESSORS aarch64 STEP neon WAY stream LEVEL none)
vostrel_first_copy(PROCESSORS x86 other STEP words WAY lines LEVEL none)

# The further copies, fastest first, which is the order the CPU is asked
# in. NAME: its namespace is vostrel::NAME; PROCESSORS: where it is built;
# FLAGS: its compile flags; STEP: its file in src/steps/; WAY: its way to a
# part's lines, lines or stream; CPU: the __builtin_cpu_supports features
# it needs; LEVEL: what tests/check_isa.py allows it.
set(VOSTREL_POSSIBLE_COPIES)
function(vostrel_copy name)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "STEP;WAY;LEVEL" "PROCESSORS;FLAGS;CPU")
  # The features quoted, as the CPU question (src/cpu_question.h) takes them.
  set(features)
  foreach(feature ${arg_CPU})
    list(APPEND features "\"${feature}\"")
  endforeach()
  list(JOIN features ", " features)
  set(VOSTREL_COPY_FLAGS_${name} ${arg_FLAGS} PARENT_SCOPE)
  set(VOSTREL_COPY_STEP_${name} ${arg_STEP} PARENT_SCOPE)
  set(VOSTREL_COPY_WAY_${name} ${arg_WAY} PARENT_SCOPE)
  set(VOSTREL_COPY_LEVEL_${name} ${arg_LEVEL} PARENT_SCOPE)
  list(JOIN arg_CPU ", " cpu_names)
  set(VOSTREL_COPY_CPU_${name} "${cpu_names}" PARENT_SCOPE)
  set(VOSTREL_COPY_FEATURES_${name} "${features}" PARENT_SCOPE)
  if(VOSTREL_PROCESSOR IN_LIST arg_PROCESSORS)
    set(VOSTREL_POSSIBLE_COPIES ${VOSTREL_POSSIBLE_COPIES} ${name} PARENT_SCOPE)
  endif()
endfunction()

# AVX-512 with byte compares (BW), its 128- and 256-bit forms (VL) and the
# byte compress (VBMI2); it brings AVX2, and the bit instructions come with
# them.
vostrel_copy(avx512 PROCESSORS x86_64 x86
             FLAGS -mavx512f -mavx512bw -mavx512vl -mavx512vbmi2 -mbmi -mbmi2 -mpopcnt STEP avx512 WAY stream
             CPU avx2 avx512f avx512bw avx512vl avx512vbmi2 bmi bmi2 popcnt LEVEL avx512)
# The bit instructions that came with AVX2 are asked for with it.
vostrel_copy(avx2 PROCESSORS x86_64 x86 FLAGS -mavx2 -mbmi -mbmi2 -mpopcnt STEP avx2 WAY stream
             CPU avx2 bmi bmi2 popcnt LEVEL avx2)
# SSSE3's byte shuffle compresses the digit stream a step of 16 bytes at a
# time; every x86-64 CPU without AVX2 still in use has it, and SSE4.1 and
# POPCNT with it.
vostrel_copy(sse41 PROCESSORS x86_64 x86 FLAGS -mssse3 -msse4.1 -mpopcnt STEP sse41 WAY stream
             CPU ssse3 sse4.1 popcnt LEVEL sse41)
# A 32-bit x86 program cannot count on SSE2.
vostrel_copy(sse2 PROCESSORS x86 FLAGS -msse2 STEP sse2 WAY lines CPU sse2 LEVEL sse2)

# The levels of tests/check_isa.py, lowest first: none, what every CPU of
# the target has, then the copies from slowest to fastest.
set(VOSTREL_ISA_LEVELS none ${VOSTREL_COPY_LEVEL_baseline})
set(reversed ${VOSTREL_POSSIBLE_COPIES})
list(REVERSE reversed)
foreach(copy ${reversed})
  list(APPEND VOSTREL_ISA_LEVELS ${VOSTREL_COPY_LEVEL_${copy}})
endforeach()
list(REMOVE_DUPLICATES VOSTREL_ISA_LEVELS)

add_library(vostrel_core STATIC ${VOSTREL_CORE_SOURCES})
vostrel_settings(vostrel_core)
target_include_directories(vostrel_core PUBLIC src ${PROJECT_BINARY_DIR}/generated)
# The block size is in the headers, so whatever includes them gets it.
target_compile_definitions(vostrel_core PUBLIC VOSTREL_IO_BLOCK_SIZE=${VOSTREL_IO_BLOCK_SIZE})
if(WIN32)
  target_compile_definitions(vostrel_core PRIVATE WIN32_LEAN_AND_MEAN NOMINMAX)
else()
  # Inputs past 2 GiB must open on 32-bit POSIX systems too.
  target_compile_definitions(vostrel_core PRIVATE _FILE_OFFSET_BITS=64)
endif()
target_compile_definitions(vostrel_core PRIVATE VOSTREL_VERSION="${PROJECT_VERSION}")
# The usage text names the manual the build ships: the .zip holds readme.txt.
if(WIN32)
  target_compile_definitions(vostrel_core PRIVATE VOSTREL_MANUAL="readme.txt")
else()
  target_compile_definitions(vostrel_core PRIVATE VOSTREL_MANUAL="man vostrel")
endif()

# A copy is built where the compiler takes its flags and its CPU question.
include(CheckCXXSourceCompiles)
set(VOSTREL_COMPILING_COPIES)
foreach(copy ${VOSTREL_POSSIBLE_COPIES})
  string(REPLACE ";" " " CMAKE_REQUIRED_FLAGS "${VOSTREL_COPY_FLAGS_${copy}}")
  set(CMAKE_REQUIRED_INCLUDES ${PROJECT_SOURCE_DIR}/src)
  check_cxx_source_compiles("#include \"cpu_question.h\"
    int main() { return VOSTREL_CPU_RUNS(${VOSTREL_COPY_FEATURES_${copy}}) ? 0 : 1; }"
    VOSTREL_${copy}_COMPILES)
  unset(CMAKE_REQUIRED_FLAGS)
  unset(CMAKE_REQUIRED_INCLUDES)
  if(VOSTREL_${copy}_COMPILES)
    list(APPEND VOSTREL_COMPILING_COPIES ${copy})
  endif()
endforeach()
# A build folder keeps its setting from one configure to the next; where
# that is still the list it was given by default, it follows the list, so
# that a copy added to the list is built there too.
if(DEFINED CACHE{VOSTREL_COPIES} AND DEFINED CACHE{VOSTREL_COPIES_DEFAULT})
  if("$CACHE{VOSTREL_COPIES}" STREQUAL "$CACHE{VOSTREL_COPIES_DEFAULT}")
    set_property(CACHE VOSTREL_COPIES PROPERTY VALUE "${VOSTREL_COMPILING_COPIES}")
  endif()
endif()
set(VOSTREL_COPIES "${VOSTREL_COMPILING_COPIES}" CACHE STRING
    "Further copies of the conversion core, picked at run time (empty: the first copy alone)")
set(VOSTREL_COPIES_DEFAULT "${VOSTREL_COMPILING_COPIES}" CACHE INTERNAL
    "The copies this folder's setting of VOSTREL_COPIES was given by default")
# The setting says which copies are built, the list above in which order
# the CPU is asked: a cache written in another order (or by hand) must not
# put a slower copy first.
set(VOSTREL_BUILT_COPIES)
foreach(copy ${VOSTREL_POSSIBLE_COPIES})
  if(copy IN_LIST VOSTREL_COPIES)
    list(APPEND VOSTREL_BUILT_COPIES ${copy})
  endif()
endforeach()
foreach(copy ${VOSTREL_COPIES})
  if(NOT copy IN_LIST VOSTREL_POSSIBLE_COPIES)
    message(FATAL_ERROR "VOSTREL_COPIES names ${copy}, which is no copy for this processor "
                        "(${VOSTREL_POSSIBLE_COPIES})")
  endif()
endforeach()

# vostrel_copy_NAME is a copy's per-byte work in namespace vostrel::NAME;
# vostrel_as_NAME carries its defines and flags to anything built as part of
# it: the copy itself, and its tests. The first copy is named baseline.
set(VOSTREL_COPY_LIBRARIES)
set(VOSTREL_COPY_LINES "")
foreach(copy baseline ${VOSTREL_BUILT_COPIES})
  add_library(vostrel_as_${copy} INTERFACE)
  target_compile_options(vostrel_as_${copy} INTERFACE ${VOSTREL_COPY_FLAGS_${copy}})
  set(way ${VOSTREL_COPY_WAY_${copy}})
  if(NOT DEFINED VOSTREL_WAY_SOURCE_${way})
    message(FATAL_ERROR "The ${copy} copy's WAY is '${way}': lines or stream")
  endif()
  target_compile_definitions(vostrel_as_${copy} INTERFACE VOSTREL_COPY=${copy}
                             "VOSTREL_STEP_HEADER=\"steps/${VOSTREL_COPY_STEP_${copy}}.h\""
                             "VOSTREL_WAY_HEADER=\"${VOSTREL_WAY_HEADER_${way}}\""
                             $<$<STREQUAL:${way},stream>:VOSTREL_WAY_STREAM>)
  add_library(vostrel_copy_${copy} STATIC ${VOSTREL_COPY_SOURCES} ${VOSTREL_WAY_SOURCE_${way}})
  vostrel_settings(vostrel_copy_${copy})
  target_link_libraries(vostrel_copy_${copy} PUBLIC vostrel_core PRIVATE vostrel_as_${copy})
  list(APPEND VOSTREL_COPY_LIBRARIES vostrel_copy_${copy})
  if(NOT copy STREQUAL "baseline")
    # One line of core_copies.h's list.
    string(APPEND VOSTREL_COPY_LINES " \\\n  COPY(${copy}, \"${VOSTREL_COPY_CPU_${copy}}\", "
                                     "${VOSTREL_COPY_FEATURES_${copy}})")
  endif()
endforeach()
configure_file(src/core_copies.h.in ${PROJECT_BINARY_DIR}/generated/core_copies.h @ONLY)
