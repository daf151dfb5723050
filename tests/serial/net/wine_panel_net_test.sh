#!/usr/bin/env bash
# fgen-panel.exe under Wine on an rfc2217:// port: a URL typed into the port
# box, Connect, OK and a knob release, against ser2net's RFC 2217 accepter in
# front of a pseudo-terminal; and a refused port's message box. Everything
# (Xvfb, the prefix's wineserver, ser2net) runs in a network namespace of its
# own with only the loopback: Wine's sockets are its wineserver's.
#
#   tests/serial/net/wine_panel_net_test.sh BUILD-WIN64
set -euo pipefail
[ $# -eq 1 ] || { echo "usage: $0 BUILD-WIN64" >&2; exit 2; }
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../../.." && pwd)
win=$(cd "$1" && pwd)
if [ "${FGEN_IN_NETNS:-}" != 1 ]; then
  exec "$root/tests/support/netns.sh" "$0" "$@"
fi
for f in "$win/win32/fgen-panel.exe" "$win/tests/win32/e2e/fgen-e2e-probe.exe"; do
  [ -x "$f" ] || { echo "$0: $f is not built" >&2; exit 1; }
done
for tool in Xvfb xdpyinfo xdotool wine ser2net python3; do
  command -v "$tool" >/dev/null || { echo "$0: $tool is not installed" >&2; exit 1; }
done

dir=$(mktemp -d /tmp/fgen-wine-net-panel.XXXXXX)
export WINEPREFIX="$dir/prefix"
xvfb=""
cleanup() {
  if [ -d "$WINEPREFIX" ]; then "$root/scripts/wine-prefix.sh" stop "$WINEPREFIX" >/dev/null 2>&1 || true; fi
  [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null || true
  wait 2>/dev/null || true
  rm -rf "$dir"
}
trap cleanup EXIT
. "$root/tests/win32/xvfb-display.sh"
export XDG_RUNTIME_DIR="$dir/runtime"
mkdir -m700 "$XDG_RUNTIME_DIR"
"$root/scripts/wine-prefix.sh" create "$WINEPREFIX"
python3 -B "$here/wine_panel_net_test.py" "$root" "$win" "$dir"
