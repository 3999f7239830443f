# What is installed, and the Debian package of it. Every path comes from GNUInstallDirs.
find_program(KORVAN_GZIP gzip REQUIRED)

# One text file compressed for the package: gzip -9n, so the same input gives the same bytes.
function(korvan_gzip target input output)
  add_custom_command(OUTPUT ${output}
    COMMAND ${KORVAN_GZIP} -9 -n -c ${input} > ${output}
    DEPENDS ${input}
    COMMENT "Compressing ${output}")
  add_custom_target(${target} ALL DEPENDS ${output})
endfunction()

# The date as a Debian changelog writes it: "Tue, 22 Dec 2026 00:00:00 +0000".
function(korvan_changelog_date iso result)
  string(REGEX MATCH "^([0-9][0-9][0-9][0-9])-([0-9][0-9])-([0-9][0-9])$" matched "${iso}")
  if(NOT matched)
    message(FATAL_ERROR "KORVAN_RELEASE_DATE is no ISO date: ${iso}")
  endif()
  math(EXPR year "${CMAKE_MATCH_1}")
  math(EXPR month "${CMAKE_MATCH_2}")
  math(EXPR day "${CMAKE_MATCH_3}")
  set(offsets 0 3 2 5 0 3 5 1 4 6 2 4)
  set(weekdays Sun Mon Tue Wed Thu Fri Sat)
  set(months Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec)
  set(y ${year})
  if(month LESS 3)
    math(EXPR y "${y} - 1")
  endif()
  math(EXPR index "${month} - 1")
  list(GET offsets ${index} offset)
  math(EXPR weekday "(${y} + ${y} / 4 - ${y} / 100 + ${y} / 400 + ${offset} + ${day}) % 7")
  list(GET weekdays ${weekday} weekdayName)
  list(GET months ${index} monthName)
  set(${result} "${weekdayName}, ${CMAKE_MATCH_3} ${monthName} ${year} 00:00:00 +0000" PARENT_SCOPE)
endfunction()

# Manual pages: the version and date filled in from the project, then compressed.
set(KORVAN_MAN_DIR ${CMAKE_BINARY_DIR}/man)
foreach(page korvan korvan-command)
  configure_file(man/${page}.1 ${KORVAN_MAN_DIR}/${page}.1 @ONLY)
  korvan_gzip(man-${page} ${KORVAN_MAN_DIR}/${page}.1 ${KORVAN_MAN_DIR}/${page}.1.gz)
  install(FILES ${KORVAN_MAN_DIR}/${page}.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endforeach()

# The package's documents: copyright, changelog, README and the examples for unattended
# use and for a first board.
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
set(KORVAN_PACKAGE_VERSION ${PROJECT_VERSION}-${CPACK_DEBIAN_PACKAGE_RELEASE})
korvan_changelog_date(${KORVAN_RELEASE_DATE} KORVAN_CHANGELOG_DATE)
configure_file(packaging/changelog.Debian.in ${CMAKE_BINARY_DIR}/packaging/changelog.Debian @ONLY)
korvan_gzip(changelog ${CMAKE_BINARY_DIR}/packaging/changelog.Debian
            ${CMAKE_BINARY_DIR}/packaging/changelog.Debian.gz)
install(FILES packaging/copyright ${CMAKE_BINARY_DIR}/packaging/changelog.Debian.gz
        DESTINATION ${CMAKE_INSTALL_DOCDIR})
# The project's README tells how to build from the sources; the package has its own.
install(FILES packaging/README.md DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(FILES examples/systemd/korvan.service examples/systemd/korvan.timer
              examples/systemd/drives.env
        DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples/systemd)
install(FILES examples/cron/korvan DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples/cron)
install(DIRECTORY examples/demo DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME korvan)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "${KORVAN_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${KORVAN_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "files a bulletin board's waiting uploads into their areas")
set(CPACK_PACKAGE_DESCRIPTION
"korvan reads a bulletin board's listing of uploads from top to bottom. For
every listed file that is waiting in the upload directory it writes one MOVE
line into a batch file and appends the file's name and description to the
FILES.BBS of the file's area; then it runs the batch file through its command
interpreter, korvan-command, so that all moves happen in one go.

It is a byte-faithful rebuild of an MS-DOS program: the same screen report,
the same files and the same numbered failures. DOS drive letters are mapped
onto host directories by environment settings, so korvan can work beside a
DOS emulator that runs the board, from cron or from a systemd timer.")
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The architecture the programs were built for, as dpkg names it.
find_program(KORVAN_DPKG dpkg)
if(KORVAN_DPKG)
  execute_process(COMMAND ${KORVAN_DPKG} --print-architecture
                  OUTPUT_VARIABLE CPACK_DEBIAN_PACKAGE_ARCHITECTURE OUTPUT_STRIP_TRAILING_WHITESPACE)
endif()
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
# The package's programs are stripped; the build tree keeps its debug information.
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
include(CPack)
