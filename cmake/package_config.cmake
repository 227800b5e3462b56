# Read by cpack for each package before it installs anything into its
# staging folder; a fatal error here stops it at once.

# Every time in a package comes from SOURCE_DATE_EPOCH when it is set: the
# files' times in the .deb and the .zip, and the time stamp that strip
# writes into the Windows program's header. Unset, they come from the clock,
# and no two packages are alike; so in a git clone the last commit's time
# stands in for it, and `--target package` gives the same bytes wherever
# and whenever it runs. Outside a clone it stays unset.
if(NOT DEFINED ENV{SOURCE_DATE_EPOCH})
  execute_process(COMMAND git -C "${CMAKE_CURRENT_LIST_DIR}/.." log -1 --format=%ct
    RESULT_VARIABLE vostrel_git_status
    OUTPUT_VARIABLE vostrel_commit_time
    OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
  if(vostrel_git_status STREQUAL "0" AND vostrel_commit_time MATCHES "^[0-9]+$")
    set(ENV{SOURCE_DATE_EPOCH} "${vostrel_commit_time}")
  endif()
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
