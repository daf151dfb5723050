#!/usr/bin/env bash
# Makes the Windows installer (NSIS, data/windows/fgen-panel.nsi) from a
# folder with the programs and the texts, as scripts/build-windows.sh stages
# them for the zip:
#
#   scripts/windows-installer.sh STAGE ARCH VERSION ICON OUTFILE
#
# ARCH is x86_64 or i686 (each gets an installer of its own kind, so that a
# 64-bit installer is no 32-bit program).
set -euo pipefail
[ $# -eq 5 ] || { echo "usage: $0 STAGE x86_64|i686 VERSION ICON OUTFILE" >&2; exit 2; }
here=$(cd "$(dirname "$0")" && pwd)
stage=$(realpath "$1")
arch=$2
version=$3
icon=$(realpath "$4")
out=$(realpath -m "$5")
# makensis reads and writes the paths as given, and prints only the warnings
# and errors with -V2.
makensis -V2 -WX -NOCD \
  "-DVERSION=$version" "-DARCH=$arch" "-DSTAGE=$stage" "-DICON=$icon" "-DOUTFILE=$out" \
  "$here/../data/windows/fgen-panel.nsi"
[ -s "$out" ] || { echo "windows-installer.sh: makensis wrote no $out" >&2; exit 1; }
