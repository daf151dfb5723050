#!/usr/bin/env bash
# The whole program on a virtual X display: it starts, maps its centred
# 372 x 255 window with the expected title, and keeps running until stopped.
set -euo pipefail
panel=$1

. "$(dirname "$0")/xvfb.sh"

QT_QPA_PLATFORM=xcb "$panel" &
pid=$!
stop_pids+=("$pid")
found=""
for _ in $(seq 100); do
  kill -0 "$pid" 2>/dev/null || { echo "the panel exited early"; exit 1; }
  found=$(xwininfo -root -tree 2>/dev/null | grep "\"FGen Panel" || true)
  [ -n "$found" ] && break
  sleep 0.1
done
[ -n "$found" ] || { echo "no panel window appeared"; exit 1; }
echo "window: $found"
# The first frame the server shows may predate the window's placement:
# give it a moment to settle before judging the place.
for _ in $(seq 20); do
  echo "$found" | grep -q "372x255+326+256" && break
  sleep 0.1
  found=$(xwininfo -root -tree 2>/dev/null | grep "\"FGen Panel" || true)
done
echo "$found" | grep -q "372x255+326+256" || { echo "unexpected window size or place: $found"; exit 1; }
# The window carries the knob icon for the window manager (set just after
# the window is named).
wid=$(echo "$found" | awk '{print $1}')
icon=""
for _ in $(seq 20); do
  icon=$(xprop -id "$wid" _NET_WM_ICON 2>/dev/null | grep "Icon (16 x 16)" || true)
  [ -n "$icon" ] && break
  sleep 0.1
done
[ -n "$icon" ] || { echo "the window has no icon"; exit 1; }
kill -0 "$pid" || { echo "the panel died"; exit 1; }
echo "smoke test passed"
