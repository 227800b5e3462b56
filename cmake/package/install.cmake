# The files of find_package(vostrel), the same for every CPU: the config
# file with vostrel_add_number_file(), the version rules that pass over a
# program this machine cannot run, and the probe script those rules convert.
# DESTINATION: where they go; PROGRAM: the installed program, relative to
# DESTINATION.
function(vostrel_install_package_files destination program)
  set(VOSTREL_PROGRAM_FROM_CONFIG "${program}")
  set(made ${PROJECT_BINARY_DIR}/package)
  configure_file(${CMAKE_CURRENT_FUNCTION_LIST_DIR}/vostrel-config.cmake.in
                 ${made}/vostrel-config.cmake @ONLY)
  configure_file(${CMAKE_CURRENT_FUNCTION_LIST_DIR}/vostrel-config-version.cmake.in
                 ${made}/vostrel-config-version.cmake @ONLY)
  include(CMakePackageConfigHelpers)
  write_basic_package_version_file(${made}/vostrel-version-rules.cmake
    VERSION ${PROJECT_VERSION} COMPATIBILITY SameMajorVersion ARCH_INDEPENDENT)
  install(FILES ${made}/vostrel-config.cmake ${made}/vostrel-config-version.cmake
                ${made}/vostrel-version-rules.cmake
                ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/vostrel-probe.rc
          DESTINATION ${destination})
endfunction()
