# The Windows program's version resource and manifest, built with the cross
# toolchain's resource compiler, and the .zip for Windows users:
# `cmake --build --preset windows --target package` writes
# build/windows/vostrel-VERSION-win32.zip with the stripped vostrel.exe and
# a plain-text readme with CR LF line ends.
enable_language(RC)
set(VOSTREL_MANIFEST ${PROJECT_BINARY_DIR}/vostrel.exe.manifest)
configure_file(${PROJECT_SOURCE_DIR}/src/vostrel.manifest.in ${VOSTREL_MANIFEST} @ONLY)
configure_file(${PROJECT_SOURCE_DIR}/src/vostrel.rc.in ${PROJECT_BINARY_DIR}/vostrel.rc @ONLY)
target_sources(vostrel PRIVATE ${PROJECT_BINARY_DIR}/vostrel.rc)
set_source_files_properties(${PROJECT_BINARY_DIR}/vostrel.rc PROPERTIES
  OBJECT_DEPENDS ${VOSTREL_MANIFEST})

configure_file(${PROJECT_SOURCE_DIR}/cmake/readme-windows.txt.in
               ${PROJECT_BINARY_DIR}/readme.txt @ONLY NEWLINE_STYLE CRLF)
install(TARGETS vostrel RUNTIME DESTINATION .)
install(FILES ${PROJECT_BINARY_DIR}/readme.txt DESTINATION .)

set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_NAME vostrel)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_SYSTEM_NAME win32)
set(CPACK_STRIP_FILES ON)
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
include(CPack)
