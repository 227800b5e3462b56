# Refuses a VOSTREL_IO_BLOCK_SIZE that the program cannot be built with.
# Included by settings.cmake, and run alone by a test:
#   cmake -DVOSTREL_IO_BLOCK_SIZE=BYTES -P cmake/block_size.cmake
#
# A block holds whole records (4 bytes each) and at least a piece. Past
# 1 MiB nothing was faster (bench/README.md), while the tests, whose inputs
# are a few blocks long, grow with it.
set(vostrel_block_size_rule "VOSTREL_IO_BLOCK_SIZE must be a multiple of 4 from 512 to \
1048576 (bytes), not '${VOSTREL_IO_BLOCK_SIZE}'")
# Seven digits at most, which CMake's arithmetic takes whole.
if(NOT VOSTREL_IO_BLOCK_SIZE MATCHES "^[1-9][0-9]?[0-9]?[0-9]?[0-9]?[0-9]?[0-9]?$")
  message(FATAL_ERROR "${vostrel_block_size_rule}")
endif()
math(EXPR vostrel_block_remainder "${VOSTREL_IO_BLOCK_SIZE} % 4")
if(VOSTREL_IO_BLOCK_SIZE LESS 512 OR VOSTREL_IO_BLOCK_SIZE GREATER 1048576
   OR NOT vostrel_block_remainder EQUAL 0)
  message(FATAL_ERROR "${vostrel_block_size_rule}")
endif()
