# The Debian packages: `cpack -G DEB` in the build folder, after a build.
# One package for each part of cmake/Install.cmake:
#   fgen-tools  the command-line programs and fgen-scpi's service, for a
#               headless board or lab machine: no graphical library
#   fgen-panel  the window, which recommends fgen-tools (fgen-sim to try it
#               without a generator, fgen-send for scripts) without needing it
# Their dependencies on libraries are found by dpkg-shlibdeps (dpkg-dev)
# from the programs of each; only what is loaded at run time without being
# linked is named here.
set(CPACK_PACKAGE_VENDOR "The fgen-panel developers")
set(CPACK_PACKAGE_CONTACT "The fgen-panel developers <fgen-panel@example.com>")
set(CPACK_PACKAGE_HOMEPAGE_URL ${PROJECT_HOMEPAGE_URL})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
# MIT: the licence file; the packages carry it in Debian's copyright format
# (cmake/Install.cmake).
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_STRIP_FILES ON)

set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL tools panel)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
# Both are built from one source, which the changelog is of.
set(CPACK_DEBIAN_PACKAGE_SOURCE ${PROJECT_NAME})
set(CPACK_DEBIAN_PACKAGE_SECTION electronics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The maintainer scripts and conffiles as files of mode 0755 and 0644.
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)

# Descriptions: the first line is the synopsis; the rest is the extended
# description, within 80 columns.
set(CPACK_DEBIAN_TOOLS_PACKAGE_NAME ${FGEN_TOOLS_PACKAGE})
set(CPACK_DEBIAN_TOOLS_DESCRIPTION
  "square-wave generator on a serial port: command-line tools and service
Command-line programs for a square-wave generator connected to a serial
port, which takes each frequency (1 Hz to 8 MHz) as decimal digits and a
carriage return at 9600 8N1. None needs a display.
.
 * fgen-scpi serves generators as an SCPI instrument over a raw TCP
   socket, VXI-11 (found by discovery) and HTTP, with a live panel in the
   browser, for lab scripts (PyVISA, lxi-tools) and the lab's machines.
   It comes with a hardened systemd service, set up in
   /etc/default/fgen-scpi.
 * fgen-send sends frequencies or sweeps from a terminal or a script.
 * fgen-sim is a virtual generator on a pseudo-terminal, for trying the
   programs without hardware.
.
The desktop front panel is in the package fgen-panel.")
# fgen-scpi's service: enabled, started and stopped by the maintainer
# scripts as debhelper would write them; its settings kept as a conffile.
set(CPACK_DEBIAN_TOOLS_PACKAGE_CONTROL_EXTRA
  ${PROJECT_SOURCE_DIR}/data/debian/fgen-tools/conffiles
  ${PROJECT_SOURCE_DIR}/data/debian/fgen-tools/postinst
  ${PROJECT_SOURCE_DIR}/data/debian/fgen-tools/prerm
  ${PROJECT_SOURCE_DIR}/data/debian/fgen-tools/postrm)
# The portmapper, where clients look for VXI-11 (fgen-scpi answers on port
# 111 itself where none runs), and lab clients to drive it with.
set(CPACK_DEBIAN_TOOLS_PACKAGE_SUGGESTS "rpcbind, lxi-tools, python3-pyvisa-py")

set(CPACK_DEBIAN_PANEL_PACKAGE_NAME ${FGEN_PANEL_PACKAGE})
set(CPACK_DEBIAN_PANEL_DESCRIPTION
  "front panel for a square-wave generator on a serial port
A desktop window that sets the output frequency of a square-wave generator
connected to a serial port: pick the port and connect, choose one of six
ranges, and set 1 Hz to 8 MHz with a rotary knob or a spin box. Each
frequency is sent as decimal digits and a carriage return at 9600 8N1.
.
The package fgen-tools, recommended, has a virtual generator for trying
the panel without hardware, a sender for scripts, and a bridge that serves
the generator as an SCPI network instrument.")
# The panel's face is Tahoma, which it loads from Wine's fonts (qt/Fonts.cpp);
# without them it falls back to the system's sans serif and is no longer the
# window it is drawn to be, so they are a dependency. Qt loads its Wayland
# platform plugin rather than linking it; without it the panel runs through
# XWayland, so it is only suggested (it brings Qt Quick along).
set(CPACK_DEBIAN_PANEL_PACKAGE_DEPENDS "fonts-wine")
set(CPACK_DEBIAN_PANEL_PACKAGE_RECOMMENDS "${FGEN_TOOLS_PACKAGE} (= ${PROJECT_VERSION})")
set(CPACK_DEBIAN_PANEL_PACKAGE_SUGGESTS "qt6-wayland")

include(CPack)
