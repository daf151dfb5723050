# The Debian package: `cpack -G DEB` in the build folder, after a build.
# Its dependencies are found by dpkg-shlibdeps (dpkg-dev) from the shared
# libraries the programs use; only what is loaded at run time without being
# linked is named here.
set(CPACK_PACKAGE_NAME fgen-panel)
set(CPACK_PACKAGE_VENDOR "The fgen-panel developers")
set(CPACK_PACKAGE_CONTACT "The fgen-panel developers <fgen-panel@example.com>")
set(CPACK_PACKAGE_HOMEPAGE_URL ${PROJECT_HOMEPAGE_URL})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "front panel for a square-wave generator on a serial port")
set(CPACK_PACKAGE_DESCRIPTION
  "A desktop window that sets the output frequency of a square-wave generator connected to a serial
port: pick the port and connect, choose one of six ranges, and set 1 Hz to 8 MHz with a rotary
knob or a spin box. Each frequency is sent as decimal digits and a carriage return at 9600 8N1.
.
Also included: fgen-sim, a virtual generator on a pseudo-terminal for trying the panel without
hardware; fgen-send, which sends frequencies from a terminal or a script as the panel does; and
fgen-scpi, which serves the generator as an SCPI instrument over TCP for lab scripts.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
# MIT: the licence file; the package carries it in Debian's copyright format
# (cmake/Install.cmake).
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION electronics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The panel's face is Tahoma, which Wine's fonts provide: its captions are
# laid out for Tahoma's widths, and the sans serif that fontconfig gives in its
# place (DejaVu Sans) is wide enough to clip them. dpkg-shlibdeps adds the
# libraries to this. Qt loads its Wayland platform plugin rather than linking
# it; without it the panel runs through XWayland, so it is only suggested (it
# brings Qt Quick along).
set(CPACK_DEBIAN_PACKAGE_DEPENDS "fonts-wine")
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "qt6-wayland")

include(CPack)
