# What `cmake --install` puts where, with the usual GNU directories: the
# programs, the desktop entry, the icon theme's files, the AppStream metadata
# and a manual page for each program.
#
# Files that carry the version, the application id or the licence are
# configured into the build folder first; the tests check those built files,
# the ones installed.
#   FGEN_DESKTOP_FILE  the desktop entry
#   FGEN_METAINFO_FILE the AppStream metadata
#   FGEN_COPYRIGHT_FILE the licence in Debian's copyright format
#   FGEN_MAN_PAGES     the manual pages, ready to read (not compressed)
#   FGEN_SCPI_UNIT_FILE fgen-scpi's service, as installed under /usr
include(GNUInstallDirs)

set(FGEN_INSTALLED_PROGRAMS fgen-panel fgen-sim fgen-send fgen-scpi)
install(TARGETS ${FGEN_INSTALLED_PROGRAMS} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

set(FGEN_DESKTOP_FILE ${PROJECT_BINARY_DIR}/data/${FGEN_APP_ID}.desktop)
configure_file(${PROJECT_SOURCE_DIR}/data/fgen-panel.desktop.in ${FGEN_DESKTOP_FILE} @ONLY)
install(FILES ${FGEN_DESKTOP_FILE} DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)

set(FGEN_METAINFO_FILE ${PROJECT_BINARY_DIR}/data/${FGEN_APP_ID}.metainfo.xml)
configure_file(${PROJECT_SOURCE_DIR}/data/fgen-panel.metainfo.xml.in ${FGEN_METAINFO_FILE} @ONLY)
install(FILES ${FGEN_METAINFO_FILE} DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)

# The licence as Debian reads it (its machine-readable copyright format), made
# from the LICENSE file: the copyright line and the licence's text, indented,
# with "." for an empty line.
file(READ ${PROJECT_SOURCE_DIR}/LICENSE licence)
string(REGEX MATCH "Copyright \\(c\\) ([^\n]*)" _ "${licence}")
set(FGEN_COPYRIGHT "${CMAKE_MATCH_1}")
string(FIND "${licence}" "Permission is hereby granted" start)
string(SUBSTRING "${licence}" ${start} -1 licence)
string(STRIP "${licence}" licence)
string(REPLACE "\n\n" "\n.\n" licence "${licence}")
string(REPLACE "\n" "\n " licence "${licence}")
set(FGEN_LICENCE_TEXT " ${licence}")
set(FGEN_COPYRIGHT_FILE ${PROJECT_BINARY_DIR}/data/copyright)
configure_file(${PROJECT_SOURCE_DIR}/data/copyright.in ${FGEN_COPYRIGHT_FILE} @ONLY)
install(FILES ${FGEN_COPYRIGHT_FILE} DESTINATION ${CMAKE_INSTALL_DOCDIR})

foreach(icon ${FGEN_ICON_FILES})
  get_filename_component(folder ${icon} DIRECTORY)
  install(FILES ${FGEN_ICON_DIR}/${icon} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${folder})
endforeach()

# Every page in data/man/ (section 1), with its version and date filled in,
# compressed as Debian wants them (gzip -9n: no name or time stamp inside, so
# the same page gives the same bytes).
file(GLOB man_sources CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/data/man/*.1)
set(FGEN_MAN_PAGES)
set(man_archives)
foreach(source ${man_sources})
  get_filename_component(page ${source} NAME)
  set(built ${PROJECT_BINARY_DIR}/man/${page})
  configure_file(${source} ${built} @ONLY)
  add_custom_command(OUTPUT ${built}.gz
    COMMAND gzip -9n -c ${built} > ${built}.gz
    DEPENDS ${built}
    COMMENT "Compressing the manual page ${page}")
  list(APPEND FGEN_MAN_PAGES ${built})
  list(APPEND man_archives ${built}.gz)
endforeach()
add_custom_target(fgen_man_pages ALL DEPENDS ${man_archives})
install(FILES ${man_archives} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

# fgen-scpi as a service for a lab machine or a board: one unit for every
# generator, configured by a file of settings (commented, with examples).
# The unit names the program's path and the settings' path, both known only
# when installing (the package's prefix is not the build's), so it is
# written then. Under /usr the settings are in /etc, as GNUInstallDirs puts
# them; under another prefix, in its etc/. Debian keeps units in
# /lib/systemd/system, which the package's /usr prefix reaches as
# /usr/lib/systemd/system (merged /usr). The build keeps a unit as the
# package has it, for the tests.
set(FGEN_BINDIR /usr/${CMAKE_INSTALL_BINDIR})
set(FGEN_SCPI_DEFAULTS /etc/default/fgen-scpi)
set(FGEN_SCPI_UNIT_FILE ${PROJECT_BINARY_DIR}/data/fgen-scpi.service)
configure_file(${PROJECT_SOURCE_DIR}/data/systemd/fgen-scpi.service.in ${FGEN_SCPI_UNIT_FILE} @ONLY)
install(CODE "
  set(FGEN_BINDIR \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}\")
  if(CMAKE_INSTALL_PREFIX MATCHES \"^/usr/*$\")
    set(sysconfdir /etc)
  else()
    set(sysconfdir \"\${CMAKE_INSTALL_PREFIX}/etc\")
  endif()
  set(FGEN_SCPI_DEFAULTS \"\${sysconfdir}/default/fgen-scpi\")
  set(unit \"\${CMAKE_INSTALL_PREFIX}/lib/systemd/system/fgen-scpi.service\")
  configure_file(\"${PROJECT_SOURCE_DIR}/data/systemd/fgen-scpi.service.in\" \"\$ENV{DESTDIR}\${unit}\" @ONLY)
  message(STATUS \"Installing: \$ENV{DESTDIR}\${unit}\")
  file(INSTALL \"${PROJECT_SOURCE_DIR}/data/systemd/fgen-scpi.default\"
       DESTINATION \"\${sysconfdir}/default\" RENAME fgen-scpi)")
