#!/usr/bin/env bash
# VXI-11 against the raw socket through pyvisa-py, and discovery, in a private
# network namespace with only the loopback (port 111 stays inside it).
#   bench/scpi/vxi11.sh [BUILD_DIR] [SAMPLES] [DISCOVERIES]
set -euo pipefail
cd "$(dirname "$0")/../.."
build=${1:-build}
exec tests/support/netns.sh /usr/bin/python3 bench/scpi/vxi11_vs_socket.py "$build/tools/fgen-sim" \
  "$build/tools/fgen-scpi" "${2:-2000}" "${3:-10}"
