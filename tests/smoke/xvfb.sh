# Sourced by the smoke tests: a virtual X display of their own in $DISPLAY,
# and a scratch folder $dir, both gone when the script exits (with whatever
# the script lists in $stop_pids stopped first). Xvfb picks a free display
# itself (-displayfd), so parallel runs do not race.
dir=$(mktemp -d)
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$dir/display" 2>"$dir/xvfb.log" &
xvfb=$!
stop_pids=()
cleanup() {
  for p in "${stop_pids[@]}"; do kill -9 "$p" 2>/dev/null || true; done
  kill "$xvfb" 2>/dev/null || true
  wait 2>/dev/null || true
  rm -rf "$dir"
}
trap cleanup EXIT
for _ in $(seq 100); do [ -s "$dir/display" ] && break; sleep 0.1; done
[ -s "$dir/display" ] || { echo "Xvfb did not start"; cat "$dir/xvfb.log"; exit 1; }
export DISPLAY=":$(head -n1 "$dir/display")"
# Taken only once a client gets through: on a loaded machine the number may
# come before the server answers.
for _ in $(seq 100); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done
xdpyinfo >/dev/null 2>&1 || { echo "Xvfb on $DISPLAY does not answer"; cat "$dir/xvfb.log"; exit 1; }
