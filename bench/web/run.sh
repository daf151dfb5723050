#!/usr/bin/env bash
# fgen-scpi's live panel timed in Debian's headless Chromium: click to bytes,
# a SCPI client's change to the page, the page's size (web_bench.py says how).
#
#   bench/web/run.sh [SAMPLES]     (default 200)
#
# Builds fgen-scpi in the Release tree build-perf/ and runs the benchmark in a
# network namespace of its own (tests/support/netns.sh).
set -euo pipefail
cd "$(dirname "$0")/../.."
scripts/install-deps.sh run test
cmake -S . -B build-perf -DCMAKE_BUILD_TYPE=Release -DFGEN_BUILD_BENCH=ON >/dev/null
cmake --build build-perf -j"$(nproc)" --target fgen-scpi >/dev/null
mkdir -p build-perf/bench-results
tests/support/netns.sh /usr/bin/python3 bench/web/web_bench.py "$PWD/build-perf/tools/fgen-scpi" "${1:-200}" \
  | tee build-perf/bench-results/web.md
