# Run by cpack once it has written the .deb, before it copies it out of its
# staging folder.
#
# A .deb is an ar archive, and CPack gives each of its members (the
# debian-binary, control and data files) the mode of the file it wrote for
# it, which follows the builder's umask: 100600 under umask 077. dpkg never
# looks at these modes, but they would make the same package differ from one
# builder to the next. dpkg-deb writes 100644; so does this, in place, since
# every member header is fixed-width text: name 16 bytes, time 12, owner 6,
# group 6, mode 8, size 10 and a 2-byte end mark.

# The source packages (package_source) come through here too; only a .deb
# is meant.
if(NOT CPACK_GENERATOR STREQUAL "DEB")
  return()
endif()
foreach(deb IN LISTS CPACK_PACKAGE_FILES)
  set(vostrel_mode_file "${deb}.mode")
  file(WRITE "${vostrel_mode_file}" "100644  ")
  file(READ "${deb}" vostrel_magic LIMIT 8)
  if(NOT vostrel_magic STREQUAL "!<arch>\n")
    message(FATAL_ERROR "${deb} is not an ar archive")
  endif()
  file(SIZE "${deb}" vostrel_size)
  set(vostrel_at 8)
  while(vostrel_at LESS vostrel_size)
    file(READ "${deb}" vostrel_header OFFSET ${vostrel_at} LIMIT 60)
    string(SUBSTRING "${vostrel_header}" 40 8 vostrel_mode)
    string(SUBSTRING "${vostrel_header}" 48 10 vostrel_length)
    string(STRIP "${vostrel_length}" vostrel_length)
    if(NOT vostrel_length MATCHES "^[0-9]+$" OR NOT vostrel_header MATCHES "`\n$")
      message(FATAL_ERROR "${deb}: no ar member header at byte ${vostrel_at}")
    endif()
    if(NOT vostrel_mode STREQUAL "100644  ")
      math(EXPR vostrel_mode_at "${vostrel_at} + 40")
      execute_process(COMMAND dd "of=${deb}" bs=1 seek=${vostrel_mode_at} conv=notrunc status=none
        INPUT_FILE "${vostrel_mode_file}" RESULT_VARIABLE vostrel_status)
      if(NOT vostrel_status STREQUAL "0")
        message(FATAL_ERROR "${deb}: could not rewrite a member's mode: ${vostrel_status}")
      endif()
    endif()
    # Members start on even bytes.
    math(EXPR vostrel_at "${vostrel_at} + 60 + ${vostrel_length} + ${vostrel_length} % 2")
  endwhile()
  file(REMOVE "${vostrel_mode_file}")
endforeach()
