#!/usr/bin/env bash
# One host of a test LAN (tests/support/lan.sh) with an mDNS responder of its
# own: a system D-Bus and Avahi's daemon that live in a private /run of this
# host, and multicast only on the host's cables.
#
#   tests/support/mdns_host.sh [--interfaces IF[,IF...]] HOST-NAME COMMAND [ARG...]
#
# Run inside a private network namespace (ip netns exec NS ...): it refuses to
# run in the machine's own. It takes a mount namespace of its own with a tmpfs
# over /run (/var/run is a link to it), starts dbus-daemon there with a small
# system bus configuration (Avahi's own policy included) listening on
# /run/dbus/system_bus_socket, and avahi-daemon, which publishes HOST-NAME.local
# on the interfaces given (lan0 unless told), over IPv4 and IPv6. Once the
# daemon runs, COMMAND runs there, with
#   FGEN_MDNS_HOST_PID  a process of this host: other programs join it with
#                       `nsenter -t "$FGEN_MDNS_HOST_PID" -m -n PROGRAM...`
#                       (they then see this host's D-Bus and Avahi)
#   FGEN_MDNS_HOST      this script, for the two commands below
#   DBUS_SYSTEM_BUS_ADDRESS  this host's bus (a program that joins through
#                       nsenter sets it itself: lan.sh points it nowhere)
# When COMMAND ends, the daemons are stopped and nothing of them is left.
#
# Inside a host (through nsenter), its daemon stopped and started again:
#   tests/support/mdns_host.sh --stop-avahi
#   tests/support/mdns_host.sh --start-avahi
# Its log is /run/fgen-mdns/avahi.log.
set -euo pipefail
# The bus of the host it runs in (the one it makes, or joins with nsenter).
export DBUS_SYSTEM_BUS_ADDRESS=unix:path=/run/dbus/system_bus_socket
here=/run/fgen-mdns

# Avahi's daemon, in the background, until it answers on the bus with its host
# name established.
start_avahi() {
  avahi-daemon --no-drop-root --no-chroot --no-rlimits --no-proc-title -f "$here/avahi-daemon.conf" \
    >>"$here/avahi.log" 2>&1 </dev/null &
  local pid=$! state=""
  for _ in $(seq 200); do
    state=$(dbus-send --system --print-reply=literal --dest=org.freedesktop.Avahi / \
      org.freedesktop.Avahi.Server.GetState 2>/dev/null || true)
    [[ $state != *"int32 2"* ]] || return 0 # AVAHI_SERVER_RUNNING
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.05
  done
  echo "mdns_host.sh: avahi-daemon did not start:" >&2
  cat "$here/avahi.log" >&2
  return 1
}

# Stops whichever daemon runs in this /run (its pid file says which), and
# waits until it has gone: it has sent its goodbyes by then.
stop_avahi() {
  local pid
  pid=$(cat /run/avahi-daemon/pid 2>/dev/null) || return 0
  kill "$pid" 2>/dev/null || return 0
  for _ in $(seq 200); do
    kill -0 "$pid" 2>/dev/null || return 0
    sleep 0.05
  done
  kill -KILL "$pid" 2>/dev/null || true
}

case ${1:-} in
  --start-avahi) start_avahi; exit ;;
  --stop-avahi) stop_avahi; exit ;;
esac

if [ "$(id -u)" -ne 0 ]; then
  echo "mdns_host.sh: a host of its own needs root" >&2
  exit 77
fi
if [ "$(readlink /proc/self/ns/net)" = "$(readlink /proc/1/ns/net)" ]; then
  echo "mdns_host.sh: refusing to run avahi-daemon in the machine's own network namespace" >&2
  exit 1
fi
for program in dbus-daemon dbus-send avahi-daemon nsenter; do
  if ! command -v "$program" >/dev/null; then
    echo "mdns_host.sh: $program is not installed (scripts/install-deps.sh lab)" >&2
    exit 77
  fi
done

interfaces=lan0
if [ "${1:-}" = --interfaces ]; then
  interfaces=$2
  shift 2
fi
[ $# -ge 2 ] || { echo "usage: mdns_host.sh [--interfaces IF,...] HOST-NAME COMMAND [ARG...]" >&2; exit 2; }
host_name=$1
shift

# A mount namespace of this host's own, its mounts kept from the machine's.
if [ "${FGEN_MDNS_PRIVATE_RUN:-}" != "$$" ]; then
  exec unshare --mount --propagation private env FGEN_MDNS_PRIVATE_RUN=$$ \
    "$0" --interfaces "$interfaces" "$host_name" "$@"
fi
unset FGEN_MDNS_PRIVATE_RUN
mount -t tmpfs -o mode=755 tmpfs /run
mkdir -p "$here" /run/dbus /run/avahi-daemon
mkdir -p -m 1777 /run/lock

cat >"$here/system-bus.conf" <<'EOF'
<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>system</type>
  <listen>unix:path=/run/dbus/system_bus_socket</listen>
  <pidfile>/run/dbus/pid</pidfile>
  <auth>EXTERNAL</auth>
  <!-- As the machine's system bus: names owned and methods called only where
       a service's policy allows; nothing started on demand. -->
  <policy context="default">
    <allow user="*"/>
    <deny own="*"/>
    <deny send_type="method_call"/>
    <allow send_type="signal"/>
    <allow send_requested_reply="true" send_type="method_return"/>
    <allow send_requested_reply="true" send_type="error"/>
    <allow receive_type="method_call"/>
    <allow receive_type="method_return"/>
    <allow receive_type="error"/>
    <allow receive_type="signal"/>
    <allow send_destination="org.freedesktop.DBus" send_interface="org.freedesktop.DBus"/>
    <allow send_destination="org.freedesktop.DBus" send_interface="org.freedesktop.DBus.Introspectable"/>
  </policy>
  <include>/usr/share/dbus-1/system.d/avahi-dbus.conf</include>
</busconfig>
EOF

cat >"$here/avahi-daemon.conf" <<EOF
[server]
host-name=$host_name
domain-name=local
use-ipv4=yes
use-ipv6=yes
allow-interfaces=$interfaces
enable-dbus=yes
ratelimit-interval-usec=1000000
ratelimit-burst=1000

[wide-area]
enable-wide-area=no

[publish]
publish-addresses=yes
publish-hinfo=no
# Each address over its own protocol, so that a service announced over IPv4
# resolves to an IPv4 address.
publish-aaaa-on-ipv4=no
publish-a-on-ipv6=no
publish-workstation=no
publish-domain=no

[reflector]
enable-reflector=no
EOF

cleanup() {
  stop_avahi
  if bus=$(cat /run/dbus/pid 2>/dev/null); then
    kill "$bus" 2>/dev/null || true
    for _ in $(seq 100); do
      kill -0 "$bus" 2>/dev/null || break
      sleep 0.05
    done
  fi
}
trap cleanup EXIT

dbus-daemon --config-file="$here/system-bus.conf" --fork --nosyslog
start_avahi

export FGEN_MDNS_HOST_PID=$$ FGEN_MDNS_HOST=$0
# Not exec: the trap stops the daemons afterwards.
rc=0
"$@" || rc=$?
exit "$rc"
