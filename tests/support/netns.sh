#!/usr/bin/env bash
# Runs a command in a private network namespace with only the loopback up, so
# that what a test serves (port 111, a discovery broadcast, a web server)
# stays inside it and meets nothing of the machine's.
#
#   tests/support/netns.sh [--private-run] COMMAND [ARG...]
#
# --private-run gives it a mount namespace too, with an empty /run of its
# own, so that a daemon started inside (rpcbind, whose socket lives there)
# meets nothing of the machine's either.
#
# As root it uses `unshare -n`; as another user `unshare -rn` (a user
# namespace maps that user to root inside, which is what binding port 111
# needs). Exits with 77 (a skip for CTest, see SKIP_RETURN_CODE) where the
# machine allows neither.
set -euo pipefail
if [ "${FGEN_IN_NETNS:-}" = 1 ]; then
  ip link set lo up
  if [ "${1:-}" = --private-run ]; then
    shift
    mount -t tmpfs -o mode=755 tmpfs /run
  fi
  # Not exec: whatever the command leaves running in the namespace (a server
  # a failed test never stopped) is ended with it, so that nothing outlives
  # the test holding a port or a pseudo-terminal a later test gets.
  rc=0
  "$@" || rc=$?
  ours=$(readlink /proc/self/ns/net)
  for p in /proc/[0-9]*; do
    pid=${p#/proc/}
    if [ "$pid" != $$ ] && [ "$(readlink "$p/ns/net" 2>/dev/null)" = "$ours" ]; then kill -9 "$pid" 2>/dev/null || true; fi
  done
  exit "$rc"
fi
export FGEN_IN_NETNS=1
# Nothing in it reaches the machine's system bus, whose Avahi would announce
# what listens here on the machine's real network.
export DBUS_SYSTEM_BUS_ADDRESS=unix:path=/nonexistent/fgen-netns-no-system-bus
if [ "$(id -u)" -eq 0 ]; then
  flags=(-n)
else
  flags=(-r -n)
fi
[ "${1:-}" != --private-run ] || flags+=(-m)
if ! unshare "${flags[@]}" true 2>/dev/null; then
  echo "netns.sh: this machine allows no private network namespace (unshare ${flags[*]})" >&2
  exit 77
fi
exec unshare "${flags[@]}" "$0" "$@"
