#!/usr/bin/env bash
# The whole panel connected to fgen-sim on a virtual X display, then ended by a
# signal: SIGTERM, SIGINT and SIGHUP close the window and its port as the user
# would (the program ends by the signal, its lock files are gone); SIGKILL
# leaves lock files behind that are stale. Either way fgen-send connects to
# the same simulator next.
#   panel_signals.sh PANEL FGEN_SIM FGEN_SEND
set -euo pipefail
panel=$1 sim=$2 send=$3

. "$(dirname "$0")/xvfb.sh"

"$sim" >"$dir/sim.log" 2>&1 &
stop_pids+=("$!")
for _ in $(seq 50); do [ -s "$dir/sim.log" ] && break; sleep 0.1; done
port=$(head -n1 "$dir/sim.log")
[ -c "$port" ] || { echo "fgen-sim gave no port"; cat "$dir/sim.log"; exit 1; }
# The lock file in the form programs on Qt SerialPort give it (LCK..pts_3).
name=${port#/dev/}
lock=/var/lock/LCK..${name//\//_}

has_port_open() { ls -l "/proc/$1/fd" 2>/dev/null | grep -q " $port\$"; }

for signal in TERM INT HUP KILL; do
  QT_QPA_PLATFORM=xcb "$panel" --port "$port" 2>"$dir/panel.err" &
  pid=$!
  stop_pids+=("$pid")
  wid=""
  for _ in $(seq 100); do
    wid=$(xdotool search --name "^FGen Panel" 2>/dev/null | head -n1 || true)
    [ -n "$wid" ] && break
    sleep 0.1
  done
  [ -n "$wid" ] || { echo "no panel window"; cat "$dir/panel.err"; exit 1; }
  # Connect: the button at 8,8 (121 x 25) of the client area.
  for _ in $(seq 50); do
    xdotool mousemove --window "$wid" 60 20 click 1 2>/dev/null || true
    for _ in $(seq 10); do has_port_open "$pid" && break; sleep 0.05; done
    has_port_open "$pid" && break
  done
  has_port_open "$pid" || { echo "SIG$signal: the panel did not connect"; cat "$dir/panel.err"; exit 1; }
  if [ -w /var/lock ] && [ ! -e "$lock" ]; then echo "SIG$signal: connected without the lock file $lock"; exit 1; fi

  kill -s "$signal" "$pid"
  status=0
  wait "$pid" 2>/dev/null || status=$?
  expected=$((128 + $(kill -l "$signal")))
  [ "$status" -eq "$expected" ] || { echo "SIG$signal: status $status, not $expected"; cat "$dir/panel.err"; exit 1; }
  if [ "$signal" != KILL ] && [ -w /var/lock ] && [ -e "$lock" ]; then
    echo "SIG$signal: the lock file $lock was left behind"; exit 1
  fi
  # The next program gets the line (the simulator lets go of what a killed
  # panel left on it as soon as it sees the close).
  ok=""
  for _ in $(seq 50); do
    if "$send" "$port" 1234 >/dev/null 2>"$dir/send.err"; then ok=1; break; fi
    sleep 0.05
  done
  [ -n "$ok" ] || { echo "SIG$signal: fgen-send could not connect afterwards"; cat "$dir/send.err"; exit 1; }
  echo "SIG$signal: the panel ended by it, the port free again"
done
grep -q "1234 Hz" "$dir/sim.log" || { echo "fgen-sim saw no command"; cat "$dir/sim.log"; exit 1; }
if grep -q malformed "$dir/sim.log"; then echo "a command arrived broken"; cat "$dir/sim.log"; exit 1; fi
echo "signals test passed"
