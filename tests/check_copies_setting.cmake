# A build folder's VOSTREL_COPIES follows the list of copies while it is the
# default it was given, and keeps what was set by hand. Run as:
#   cmake -DSOURCE=DIR -DWORK=DIR -DGENERATOR=G -DCOMPILER=CXX -P tests/check_copies_setting.cmake
cmake_minimum_required(VERSION 3.25)

function(configure)
  execute_process(COMMAND ${CMAKE_COMMAND} -S ${SOURCE} -B ${WORK} -G ${GENERATOR}
                          -DCMAKE_CXX_COMPILER=${COMPILER} -DBUILD_TESTING=OFF ${ARGN}
                  RESULT_VARIABLE status OUTPUT_QUIET ERROR_VARIABLE message)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "configure failed: ${message}")
  endif()
endfunction()

# Sets out to the cached value of name.
function(cached name out)
  file(READ ${WORK}/CMakeCache.txt cache)
  string(REGEX MATCH "\n${name}:[A-Z]+=([^\n]*)" line "${cache}")
  set(${out} "${CMAKE_MATCH_1}" PARENT_SCOPE)
endfunction()

file(REMOVE_RECURSE ${WORK})
configure()
cached(VOSTREL_COPIES all)
list(LENGTH all count)
if(count LESS 2)
  message(FATAL_ERROR "this check needs two further copies, and the build has '${all}'")
endif()

# A folder configured before the last copy was on the list: its setting and
# its default both lack it.
list(POP_BACK all last)
set(older "${all}")
list(APPEND all ${last})
file(READ ${WORK}/CMakeCache.txt cache)
string(REPLACE "VOSTREL_COPIES:STRING=${all}\n" "VOSTREL_COPIES:STRING=${older}\n" cache "${cache}")
string(REPLACE "VOSTREL_COPIES_DEFAULT:INTERNAL=${all}\n" "VOSTREL_COPIES_DEFAULT:INTERNAL=${older}\n"
               cache "${cache}")
file(WRITE ${WORK}/CMakeCache.txt "${cache}")
configure()
cached(VOSTREL_COPIES now)
if(NOT now STREQUAL all)
  message(FATAL_ERROR "a default setting of '${older}' stayed '${now}', not the list's '${all}'")
endif()

# A setting made by hand stays, whatever the list.
configure(-DVOSTREL_COPIES=${last})
configure()
cached(VOSTREL_COPIES now)
if(NOT now STREQUAL last)
  message(FATAL_ERROR "the setting '${last}' made by hand became '${now}'")
endif()
message(STATUS "'${older}' followed the list to '${all}'; '${last}' set by hand stayed")
