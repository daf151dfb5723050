#!/usr/bin/env bash
# Builds the fuzz targets (fuzz/: clang and libFuzzer, with AddressSanitizer
# and UndefinedBehaviorSanitizer) and runs each for the given number of
# seconds (default 60) on a copy of its seed corpus in build-fuzz/, so the
# committed corpus never grows. Prints per target what it covered; fails when
# a target finds a crash, and names the input that reproduces it.
#   scripts/fuzz.sh [seconds] [target...]
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${1:-60}
shift || true
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=(spin_edit_text readout command_reader knob scpi_instrument scpi_line vxi11 web_text rfc2217_reader)

scripts/install-deps.sh
cmake -S fuzz -B build-fuzz -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build-fuzz -j"$(nproc)" --target "${targets[@]/%/_fuzzer}"

failed=()
rows=()
for t in "${targets[@]}"; do
  corpus="build-fuzz/corpus/$t"
  artifacts="build-fuzz/artifacts/$t"
  log="build-fuzz/$t.log"
  rm -rf "$corpus" "$artifacts"
  mkdir -p "$corpus" "$artifacts"
  cp fuzz/corpus/"$t"/* "$corpus"/
  options=(-max_total_time="$seconds" -timeout=25 -print_final_stats=1 -artifact_prefix="$artifacts/")
  [ -f "fuzz/$t.dict" ] && options+=(-dict="fuzz/$t.dict")
  echo "== $t: ${seconds}s"
  rc=0
  "build-fuzz/${t}_fuzzer" "${options[@]}" "$corpus" >"$log" 2>&1 || rc=$?

  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n 1)
  stats=$(grep -E '^#[0-9]+' "$log" | grep 'cov:' | tail -n 1 || true)
  cov=$(sed -n 's/.* cov: \([0-9]*\).*/\1/p' <<<"$stats")
  ft=$(sed -n 's/.* ft: \([0-9]*\).*/\1/p' <<<"$stats")
  files=$(find "$corpus" -type f | wc -l)
  rows+=("$(printf '%-16s %12s %8s %8s %8s' "$t" "${runs:-?}" "${cov:-?}" "${ft:-?}" "$files")")
  if [ "$rc" -ne 0 ]; then
    failed+=("$t")
    echo "!! $t failed (exit $rc); its report:" >&2
    grep -v -E '^#[0-9]+|^INFO:|^Dictionary:' "$log" | tail -n 40 >&2
    echo "!! reproduce with: build-fuzz/${t}_fuzzer $(ls -t "$artifacts"/* 2>/dev/null | head -n 1)" >&2
  fi
done

echo
printf '%-16s %12s %8s %8s %8s\n' target executions cov ft corpus
printf '%s\n' "${rows[@]}"
if [ ${#failed[@]} -gt 0 ]; then
  echo "Fuzz targets that failed: ${failed[*]}" >&2
  exit 1
fi
