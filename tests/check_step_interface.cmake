# Compiles step_interface.h's checks for a stream copy on tests'
# step_interface_step.h: whole, the compile must pass; without
# compress_places it must fail, and its errors must name it.
#   cmake -DCXX=COMPILER -DSOURCE_DIR=DIR -DBINARY_DIR=DIR -P check_step_interface.cmake
set(source ${BINARY_DIR}/step_interface_check.cpp)
file(WRITE ${source} "#include \"step_interface.h\"\n")
set(flags -std=c++17 -fsyntax-only -I${SOURCE_DIR}/src -I${SOURCE_DIR}/tests
    -DVOSTREL_COPY=checked -DVOSTREL_WAY_STREAM
    "-DVOSTREL_STEP_HEADER=\"step_interface_step.h\"")
execute_process(COMMAND ${CXX} ${flags} ${source}
                RESULT_VARIABLE whole ERROR_VARIABLE whole_errors)
if(NOT whole EQUAL 0)
  message(FATAL_ERROR "A whole step fails the checks:\n${whole_errors}")
endif()
execute_process(COMMAND ${CXX} ${flags} -DVOSTREL_LEAVE_OUT_COMPRESS_PLACES ${source}
                RESULT_VARIABLE missing ERROR_VARIABLE missing_errors)
if(missing EQUAL 0)
  message(FATAL_ERROR "A step without compress_places passes the checks")
endif()
if(NOT missing_errors MATCHES "compress_places")
  message(FATAL_ERROR "The errors for a step without compress_places do not name it:\n"
                      "${missing_errors}")
endif()
message(STATUS "Without compress_places:\n${missing_errors}")
