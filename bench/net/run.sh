#!/usr/bin/env bash
# fgen-send on network ports against a local pseudo-terminal: the time from
# its start to the command's bytes on the line, for ser2net's RFC 2217 and raw
# accepters, sredird behind socat, and a pseudo-terminal of its own; and the
# negotiation each server sees on the wire, captured with tshark on the
# loopback. In a private network namespace (tests/support/netns.sh).
#
#   bench/net/run.sh [RUNS] [FGEN-SEND]    RUNS per port, default 41; FGEN-SEND default build/tools/fgen-send
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
exec "$root/tests/support/netns.sh" /usr/bin/python3 "$here/net_bench.py" "${1:-41}" \
  "${2:-$root/build/tools/fgen-send}"
