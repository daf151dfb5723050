#!/usr/bin/env bash
# The Windows installer under Wine, in a private prefix of its own whose only
# COM port is a pseudo-terminal of fgen-sim, on a virtual display of its own.
# installer_test.py does the steps and the checks; this makes the display and
# the prefix, and takes both down again.
#
#   tests/win32/installer/run.sh SETUP.EXE BUILD-WIN LINUX-BUILD PROBE.EXE
#
# SETUP.EXE the installer (scripts/build-windows.sh); BUILD-WIN the tree it
# was made from (its programs and icon make the newer installer the test
# installs over it); LINUX-BUILD holds fgen-sim; PROBE.EXE reads the panel's
# window (tests/win32/e2e/).
set -euo pipefail
[ $# -eq 4 ] || { echo "usage: $0 SETUP.EXE BUILD-WIN LINUX-BUILD PROBE.EXE" >&2; exit 2; }
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../../.." && pwd)
setup=$(realpath "$1")
win=$(cd "$2" && pwd)
linux=$(cd "$3" && pwd)
probe=$(realpath "$4")
for f in "$setup" "$win/win32/fgen-panel.exe" "$linux/tools/fgen-sim" "$probe"; do
  [ -e "$f" ] || { echo "run.sh: $f is not built" >&2; exit 1; }
done
for tool in Xvfb xdpyinfo xdotool wine makensis python3; do
  command -v "$tool" >/dev/null || { echo "run.sh: $tool is not installed" >&2; exit 1; }
done

dir=$(mktemp -d /tmp/fgen-installer.XXXXXX)
export WINEPREFIX="$dir/prefix"
# No menu entries or file associations of the prefix reach the desktop of
# this machine's user.
export WINEDLLOVERRIDES="mscoree,mshtml,winemenubuilder.exe="
xvfb=""
cleanup() {
  if [ -d "$WINEPREFIX" ]; then "$root/scripts/wine-prefix.sh" stop "$WINEPREFIX" >/dev/null 2>&1 || true; fi
  [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null || true
  wait 2>/dev/null || true
  rm -rf "$dir"
}
trap cleanup EXIT

. "$here/../xvfb-display.sh"

"$root/scripts/wine-prefix.sh" create "$WINEPREFIX"
python3 -B "$here/installer_test.py" "$root" "$setup" "$win" "$linux" "$probe" "$dir"
