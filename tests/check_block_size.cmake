# The block sizes configure takes and those it refuses, with the message
# that says what a size must be. Run as:
#   cmake -DRULES=cmake/block_size.cmake -P tests/check_block_size.cmake
cmake_minimum_required(VERSION 3.25)
set(taken 512 516 1000 65536 1048576)
# The last is past what CMake's arithmetic can hold.
set(refused 0 4 508 510 513 8193 1048580 16777216 -4 abc 0x200 " 512" 1e3
    99999999999999999999)
set(failures 0)
foreach(size IN LISTS taken refused)
  execute_process(COMMAND ${CMAKE_COMMAND} "-DVOSTREL_IO_BLOCK_SIZE=${size}" -P ${RULES}
                  RESULT_VARIABLE status ERROR_VARIABLE message)
  string(REGEX REPLACE "[ \n]+" " " message "${message}")
  if(size IN_LIST taken)
    if(NOT status EQUAL 0)
      message(SEND_ERROR "${size} is refused: ${message}")
      math(EXPR failures "${failures} + 1")
    endif()
  elseif(status EQUAL 0 OR NOT message MATCHES
         "must be a multiple of 4 from 512 to 1048576 \\(bytes\\), not '${size}'")
    message(SEND_ERROR "${size} is not refused as it must be: status ${status}, ${message}")
    math(EXPR failures "${failures} + 1")
  endif()
endforeach()
list(LENGTH taken taken_count)
list(LENGTH refused refused_count)
message(STATUS "${taken_count} sizes to take and ${refused_count} to refuse: ${failures} wrong")
