# /usr/share/doc/r47remote: the copyright in Debian's machine-readable form
# and the changelog, compressed as Debian policy wants it (gzip -9n: no name or
# time stamp, so that two builds give the same bytes).
file(STRINGS ${PROJECT_SOURCE_DIR}/packaging/changelog R47_CHANGELOG_TOP LIMIT_COUNT 1)
# The package's version and its changelog's latest entry must agree.
if(NOT R47_CHANGELOG_TOP MATCHES "^r47remote \\(${PROJECT_VERSION}\\) ")
  message(FATAL_ERROR "packaging/changelog starts with \"${R47_CHANGELOG_TOP}\": "
                      "give the version ${PROJECT_VERSION} an entry there")
endif()
add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/doc/changelog.gz
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/doc
  COMMAND gzip -9 -n -c ${PROJECT_SOURCE_DIR}/packaging/changelog > ${CMAKE_BINARY_DIR}/doc/changelog.gz
  DEPENDS ${PROJECT_SOURCE_DIR}/packaging/changelog
  COMMENT "Compressing the changelog")
add_custom_target(r47_changelog ALL DEPENDS ${CMAKE_BINARY_DIR}/doc/changelog.gz)
install(FILES packaging/copyright ${CMAKE_BINARY_DIR}/doc/changelog.gz
  DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/r47remote)
