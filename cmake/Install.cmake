# What `cmake --install` puts where, with the usual GNU directories, in two
# parts that are the two Debian packages (cmake/Package.cmake):
#   tools  fgen-sim, fgen-send and fgen-scpi, their manual pages, fgen-scpi's
#          service and its settings: nothing that needs a display
#   panel  fgen-panel, its desktop entry, the icon theme's files, the
#          AppStream metadata and its manual page
# Each part has its documentation folder, named like its package, with the
# licence and the changelog.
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

set(FGEN_TOOLS_PACKAGE fgen-tools)
set(FGEN_PANEL_PACKAGE fgen-panel)
set(FGEN_TOOLS_PROGRAMS fgen-sim fgen-send fgen-scpi)
set(FGEN_PANEL_PROGRAMS fgen-panel)
install(TARGETS ${FGEN_TOOLS_PROGRAMS} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT tools)
install(TARGETS ${FGEN_PANEL_PROGRAMS} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT panel)

set(FGEN_DESKTOP_FILE ${PROJECT_BINARY_DIR}/data/${FGEN_APP_ID}.desktop)
configure_file(${PROJECT_SOURCE_DIR}/data/fgen-panel.desktop.in ${FGEN_DESKTOP_FILE} @ONLY)
install(FILES ${FGEN_DESKTOP_FILE} DESTINATION ${CMAKE_INSTALL_DATADIR}/applications COMPONENT panel)

set(FGEN_METAINFO_FILE ${PROJECT_BINARY_DIR}/data/${FGEN_APP_ID}.metainfo.xml)
configure_file(${PROJECT_SOURCE_DIR}/data/fgen-panel.metainfo.xml.in ${FGEN_METAINFO_FILE} @ONLY)
install(FILES ${FGEN_METAINFO_FILE} DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo COMPONENT panel)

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

# The changelog, compressed as Debian wants it (gzip -9n: no name or time
# stamp inside, so the same text gives the same bytes) and named as Debian
# names a native package's (changelog.gz: the version has no Debian
# revision). Each package carries the licence and this changelog.
set(changelog ${PROJECT_BINARY_DIR}/data/changelog.gz)
add_custom_command(OUTPUT ${changelog}
  COMMAND gzip -9n -c ${PROJECT_SOURCE_DIR}/data/debian/changelog > ${changelog}
  DEPENDS ${PROJECT_SOURCE_DIR}/data/debian/changelog
  COMMENT "Compressing the changelog")
add_custom_target(fgen_changelog ALL DEPENDS ${changelog})
foreach(component tools panel)
  string(TOUPPER ${component} part)
  install(FILES ${FGEN_COPYRIGHT_FILE} ${changelog}
          DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/${FGEN_${part}_PACKAGE} COMPONENT ${component})
endforeach()
# How the headless package's service is set up, for those who install it.
install(FILES ${PROJECT_SOURCE_DIR}/data/debian/README.Debian
        DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/${FGEN_TOOLS_PACKAGE} COMPONENT tools)

foreach(icon ${FGEN_ICON_FILES})
  get_filename_component(folder ${icon} DIRECTORY)
  install(FILES ${FGEN_ICON_DIR}/${icon} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${folder}
          COMPONENT panel)
endforeach()

# Every page in data/man/ (section 1), with its version and date filled in,
# compressed as Debian wants them (gzip -9n), in the part of its program.
file(GLOB man_sources CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/data/man/*.1)
set(FGEN_MAN_PAGES)
set(man_archives)
foreach(source ${man_sources})
  get_filename_component(page ${source} NAME)
  get_filename_component(program ${source} NAME_WE)
  set(built ${PROJECT_BINARY_DIR}/man/${page})
  configure_file(${source} ${built} @ONLY)
  add_custom_command(OUTPUT ${built}.gz
    COMMAND gzip -9n -c ${built} > ${built}.gz
    DEPENDS ${built}
    COMMENT "Compressing the manual page ${page}")
  list(APPEND FGEN_MAN_PAGES ${built})
  list(APPEND man_archives ${built}.gz)
  if(program IN_LIST FGEN_PANEL_PROGRAMS)
    set(component panel)
  elseif(program IN_LIST FGEN_TOOLS_PROGRAMS)
    set(component tools)
  else()
    message(FATAL_ERROR "data/man/${page} is the page of no installed program")
  endif()
  install(FILES ${built}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT ${component})
endforeach()
add_custom_target(fgen_man_pages ALL DEPENDS ${man_archives})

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
       DESTINATION \"\${sysconfdir}/default\" RENAME fgen-scpi)"
  COMPONENT tools)
