# Installing on POSIX systems: the program, its man page, and the copyright
# file and changelog that a Debian package carries; and the package itself,
# `cmake --build --preset release --target package`, which writes
# build/release/vostrel_VERSION_ARCH.deb. The man page and the changelog are
# compressed, as Debian asks; man reads either form.
find_program(VOSTREL_GZIP gzip REQUIRED)

set(VOSTREL_MAINTAINER "vostrel maintainers <maintainers@users.noreply.c-seed-090ee004.example>")

# Dated as the man page is (cmake/release_date.cmake).
configure_file(${PROJECT_SOURCE_DIR}/cmake/changelog.in ${PROJECT_BINARY_DIR}/changelog @ONLY)
foreach(file vostrel.1 changelog)
  if(file STREQUAL "vostrel.1")
    set(source ${PROJECT_SOURCE_DIR}/${file})
  else()
    set(source ${PROJECT_BINARY_DIR}/${file})
  endif()
  # -n keeps the time stamp out, so the same sources give the same package.
  add_custom_command(OUTPUT ${PROJECT_BINARY_DIR}/${file}.gz
    COMMAND ${VOSTREL_GZIP} -9n -c ${source} > ${PROJECT_BINARY_DIR}/${file}.gz
    DEPENDS ${source} VERBATIM)
endforeach()
add_custom_target(vostrel_compressed_docs ALL
  DEPENDS ${PROJECT_BINARY_DIR}/vostrel.1.gz ${PROJECT_BINARY_DIR}/changelog.gz)

install(TARGETS vostrel RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# find_package(vostrel) in other projects' builds, under share/cmake/vostrel
# (/usr/share/cmake/vostrel from the package): the files are the same for
# every CPU. The program is named relative to them, so a moved prefix works.
include(${PROJECT_SOURCE_DIR}/cmake/package/install.cmake)
set(VOSTREL_PACKAGE_DIR ${CMAKE_INSTALL_DATADIR}/cmake/vostrel)
file(RELATIVE_PATH VOSTREL_PROGRAM_FROM_PACKAGE /prefix/${VOSTREL_PACKAGE_DIR}
     /prefix/${CMAKE_INSTALL_BINDIR}/vostrel${CMAKE_EXECUTABLE_SUFFIX})
vostrel_install_package_files(${VOSTREL_PACKAGE_DIR} ${VOSTREL_PROGRAM_FROM_PACKAGE})
install(FILES ${PROJECT_BINARY_DIR}/vostrel.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${PROJECT_SOURCE_DIR}/cmake/copyright ${PROJECT_BINARY_DIR}/changelog.gz
        DESTINATION ${CMAKE_INSTALL_DOCDIR})

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME vostrel)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT ${VOSTREL_MAINTAINER})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
if(CMAKE_CROSSCOMPILING)
  # The package is for the target: its Debian name for the compiler's GNU
  # triple, not the build machine's. dpkg-shlibdeps cannot read the cross
  # libc here, so the libc6 version comes from the program's own GLIBC_
  # symbol versions (cmake/package_config.cmake), read by the cross objdump.
  execute_process(COMMAND ${CMAKE_CXX_COMPILER} -dumpmachine
    OUTPUT_VARIABLE VOSTREL_TARGET_TRIPLE OUTPUT_STRIP_TRAILING_WHITESPACE)
  find_program(VOSTREL_DPKG_ARCHITECTURE dpkg-architecture)
  if(VOSTREL_DPKG_ARCHITECTURE)
    execute_process(COMMAND ${VOSTREL_DPKG_ARCHITECTURE} -t ${VOSTREL_TARGET_TRIPLE} -qDEB_HOST_ARCH
      OUTPUT_VARIABLE CPACK_DEBIAN_PACKAGE_ARCHITECTURE OUTPUT_STRIP_TRAILING_WHITESPACE
      ERROR_QUIET)
  endif()
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS OFF)
  set(CPACK_VOSTREL_OBJDUMP ${CMAKE_OBJDUMP})
  set(CPACK_VOSTREL_PROGRAM ${PROJECT_BINARY_DIR}/vostrel)
else()
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
endif()
# The summary is the Description field's first line, the rest follows it.
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
  "vostrel reads a text file, such as a resource script, line by line and, for
every line that holds a decimal digit, appends the number spelled by those
digits to a binary number file as a 4-byte little-endian unsigned value.
Lines longer than 511 characters are cut into pieces of 511 characters.")
# The same sources give the same .deb byte for byte, whoever builds it under
# whatever umask: the scripts say how.
set(CPACK_PROJECT_CONFIG_FILE ${PROJECT_SOURCE_DIR}/cmake/package_config.cmake)
set(CPACK_PRE_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/cmake/deb_staged.cmake)
set(CPACK_POST_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/cmake/deb_written.cmake)
include(CPack)
