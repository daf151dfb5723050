#!/usr/bin/env bash
# Installs what is missing, builds and opens the panel. With no display it
# opens the window on a virtual one, saves a screenshot and closes it.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j"$(nproc)" --target fgen-panel

if [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; then
  exec build/fgen-panel
fi

shot="$PWD/build/fgen-panel-screenshot.png"
echo "No display: opening the panel on a virtual display (xvfb-run) to take a screenshot."
xvfb-run -a -s "-screen 0 800x600x24" bash -c '
  build/fgen-panel & pid=$!
  for _ in $(seq 50); do
    xwininfo -root -tree 2>/dev/null | grep -q "FGen Panel" && break
    sleep 0.1
  done
  sleep 0.5
  import -window root "$1"
  kill "$pid"; wait "$pid" 2>/dev/null || true
' _ "$shot"
echo "Screenshot of the panel: $shot"
