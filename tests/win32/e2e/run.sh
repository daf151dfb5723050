#!/usr/bin/env bash
# fgen-panel.exe end to end: under Xvfb and Wine, in a private prefix whose
# only COM port is a pseudo-terminal of fgen-sim (COM7), driven by real input
# with xdotool. e2e.py does the driving and the checks; this makes the
# display and the prefix, and takes both down again.
#
#   tests/win32/e2e/run.sh BUILD-WIN64 LINUX-BUILD
#
# BUILD-WIN64 holds fgen-panel.exe and the probe; LINUX-BUILD fgen-sim and the
# Linux fgen-panel (whose start and picture are compared). Screenshots of both
# windows are left in $FGEN_E2E_KEEP when it names a folder.
set -euo pipefail
[ $# -eq 2 ] || { echo "usage: $0 BUILD-WIN64 LINUX-BUILD" >&2; exit 2; }
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../../.." && pwd)
win=$(cd "$1" && pwd)
linux=$(cd "$2" && pwd)

for f in "$win/win32/fgen-panel.exe" "$win/tests/win32/e2e/fgen-e2e-probe.exe" "$linux/tools/fgen-sim" \
         "$linux/fgen-panel"; do
  [ -x "$f" ] || { echo "run.sh: $f is not built" >&2; exit 1; }
done
for tool in Xvfb xdpyinfo xdotool import wine python3; do
  command -v "$tool" >/dev/null || { echo "run.sh: $tool is not installed" >&2; exit 1; }
done

dir=$(mktemp -d /tmp/fgen-e2e.XXXXXX)
export WINEPREFIX="$dir/prefix"
xvfb=""
cleanup() {
  # Only what this run started: the prefix's own server (and with it every
  # Wine process of the prefix), then the display.
  if [ -d "$WINEPREFIX" ]; then "$root/scripts/wine-run.sh" --tool wineserver -k 2>/dev/null || true; fi
  [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null || true
  wait 2>/dev/null || true
  if [ -n "${FGEN_E2E_KEEP:-}" ]; then
    mkdir -p "$FGEN_E2E_KEEP"
    cp "$dir"/*.ppm "$dir"/*.log "$FGEN_E2E_KEEP"/ 2>/dev/null || true
  fi
  rm -rf "$dir"
}
trap cleanup EXIT

. "$here/../xvfb-display.sh"
export XDG_RUNTIME_DIR="$dir/runtime"
mkdir -m700 "$XDG_RUNTIME_DIR"

# A prefix with no COM port; fgen-sim maps COM7 before Wine's server starts
# again, and wine-run.sh checks before every start that no port leads
# anywhere but to a pseudo-terminal.
"$root/scripts/wine-prefix.sh" create "$WINEPREFIX"
python3 -B "$here/e2e.py" "$root" "$win" "$linux" "$dir"
