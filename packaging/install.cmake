# Install rules and the Debian package (make install, make package; see the README's "Install").
# The layout is Debian's for games: the engine in games/, its manual in section 6, books in
# share/games/kestrune (the engine looks there last, see engine/build_info.h.in).

# The changelog's newest entry must name the version being built: bump both together.
file(STRINGS ${CMAKE_CURRENT_LIST_DIR}/changelog KESTRUNE_CHANGELOG_TOP LIMIT_COUNT 1)
if(NOT KESTRUNE_CHANGELOG_TOP MATCHES "^kestrune \\(${PROJECT_VERSION}\\) ")
  message(FATAL_ERROR "packaging/changelog starts with '${KESTRUNE_CHANGELOG_TOP}', "
                      "not an entry for version ${PROJECT_VERSION}")
endif()

# The manual page carries the version and the data folder; Debian wants it and the changelog
# compressed with gzip -9n (no name or time stamp, so the bytes do not change between builds).
file(STRINGS ${CMAKE_CURRENT_LIST_DIR}/changelog KESTRUNE_CHANGELOG_DATE REGEX "^ -- ")
list(GET KESTRUNE_CHANGELOG_DATE 0 KESTRUNE_CHANGELOG_DATE)
string(REGEX REPLACE ".*, ([0-9]+) ([A-Za-z]+) ([0-9]+) .*" "\\2 \\1, \\3" KESTRUNE_MAN_DATE
       "${KESTRUNE_CHANGELOG_DATE}")
configure_file(${CMAKE_CURRENT_LIST_DIR}/kestrune.6.in ${CMAKE_BINARY_DIR}/packaging/kestrune.6 @ONLY)
set(KESTRUNE_DOCS ${CMAKE_BINARY_DIR}/packaging/kestrune.6.gz ${CMAKE_BINARY_DIR}/packaging/changelog.gz)
add_custom_command(
  OUTPUT ${KESTRUNE_DOCS}
  COMMAND sh -c "gzip -9n < packaging/kestrune.6 > packaging/kestrune.6.gz"
  COMMAND sh -c "gzip -9n < '${CMAKE_CURRENT_LIST_DIR}/changelog' > packaging/changelog.gz"
  DEPENDS ${CMAKE_BINARY_DIR}/packaging/kestrune.6 ${CMAKE_CURRENT_LIST_DIR}/changelog
  WORKING_DIRECTORY ${CMAKE_BINARY_DIR}
  VERBATIM)
add_custom_target(kestrune_docs ALL DEPENDS ${KESTRUNE_DOCS})

install(TARGETS kestrune RUNTIME DESTINATION games)
install(FILES ${CMAKE_BINARY_DIR}/packaging/kestrune.6.gz DESTINATION share/man/man6)
install(FILES ${CMAKE_CURRENT_LIST_DIR}/copyright ${CMAKE_BINARY_DIR}/packaging/changelog.gz
        DESTINATION share/doc/kestrune)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME kestrune)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "The Kestrune developers")
set(CPACK_PACKAGE_CONTACT "Kestrune developers <maintainers@users.noreply.c-seed-5a5dd033.example>")
set(CPACK_RESOURCE_FILE_LICENSE ${CMAKE_SOURCE_DIR}/LICENSE)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION games)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "xboard | scid | pychess, polyglot")
# The first line is the synopsis; CPack indents the long text itself (an empty line between
# paragraphs).
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "UCI chess engine for standard chess and Chess960
Kestrune is a chess engine: it has no board of its own, but plays in any
graphical interface or tournament manager that speaks the UCI protocol
(XBoard through the PolyGlot adapter, Scid, PyChess, cutechess, fastchess).

It searches with several threads sharing one hash table, reports several
principal variations, ponders, and plays from Polyglot opening books kept
in ~/.local/share/kestrune or /usr/share/games/kestrune. The commands
bench, perft and test measure its speed and check its move generator.")
include(CPack)
