# The Windows program's version resource and manifest, built with the cross
# toolchain's resource compiler, and the .zip for Windows users:
# `cmake --build --preset windows --target package` writes
# build/windows/vostrel-VERSION-win32.zip with the stripped vostrel.exe and
# a plain-text readme with CR LF line ends; the windows64 preset,
# build/windows64/vostrel-VERSION-win64.zip.
#
# windres hands its preprocessor a command line through the shell with only
# blanks escaped, so an include folder or input path holding a shell
# character (a clone in "a&b (c)") breaks it. It runs in the build folder
# instead, on names relative to it, with no include folder of the project's:
# the script needs only <winver.h> and names the manifest beside it.
enable_language(RC)
# The two Windows programs: x86 (win32) and x86-64 (win64), as the manifest
# and the .zip's name say.
if(CMAKE_SIZEOF_VOID_P EQUAL 8)
  set(VOSTREL_WINDOWS_ARCHITECTURE amd64)
  set(VOSTREL_WINDOWS_SYSTEM win64)
else()
  set(VOSTREL_WINDOWS_ARCHITECTURE x86)
  set(VOSTREL_WINDOWS_SYSTEM win32)
endif()
set(VOSTREL_MANIFEST vostrel.exe.manifest)
configure_file(${PROJECT_SOURCE_DIR}/src/vostrel.manifest.in
               ${PROJECT_BINARY_DIR}/${VOSTREL_MANIFEST} @ONLY)
configure_file(${PROJECT_SOURCE_DIR}/src/vostrel.rc.in ${PROJECT_BINARY_DIR}/vostrel.rc @ONLY)
add_custom_command(OUTPUT ${PROJECT_BINARY_DIR}/vostrel_resources.o
  COMMAND ${CMAKE_RC_COMPILER} -O coff vostrel.rc vostrel_resources.o
  WORKING_DIRECTORY ${PROJECT_BINARY_DIR}
  DEPENDS ${PROJECT_BINARY_DIR}/vostrel.rc ${PROJECT_BINARY_DIR}/${VOSTREL_MANIFEST}
  VERBATIM)
target_sources(vostrel PRIVATE ${PROJECT_BINARY_DIR}/vostrel_resources.o)

# The readme is a short Windows introduction followed by the man page as
# plain text, so that the user reference is written once.
find_package(Python3 REQUIRED COMPONENTS Interpreter)
configure_file(${PROJECT_SOURCE_DIR}/cmake/readme-windows.txt.in
               ${PROJECT_BINARY_DIR}/readme-header.txt @ONLY)
add_custom_command(OUTPUT ${PROJECT_BINARY_DIR}/readme.txt
  COMMAND ${Python3_EXECUTABLE} -B ${PROJECT_SOURCE_DIR}/cmake/man_to_text.py
          ${PROJECT_SOURCE_DIR}/vostrel.1 ${PROJECT_BINARY_DIR}/readme-header.txt
          ${PROJECT_BINARY_DIR}/readme.txt
  DEPENDS ${PROJECT_SOURCE_DIR}/cmake/man_to_text.py ${PROJECT_SOURCE_DIR}/vostrel.1
          ${PROJECT_BINARY_DIR}/readme-header.txt
  VERBATIM)
add_custom_target(vostrel_readme ALL DEPENDS ${PROJECT_BINARY_DIR}/readme.txt)
install(TARGETS vostrel RUNTIME DESTINATION .)
install(FILES ${PROJECT_BINARY_DIR}/readme.txt DESTINATION .)
# find_package(vostrel) for a build on Windows: cmake/ beside vostrel.exe,
# in whatever folder the .zip is unpacked.
include(${PROJECT_SOURCE_DIR}/cmake/package/install.cmake)
vostrel_install_package_files(cmake ../vostrel.exe)

set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_NAME vostrel)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_SYSTEM_NAME ${VOSTREL_WINDOWS_SYSTEM})
set(CPACK_STRIP_FILES ON)
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
# The same sources give the same .zip byte for byte, whoever builds it under
# whatever umask and time zone: the scripts say how.
set(CPACK_PROJECT_CONFIG_FILE ${PROJECT_SOURCE_DIR}/cmake/package_config.cmake)
set(CPACK_POST_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/cmake/zip_written.cmake)
set(CPACK_VOSTREL_PYTHON ${Python3_EXECUTABLE})
include(CPack)
