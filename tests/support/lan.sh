#!/usr/bin/env bash
# A small LAN for the tests of what crosses a network: two hosts, each a
# private network namespace of its own, joined by a veth pair whose two ends
# are inside them, with addresses of their own. Nothing is added to the
# machine's own namespace, and no traffic leaves the two.
#
#   tests/support/lan.sh COMMAND [ARG...]
#
# COMMAND runs on the client host, with
#   FGEN_LAN_SERVER_NS    the instrument host: run there with
#                         `ip netns exec "$FGEN_LAN_SERVER_NS" PROGRAM...`
#   FGEN_LAN_CLIENT_NS    the client host (where COMMAND runs)
#   FGEN_LAN_SERVER_ADDR  the instrument host's address (IPv4), and
#   FGEN_LAN_SERVER_ADDR6 its IPv6 address
#   FGEN_LAN_CLIENT_ADDR  the client's address, FGEN_LAN_CLIENT_ADDR6
#   FGEN_LAN_CLIENT_LINK  the client's end of the cable, and
#   FGEN_LAN_SERVER_LINK  the instrument's (`ip -n NS link set LINK down`:
#                         the cable pulled)
# Both hosts have their loopback up. Needs root (ip netns); exits with 77 (a
# skip for CTest) otherwise. The namespaces are removed when COMMAND ends.
set -euo pipefail
if [ "$(id -u)" -ne 0 ] || ! command -v ip >/dev/null; then
  echo "lan.sh: a LAN of namespaces needs root and iproute2" >&2
  exit 77
fi
server=fgen-lan-$$-instrument
client=fgen-lan-$$-client
cleanup() {
  # Whatever a test left running on either host (a server it never stopped)
  # is ended with it, so that nothing outlives the test holding a port or a
  # pseudo-terminal a later test gets.
  for ns in "$server" "$client"; do
    ip netns pids "$ns" 2>/dev/null | xargs -r kill -9 2>/dev/null || true
    ip netns delete "$ns" 2>/dev/null || true
  done
}
trap cleanup EXIT
if ! ip netns add "$server" 2>/dev/null || ! ip netns add "$client" 2>/dev/null; then
  echo "lan.sh: this machine allows no network namespaces (ip netns add)" >&2
  exit 77
fi
# The pair is made inside the client's namespace, its peer put straight into
# the instrument's: neither end is ever in the machine's namespace.
ip -n "$client" link add lan0 type veth peer name lan0 netns "$server"
ip -n "$server" addr add 10.77.0.1/24 brd + dev lan0
ip -n "$client" addr add 10.77.0.2/24 brd + dev lan0
ip -n "$server" addr add fd00:77::1/64 dev lan0 nodad
ip -n "$client" addr add fd00:77::2/64 dev lan0 nodad
for ns in "$server" "$client"; do
  ip -n "$ns" link set lo up
  ip -n "$ns" link set lan0 up
done
export FGEN_LAN_SERVER_NS=$server FGEN_LAN_CLIENT_NS=$client
export FGEN_LAN_SERVER_ADDR=10.77.0.1 FGEN_LAN_CLIENT_ADDR=10.77.0.2
export FGEN_LAN_SERVER_ADDR6=fd00:77::1 FGEN_LAN_CLIENT_ADDR6=fd00:77::2
export FGEN_LAN_SERVER_LINK=lan0 FGEN_LAN_CLIENT_LINK=lan0
# Nothing on these hosts reaches the machine's own system bus, whose Avahi
# would announce a program listening here on the machine's real network: a
# host that needs a bus has its own (tests/support/mdns_host.sh).
export DBUS_SYSTEM_BUS_ADDRESS=unix:path=/nonexistent/fgen-lan-no-system-bus
# Not exec: the trap removes the namespaces afterwards.
rc=0
ip netns exec "$client" "$@" || rc=$?
exit "$rc"
