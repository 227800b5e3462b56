# Run by cpack once the files are in its staging folder, before it writes
# the .deb. The package holds each folder with the mode it has here, and
# the folders that install() made on the way to its files were made under
# the builder's umask: 0775 for a normal user on Debian 13, 0700 under
# umask 077. Debian wants 0755. The files themselves are right whatever the
# umask: install() gives them their modes outright, 0644, and 0755 for the
# program.

# The source packages (package_source) come through here too; only a .deb
# is meant.
if(NOT CPACK_GENERATOR STREQUAL "DEB")
  return()
endif()
file(GLOB_RECURSE vostrel_staged LIST_DIRECTORIES true "${CPACK_TEMPORARY_DIRECTORY}/*")
foreach(path IN LISTS vostrel_staged)
  if(IS_DIRECTORY "${path}" AND NOT IS_SYMLINK "${path}")
    file(CHMOD "${path}" PERMISSIONS
      OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
  endif()
endforeach()
