# Read by cpack for each package before it installs anything into its
# staging folder; a fatal error here stops it at once.

# Every time in a package is the release's date, that of the man page's
# .TH line (cmake/release_date.cmake), which the changelog carries too: the
# files' times in the .deb and the .zip, and the time stamp that strip
# writes into the Windows program's header, all come from
# SOURCE_DATE_EPOCH, set to that day here. The same sources then give the
# same bytes wherever, whenever and by whomever they are packaged. A
# SOURCE_DATE_EPOCH already set, as a distribution's build sets it, is
# left as it is.
if(NOT DEFINED ENV{SOURCE_DATE_EPOCH})
  if(NOT CPACK_VOSTREL_RELEASE_EPOCH MATCHES "^[0-9]+$")
    message(FATAL_ERROR "No release date from the man page: configure the build again")
  endif()
  set(ENV{SOURCE_DATE_EPOCH} "${CPACK_VOSTREL_RELEASE_EPOCH}")
endif()

# CPack's Debian generator needs file, to find the programs, and
# dpkg-shlibdeps, to work out the Depends line. Without file it stops late
# with a message that names no package to install; without dpkg-shlibdeps
# it quietly writes a package that depends on nothing.
if(CPACK_GENERATOR STREQUAL "DEB")
  set(vostrel_missing)
  foreach(tool file dpkg-shlibdeps)
    find_program(vostrel_tool_${tool} ${tool})
    if(NOT vostrel_tool_${tool})
      list(APPEND vostrel_missing ${tool})
    endif()
  endforeach()
  if(vostrel_missing)
    string(REPLACE ";" ", " vostrel_missing "${vostrel_missing}")
    message(FATAL_ERROR "The Debian package needs the programs file and dpkg-shlibdeps "
      "(not found: ${vostrel_missing}). Install them with: apt-get install file dpkg-dev")
  endif()
endif()

# A cross build's package: Depends on the libc6 of the newest GLIBC_ symbol
# version the program asks for, as dpkg-shlibdeps would write it from the
# target's libc; and the target's architecture, which dpkg-architecture
# gave at configure time (needs dpkg-dev).
if(CPACK_GENERATOR STREQUAL "DEB" AND CPACK_VOSTREL_OBJDUMP)
  if(NOT CPACK_DEBIAN_PACKAGE_ARCHITECTURE)
    message(FATAL_ERROR "The cross package needs dpkg-architecture to name its architecture; "
                        "install dpkg-dev and configure again")
  endif()
  execute_process(COMMAND "${CPACK_VOSTREL_OBJDUMP}" -T "${CPACK_VOSTREL_PROGRAM}"
    OUTPUT_VARIABLE vostrel_dynamic_symbols RESULT_VARIABLE vostrel_objdump_status)
  string(REGEX MATCHALL "GLIBC_[0-9]+\\.[0-9]+(\\.[0-9]+)?" vostrel_glibc "${vostrel_dynamic_symbols}")
  set(vostrel_newest "")
  foreach(version IN LISTS vostrel_glibc)
    string(REPLACE "GLIBC_" "" version "${version}")
    if(version VERSION_GREATER vostrel_newest)
      set(vostrel_newest "${version}")
    endif()
  endforeach()
  if(NOT vostrel_objdump_status STREQUAL "0" OR vostrel_newest STREQUAL "")
    message(FATAL_ERROR "No GLIBC_ symbol versions in ${CPACK_VOSTREL_PROGRAM} "
                        "(${CPACK_VOSTREL_OBJDUMP} -T): the Depends line cannot be made")
  endif()
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "libc6 (>= ${vostrel_newest})")
endif()
