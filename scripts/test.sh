#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test: once in a normal
# build (with the benchmarks compiled, the full presets), once under
# AddressSanitizer and UndefinedBehaviorSanitizer (the asan presets); then
# each fuzz target for a few seconds. The everyday loop is the quick workflow:
# cmake --workflow --preset quick
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh
jobs=$(nproc)

cmake --preset full >/dev/null
cmake --build --preset full -j"$jobs"
cmake --preset asan >/dev/null
cmake --build --preset asan -j"$jobs"

export QT_QPA_PLATFORM=offscreen
# Qt wants a private runtime folder; a CI machine may have none.
if [ -z "${XDG_RUNTIME_DIR:-}" ]; then
  export XDG_RUNTIME_DIR="/tmp/fgen-runtime-$(id -u)"
  mkdir -p "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
fi
echo "== tests under AddressSanitizer and UndefinedBehaviorSanitizer"
ctest --preset asan -j"$jobs"
echo "== tests"
ctest --preset full -j"$jobs"
echo "== fuzz targets, a few seconds each"
scripts/fuzz.sh 5
echo "== the Windows build, its tests under Wine"
scripts/test-windows.sh
