# Included by tests/CMakeLists.txt: what is installed and shipped: the
# Windows program's version resource, manifest and .zip, a project that
# uses an installed build, and the one release date in the packages.

# Windows only: the checks of the version resource, the manifest and the .zip.
if(WIN32)
  set(VOSTREL_WINDOWS_CHECK ${VOSTREL_PYTHON} ${CMAKE_CURRENT_SOURCE_DIR}/check_windows_program.py)
  add_test(NAME windows.resources
    COMMAND ${VOSTREL_WINDOWS_CHECK} resources --program $<TARGET_FILE:vostrel>
            --version ${PROJECT_VERSION} --system ${VOSTREL_WINDOWS_SYSTEM})
  if(VOSTREL_EMULATOR)
    add_test(NAME windows.zip
      COMMAND ${VOSTREL_WINDOWS_CHECK} zip --cpack ${CMAKE_CPACK_COMMAND}
              --build-dir ${PROJECT_BINARY_DIR} --version ${PROJECT_VERSION}
              --system ${VOSTREL_WINDOWS_SYSTEM} --example ${PROJECT_SOURCE_DIR}/examples/menu.rc
              --emulator ${VOSTREL_EMULATOR} --cmake ${CMAKE_COMMAND})
    set_tests_properties(windows.zip PROPERTIES FIXTURES_REQUIRED "${VOSTREL_TEST_FIXTURES}"
                         SKIP_RETURN_CODE 77)
  endif()
endif()

# A project that uses this build installed in a prefix, then moved, through
# find_package(vostrel): with Ninja, Makefiles and Ninja Multi-Config; and,
# one test each, cross-built with the MinGW and aarch64 toolchains, which
# are skipped, saying so, where their compilers are not installed.
if(NOT CMAKE_CROSSCOMPILING AND NOT WIN32)
  set(consumer_args --install-from ${PROJECT_BINARY_DIR} --cmake ${CMAKE_COMMAND})
  add_test(NAME package.consumer
    COMMAND ${VOSTREL_PYTHON} ${CMAKE_CURRENT_SOURCE_DIR}/check_consumer.py ${consumer_args}
            --generator Ninja "--generator=Unix Makefiles" "--generator=Ninja Multi-Config")
  foreach(cross "i686-w64-mingw32;gcc-posix;g++-mingw-w64-i686"
                "x86_64-w64-mingw32;gcc-posix;g++-mingw-w64-x86-64"
                "aarch64-linux-gnu;gcc;g++-aarch64-linux-gnu")
    list(GET cross 0 triple)
    list(GET cross 1 compiler)
    list(GET cross 2 package)
    add_test(NAME package.consumer.${triple}
      COMMAND ${VOSTREL_PYTHON} ${CMAKE_CURRENT_SOURCE_DIR}/check_consumer.py ${consumer_args}
              --generator Ninja --cross-only ${triple}-${compiler} --cross-package ${package}
              --cross-toolchain ${PROJECT_SOURCE_DIR}/cmake/${triple}.cmake)
    set_tests_properties(package.consumer.${triple} PROPERTIES SKIP_RETURN_CODE 77)
  endforeach()
endif()

# One date for the release: the man page's, in the changelog and on every
# file of the .deb or the .zip that CPack makes. Skipped, saying so, where
# the .deb cannot be made (no file or dpkg-shlibdeps).
if(WIN32 OR NOT CMAKE_CROSSCOMPILING)
  add_test(NAME package.one_date
    COMMAND ${VOSTREL_PYTHON} ${CMAKE_CURRENT_SOURCE_DIR}/check_one_date.py
            --man-page ${PROJECT_SOURCE_DIR}/vostrel.1 --cpack ${CMAKE_CPACK_COMMAND}
            --build-dir ${PROJECT_BINARY_DIR} "--work=${CMAKE_CURRENT_BINARY_DIR}/one date")
  set_tests_properties(package.one_date PROPERTIES SKIP_RETURN_CODE 77)
endif()
