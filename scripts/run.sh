#!/usr/bin/env bash
# Installs what is missing for building and running (scripts/install-deps.sh
# run: not what the tests need), builds and opens the panel, with a virtual
# generator (fgen-sim) beside it to connect to; the generator is stopped when
# the panel closes. With no display it opens the window on a virtual one,
# saves a screenshot and closes it.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh run
# A first tree leaves the tests out: they need the test group's packages,
# which this does not wait for (scripts/test.sh turns them on).
first=()
[ -f build/CMakeCache.txt ] || first=(-DBUILD_TESTING=OFF)
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo "${first[@]}" >/dev/null
cmake --build build -j"$(nproc)" --target fgen-panel fgen-sim

# The virtual generator: its first output line is its port, then one line per
# command it receives.
sim_log="$PWD/build/fgen-sim.log"
sim_link="$PWD/build/fgen-sim-port"
build/tools/fgen-sim --link "$sim_link" >"$sim_log" 2>&1 &
sim_pid=$!
stop_sim() {
  kill -TERM "$sim_pid" 2>/dev/null || true
  wait "$sim_pid" 2>/dev/null || true
}
trap stop_sim EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

sim_port=""
for _ in $(seq 50); do
  if [ "$(wc -l <"$sim_log")" -ge 1 ]; then
    sim_port=$(head -n 1 "$sim_log")
    break
  fi
  kill -0 "$sim_pid" 2>/dev/null || break
  sleep 0.1
done
# The panel opens with the generator's port in its port box.
panel_args=()
if [ -n "$sim_port" ]; then
  panel_args=(--port "$sim_port")
  echo "Virtual generator on $sim_port (link: $sim_link)."
  echo "The panel opens with that port in its port box: press Connect."
  echo "What it receives is logged to $sim_log (follow it with: tail -f $sim_log)"
else
  echo "The virtual generator did not start; see $sim_log. Opening the panel anyway." >&2
fi

if [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; then
  rc=0
  build/fgen-panel "${panel_args[@]}" || rc=$?
  exit "$rc"
fi

shot="$PWD/build/fgen-panel-screenshot.png"
echo "No display: opening the panel on a virtual display (xvfb-run) to take a screenshot."
xvfb-run -a -s "-screen 0 800x600x24" bash -c '
  shot=$1; shift
  build/fgen-panel "$@" & pid=$!
  for _ in $(seq 50); do
    xwininfo -root -tree 2>/dev/null | grep -q "FGen Panel" && break
    sleep 0.1
  done
  sleep 0.5
  import -window root "$shot"
  kill "$pid"; wait "$pid" 2>/dev/null || true
' _ "$shot" "${panel_args[@]}"
echo "Screenshot of the panel: $shot"
