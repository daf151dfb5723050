#!/usr/bin/env bash
# Wake-ups of the panel while it sits connected to a pseudo-terminal and
# nobody touches it.
#
#   bench/idle/idle.sh BUILD_DIR [SECONDS]
#
# For each state (active window; active window with the toolkit's caret
# blink off, to tell the caret's timer from anything else; window in the
# background) it starts
# fgen-bench-idle-panel, waits a second for it to settle, then for SECONDS
# (default 5):
#   1. counts the context switches of all its threads (voluntary and not,
#      from /proc/PID/task/*/status), with nothing attached to it;
#   2. counts its system calls with strace -c -f attached for as long.
# A program that waits in poll() with no timer has 0 of both.
# Prints one line "result idle STATE CTXT SYSCALLS FOCUS" per state.
set -euo pipefail
build=$1
seconds=${2:-5}
driver="$build/bench/fgen-bench-idle-panel"

ctxt() {
  cat /proc/"$1"/task/*/status 2>/dev/null | awk '/ctxt_switches/ {s += $2} END {print s + 0}'
}

measure() {
  local state=$1; shift
  local out pid focus
  out=$(mktemp)
  "$driver" "$@" >"$out" 2>/dev/null &
  local child=$!
  for _ in $(seq 100); do grep -q '^ready' "$out" && break; sleep 0.1; done
  if ! grep -q '^ready' "$out"; then echo "idle: the panel did not connect" >&2; kill "$child"; exit 1; fi
  read -r _ pid focus <"$out"
  sleep 1
  local before after
  before=$(ctxt "$pid")
  sleep "$seconds"
  after=$(ctxt "$pid")
  local trace syscalls
  trace=$(mktemp)
  timeout -s INT "$seconds" strace -c -f -p "$pid" -o "$trace" 2>/dev/null || true
  syscalls=$(awk '$NF == "total" {print $(NF-2)}' "$trace")
  echo "idle $state (focus: $focus): $((after - before)) context switches, ${syscalls:-0} system calls in ${seconds} s"
  if [ "${syscalls:-0}" != 0 ]; then sed -n '3,/^---/p' "$trace" | grep -v '^---' | awk '{print "    " $0}'; fi
  echo "result idle $state $((after - before)) ${syscalls:-0} $focus"
  kill "$child"; wait "$child" 2>/dev/null || true
  rm -f "$out" "$trace"
}

measure active
measure active-no-caret-blink --no-caret-blink
measure background --background
