# Sourced by the Wine end-to-end scripts: starts Xvfb on a display of its own
# and exports DISPLAY; sets $xvfb to the server's process (the caller's
# cleanup stops it) and writes its log to $dir/xvfb.log. The number is away
# from the low ones that other tools on a shared machine assume free (a
# server of ours on :0 lost its clients there); a number another server holds
# already is passed over.
xvfb=""
for _ in $(seq 20); do
  display=$((200 + RANDOM % 700))
  Xvfb ":$display" -screen 0 1024x768x24 -nolisten tcp 2>"$dir/xvfb.log" &
  xvfb=$!
  for _ in $(seq 100); do
    kill -0 "$xvfb" 2>/dev/null || break
    DISPLAY=":$display" xdpyinfo >/dev/null 2>&1 && break
    sleep 0.05
  done
  if kill -0 "$xvfb" 2>/dev/null && DISPLAY=":$display" xdpyinfo >/dev/null 2>&1; then break; fi
  kill "$xvfb" 2>/dev/null || true
  wait "$xvfb" 2>/dev/null || true
  xvfb=""
done
[ -n "$xvfb" ] || { echo "Xvfb did not start"; cat "$dir/xvfb.log"; exit 1; }
export DISPLAY=":$display"
