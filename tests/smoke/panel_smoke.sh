#!/usr/bin/env bash
# The whole program on a virtual X display: it starts, maps its window with
# the expected title and size, keeps running until it is told to stop.
set -euo pipefail
panel=$1

xvfb-run -a -s "-screen 0 1024x768x24" bash -c '
  "$1" & pid=$!
  found=""
  for _ in $(seq 100); do
    if ! kill -0 "$pid" 2>/dev/null; then echo "the panel exited early"; exit 1; fi
    found=$(xwininfo -root -tree 2>/dev/null | grep "\"FGen Panel" || true)
    [ -n "$found" ] && break
    sleep 0.1
  done
  if [ -z "$found" ]; then echo "no panel window appeared"; kill "$pid"; exit 1; fi
  echo "window: $found"
  # The client area is 372 x 255, centred on the 1024 x 768 screen.
  echo "$found" | grep -q "372x255+326+256" || { echo "unexpected window size or place"; kill "$pid"; exit 1; }
  kill -0 "$pid" || { echo "the panel died"; exit 1; }
  kill "$pid"; wait "$pid" 2>/dev/null || true
  echo "smoke test passed"
' _ "$panel"
