# What every target of the project is built with, and the checks that guard
# the build folder. Each of the project's own targets calls
# vostrel_settings(TARGET); targets brought in from elsewhere (GoogleTest)
# keep their own settings.

# A first configure that could not find its compiler caches the build type's
# flags empty, and every later configure in that folder would then build
# without optimisation, quietly.
if(CMAKE_BUILD_TYPE MATCHES "^(Release|RelWithDebInfo|MinSizeRel)$")
  string(TOUPPER "${CMAKE_BUILD_TYPE}" VOSTREL_BUILD_TYPE)
  if(NOT CMAKE_CXX_FLAGS_${VOSTREL_BUILD_TYPE} MATCHES "-O")
    message(FATAL_ERROR
      "CMAKE_CXX_FLAGS_${VOSTREL_BUILD_TYPE} in ${CMAKE_BINARY_DIR}/CMakeCache.txt is empty: "
      "that cache was left by a configure that failed, probably before the compiler was "
      "installed. Configure again with --fresh (cmake --preset NAME --fresh, or "
      "cmake --workflow --preset NAME --fresh).")
  endif()
endif()

# Warnings are errors where the code is worked on (the presets and CI turn
# this on), not for someone packaging the program with a newer compiler,
# whose new warnings must not stop the build.
option(VOSTREL_WERROR "Treat compiler warnings as errors" OFF)
add_library(vostrel_warnings INTERFACE)
target_compile_options(vostrel_warnings INTERFACE -Wall -Wextra -pedantic
                       $<$<BOOL:${VOSTREL_WERROR}>:-Werror>)

# Files are read and written in blocks of this many bytes. The program and
# the tests take it from here, so a trial size is one configure away.
set(VOSTREL_IO_BLOCK_SIZE 65536 CACHE STRING
    "Bytes read or written at a time: a multiple of 4 from 512 to 1048576")
include(${CMAKE_CURRENT_LIST_DIR}/block_size.cmake)

# Link-time optimisation lets the converter's calls into other files (its
# block reads, its block writes) be inlined, and drops what nothing calls.
include(CheckIPOSupported)
check_ipo_supported(RESULT VOSTREL_IPO_SUPPORTED LANGUAGES CXX)

# Gives target the project's language level, warnings and, in release
# builds, link-time optimisation.
function(vostrel_settings target)
  set_target_properties(${target} PROPERTIES
    CXX_STANDARD 17
    CXX_STANDARD_REQUIRED ON
    CXX_EXTENSIONS OFF
    INTERPROCEDURAL_OPTIMIZATION_RELEASE ${VOSTREL_IPO_SUPPORTED})
  target_link_libraries(${target} PRIVATE vostrel_warnings)
  # GCC splits a large program's link-time work into parts, and runs them
  # at once only through make: a make above it, or make itself for
  # -flto=auto. Ninja is no make, so on a build machine without make the
  # parts run one by one and every test program's link warns. One part
  # needs no make and never warns; picking it only where make is missing
  # would make the code depend on what the build machine has installed.
  # Where make is there, a test program's link takes a few seconds longer.
  if(VOSTREL_IPO_SUPPORTED AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    target_link_options(${target} PRIVATE $<$<CONFIG:Release>:-flto-partition=one>)
  endif()
  # GCC's -O3 vectorises loops the code has no use for vectorised (copying
  # a few bitmap words, say), each with a scalar copy for when the arrays
  # overlap: 5 KB more code per program, all of which the kernel maps in
  # at the first page fault, so the peak memory grew by 8 KiB. The cheap
  # model leaves them plain and measured as fast. Given at the link too,
  # where the link-time optimisation compiles again.
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    target_compile_options(${target} PRIVATE $<$<CONFIG:Release>:-fvect-cost-model=very-cheap>)
    target_link_options(${target} PRIVATE $<$<CONFIG:Release>:-fvect-cost-model=very-cheap>)
  endif()
endfunction()
