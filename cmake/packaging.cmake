# The version the program reports, installing, the Debian package, and the install test.
include(GNUInstallDirs)

target_compile_definitions(tolvanes PRIVATE TOLVANES_VERSION="${PROJECT_VERSION}")
if(TARGET e2e_tests)
  target_compile_definitions(e2e_tests PRIVATE TOLVANES_VERSION="${PROJECT_VERSION}")
endif()

# bin/tolvanes finds its data in ../share/tolvanes as well as in the configured prefix,
# so an install prefix or a package unpacked elsewhere works from any directory.
install(TARGETS tolvanes RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES
    ${CMAKE_SOURCE_DIR}/data/ZU1.DAT
    ${CMAKE_SOURCE_DIR}/data/ZU11.DAT
    ${CMAKE_SOURCE_DIR}/data/ZU20.DAT
    ${CMAKE_SOURCE_DIR}/data/ZU31.DAT
  DESTINATION ${CMAKE_INSTALL_DATADIR}/tolvanes)
# The man page compressed as Debian keeps them; -n leaves out the name and time, so that
# every build writes the same bytes.
set(man_gz ${CMAKE_BINARY_DIR}/man/tolvanes.1.gz)
add_custom_command(OUTPUT ${man_gz}
  COMMAND ${CMAKE_COMMAND} -E copy ${CMAKE_SOURCE_DIR}/man/tolvanes.1 ${CMAKE_BINARY_DIR}/man/tolvanes.1
  COMMAND gzip -9nf ${CMAKE_BINARY_DIR}/man/tolvanes.1
  DEPENDS ${CMAKE_SOURCE_DIR}/man/tolvanes.1
  VERBATIM)
add_custom_target(man_page ALL DEPENDS ${man_gz})
install(FILES ${man_gz} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
# The copyright file is the Debian source package's, which names every source and licence.
install(FILES ${CMAKE_SOURCE_DIR}/README.md ${CMAKE_SOURCE_DIR}/CHANGELOG.md ${CMAKE_SOURCE_DIR}/debian/copyright
  DESTINATION ${CMAKE_INSTALL_DOCDIR})

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME tolvanes)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "TOLVANES maintainers <maintainers@tolvanes.invalid>")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${CPACK_PACKAGE_CONTACT}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "full-screen terminal reader of 39 short stories from the gospels")
set(CPACK_PACKAGE_DESCRIPTION "Browse a catalogue of 39 short stories from Matthew, Mark and Luke in the
King James text on three menu pages, and read each one page by page in a
framed window, each gospel in a colour of its own. Needs an 80x25
terminal; --list and --print N give the catalogue and the passages as
plain text.")
set(CPACK_DEBIAN_PACKAGE_SECTION text)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The versions of libc6, libgcc-s1 and libstdc++6 the binary needs, from dpkg-shlibdeps, as
# the Debian source package gets them.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
include(CPack)

if(TOLVANES_TESTS AND TARGET e2e_tests)
  # Installs into a scratch prefix and from the .deb into a scratch root, and runs each copy.
  # Alone: cpack first brings the build tree up to date, which must not relink a test
  # program while it runs.
  add_test(NAME install
    COMMAND ${CMAKE_SOURCE_DIR}/tests/install_test.sh
      ${CMAKE_BINARY_DIR} $<TARGET_FILE:e2e_tests> ${PROJECT_VERSION})
  set_tests_properties(install PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 300 LABELS install RUN_SERIAL TRUE)
endif()
if(TOLVANES_TESTS)
  # The Debian packages carry the version of debian/changelog's latest entry: it must be this one.
  add_test(NAME debian_changelog_version
    COMMAND grep -q "^tolvanes (${PROJECT_VERSION}) " ${CMAKE_SOURCE_DIR}/debian/changelog)
endif()
