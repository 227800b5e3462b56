# Run by cpack once it has written the .zip, before it copies it out of its
# staging folder: cmake/zip_normalise.py writes it again without the
# builder's user, umask or time zone in it.

# The source packages (package_source) come through here too; only a .zip
# is meant.
if(NOT CPACK_GENERATOR STREQUAL "ZIP")
  return()
endif()
foreach(zip IN LISTS CPACK_PACKAGE_FILES)
  execute_process(
    COMMAND "${CPACK_VOSTREL_PYTHON}" -B "${CMAKE_CURRENT_LIST_DIR}/zip_normalise.py" "${zip}"
    RESULT_VARIABLE vostrel_status)
  if(NOT vostrel_status STREQUAL "0")
    message(FATAL_ERROR "zip_normalise.py could not rewrite ${zip}: ${vostrel_status}")
  endif()
endforeach()
