#!/usr/bin/env bash
# The performance table of fgen-panel, measured side by side with the minimal
# reference window in the same run.
#
#   bench/run.sh [RUNS]      (RUNS: start-ups per program and mode, default 21)
#
# Builds a Release tree in build-perf/, then measures start to first painted
# frame (offscreen), start to window mapped (Xvfb), peak resident memory,
# wake-ups while connected and idle, release-to-bytes latency on a
# pseudo-terminal, fgen-scpi's command-to-bytes latency, its clients' figures,
# a board of four generators' sweeps against one's, a soak of 100,000
# commands through the serial component to fgen-sim, and runs the Google
# Benchmark programs of bench/ briefly.
# Prints a Markdown table; the raw output of every step is kept in
# build-perf/bench-results/.
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${1:-21}
build=build-perf
results=$build/bench-results

scripts/install-deps.sh
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DFGEN_BUILD_BENCH=ON >/dev/null
targets=(fgen-panel fgen-send fgen-bench-reference fgen-bench-reference-first-frame fgen-bench-panel-first-frame
         fgen-bench-launch fgen-bench-release-latency fgen-bench-idle-panel fgen-bench-send-startup
         fgen-scpi fgen-bench-scpi-latency fgen-bench-scpi-clients fgen-bench-scpi-board-sweeps fgen-bench-soak)
# The Google Benchmark programs, whichever exist by now.
mapfile -t gbench < <(cmake --build "$build" --target help | sed -n 's/^\.\.\. \([A-Za-z0-9_]*_bench\)$/\1/p' | sort)
cmake --build "$build" -j"$(nproc)" --target "${targets[@]}" "${gbench[@]}" >/dev/null
mkdir -p "$results"
bin=$PWD/$build

echo "== start to first painted frame, offscreen ($runs runs each)" >&2
QT_QPA_PLATFORM=offscreen "$bin/bench/fgen-bench-launch" --mode frame --runs "$runs" --settle-ms 300 \
  panel="$bin/bench/fgen-bench-panel-first-frame" reference="$bin/bench/fgen-bench-reference-first-frame" \
  | tee "$results/frame.txt" >&2

echo "== start to window mapped, Xvfb ($runs runs each)" >&2
xvfb-run -a -s "-screen 0 1024x768x24" "$bin/bench/fgen-bench-launch" --mode map --runs "$runs" --settle-ms 300 \
  panel="$bin/fgen-panel" reference="$bin/bench/fgen-bench-reference" | tee "$results/map.txt" >&2

echo "== wake-ups while connected and idle" >&2
bench/idle/idle.sh "$build" 5 | tee "$results/idle.txt" >&2

echo "== fgen-send and stty + printf taking turns, start to bytes on a pseudo-terminal ($runs runs each)" >&2
"$bin/bench/fgen-bench-send-startup" --runs "$runs" fgen-send="$bin/tools/fgen-send" \
  stty-printf="$PWD/bench/send/stty_printf.sh" | tee "$results/send.txt" >&2

echo "== release to bytes" >&2
"$bin/bench/fgen-bench-release-latency" 2000 2>/dev/null | tee "$results/latency.txt" >&2

echo "== SCPI command to bytes (fgen-scpi)" >&2
"$bin/bench/fgen-bench-scpi-latency" 5000 2>/dev/null | tee "$results/scpi.txt" >&2
echo "== SCPI clients: write-then-query with Nagle on; queries during a stalled write" >&2
"$bin/bench/fgen-bench-scpi-clients" 2000 2>/dev/null | tee "$results/scpi-clients.txt" >&2
echo "== SCPI board: one generator's sweep against four sweeping at once, in turns (8 rounds of 200 steps of 10 ms)" >&2
"$bin/bench/fgen-bench-scpi-board-sweeps" 8 200 2>/dev/null | tee "$results/scpi-board.txt" >&2

echo "== VXI-11 against the raw socket through pyvisa-py; discovery (private network namespace)" >&2
bench/scpi/vxi11.sh "$bin" 2000 10 2>/dev/null | tee "$results/vxi11.txt" >&2 || true

echo "== soak: 100000 commands to fgen-sim" >&2
"$bin/bench/fgen-bench-soak" --commands 100000 | tee "$results/soak.txt" >&2 || true

: >"$results/gbench.csv"
for b in "${gbench[@]}"; do
  echo "== $b" >&2
  "$bin/bench/$b" --benchmark_min_time=0.05 --benchmark_repetitions=5 --benchmark_report_aggregates_only=true \
    --benchmark_format=csv 2>/dev/null | grep '_median"' | tee -a "$results/gbench.csv" >&2 || true
done

# The table.
awk -v runs="$runs" '
  function ratio(a, b) { return b > 0 ? a / b : 0 }
  function verdict(ok) { return ok ? "met" : "**missed**" }
  FILENAME ~ /frame.txt$/ && $1 == "result" { fw[$2] = $4; fc[$2] = $5; fr[$2] = $6 / 1000 * 1.024 }
  FILENAME ~ /map.txt$/ && $1 == "result" { mw[$2] = $4; mc[$2] = $5; mr[$2] = $6 / 1000 * 1.024 }
  FILENAME ~ /idle.txt$/ && $1 == "result" { ic[$3] = $4; is[$3] = $5; ifocus[$3] = $6 }
  FILENAME ~ /latency.txt$/ && $1 == "result" { p50 = $3; p99 = $4; pmax = $5 }
  FILENAME ~ /send.txt$/ && $1 == "result" { sb[$2] = $3; se[$2] = $4 }
  FILENAME ~ /scpi.txt$/ && $1 == "result" { s50 = $3; s99 = $4; smax = $5 }
  FILENAME ~ /scpi-clients.txt$/ && $1 == "result" { c50[$2] = $3; c99[$2] = $4; cmax[$2] = $5 }
  FILENAME ~ /scpi-board.txt$/ && $1 == "result" { b50[$2] = $3; b99[$2] = $4; bmax[$2] = $5 }
  FILENAME ~ /soak.txt$/ && $1 == "result" { sn = $3; sl = $4; sm = $5; so = $6; s1 = $7; se2 = $8; st = $9 }
  # Google Benchmark medians (real time), in microseconds.
  FILENAME ~ /gbench.csv$/ {
    split($0, f, ","); name = f[1]; gsub(/"/, "", name); sub(/_median$/, "", name)
    us = f[3] * (f[5] == "ns" ? 0.001 : f[5] == "ms" ? 1000 : f[5] == "s" ? 1000000 : 1)
    gname[++ng] = name; gus[name] = us
  }
  END {
    print "| figure | fgen-panel | reference | ratio | goal | |"
    print "|---|---|---|---|---|---|"
    r = ratio(fw["panel"], fw["reference"])
    printf "| start to first painted frame, offscreen, median of %d | %.1f ms | %.1f ms | %.2fx | <= 1.2x | %s |\n", runs, fw["panel"], fw["reference"], r, verdict(r <= 1.2)
    printf "| CPU time to first painted frame, median | %.1f ms | %.1f ms | %.2fx | (less disturbed by a busy machine) | |\n", fc["panel"], fc["reference"], ratio(fc["panel"], fc["reference"])
    r = ratio(mw["panel"], mw["reference"])
    printf "| start to window mapped, Xvfb, median of %d | %.1f ms | %.1f ms | %.2fx | <= 1.2x | %s |\n", runs, mw["panel"], mw["reference"], r, verdict(r <= 1.2)
    printf "| CPU time to window mapped, median | %.1f ms | %.1f ms | %.2fx | | |\n", mc["panel"], mc["reference"], ratio(mc["panel"], mc["reference"])
    r = ratio(mr["panel"], mr["reference"])
    printf "| peak resident memory (VmHWM), Xvfb, 0.3 s after mapping | %.1f MB | %.1f MB | %.2fx | <= 35 MB and <= 1.2x | %s |\n", mr["panel"], mr["reference"], r, verdict(mr["panel"] <= 35 && r <= 1.2)
    printf "| peak resident memory (VmHWM), offscreen | %.1f MB | %.1f MB | %.2fx | | |\n", fr["panel"], fr["reference"], ratio(fr["panel"], fr["reference"])
    printf "| idle 5 s, connected, window in the background | %d context switches, %d system calls | | | none that repeat | %s |\n", ic["background"], is["background"], verdict(ic["background"] == 0 && is["background"] == 0)
    printf "| idle 5 s, connected, active window (focus: %s) | %d context switches, %d system calls | | | none that repeat | %s |\n", ifocus["active"], ic["active"], is["active"], (ic["active"] == 0 && is["active"] == 0) ? "met" : "caret blink, see below"
    printf "| idle 5 s, connected, active window, caret blink off | %d context switches, %d system calls | | | none that repeat | %s |\n", ic["active-no-caret-blink"], is["active-no-caret-blink"], verdict(ic["active-no-caret-blink"] == 0 && is["active-no-caret-blink"] == 0)
    printf "| release to bytes on the pty master, 2000 releases | p50 %.0f us, p99 %.0f us, max %.0f us | | | p99 < 1 ms | %s |\n", p50, p99, pmax, verdict(p99 < 1000)
    r = ratio(sb["fgen-send"], sb["stty-printf"])
    printf "| fgen-send, start to bytes on a pseudo-terminal, median of %d | %.1f ms (to exit %.1f ms) | %.1f ms (stty + printf, to exit %.1f ms) | %.2fx | <= stty + printf | %s |\n", runs, sb["fgen-send"], se["fgen-send"], sb["stty-printf"], se["stty-printf"], r, verdict(r <= 1)
    printf "| fgen-scpi: FREQ on the socket to bytes on the pty master, 5000 commands | p50 %.0f us, p99 %.0f us, max %.0f us | | | p99 < 1 ms | %s |\n", s50, s99, smax, verdict(s99 < 1000)
    printf "| fgen-scpi: write-then-query, Nagle on at the client, 2000 pairs | p50 %.0f us, p99 %.0f us, max %.0f us | | | p50 < 1 ms | %s |\n", c50["scpi-write-query"], c99["scpi-write-query"], cmax["scpi-write-query"], verdict(c50["scpi-write-query"] < 1000)
    printf "| fgen-scpi: sweep step against its schedule, 200 steps of 10 ms | p50 %.0f us, p99 %.0f us, max %.0f us | | | | |\n", c50["scpi-sweep-deviation"], c99["scpi-sweep-deviation"], cmax["scpi-sweep-deviation"]
    r = ratio(b99["scpi-board-sweep-4"], b99["scpi-board-sweep-1"])
    printf "| fgen-scpi: sweep step lateness, four generators at once, 8 x 200 steps of 10 ms each | p50 %.0f us, p99 %.0f us, max %.0f us | one generator: p50 %.0f us, p99 %.0f us, max %.0f us | %.2fx (p99) | <= 1.2x | %s |\n", b50["scpi-board-sweep-4"], b99["scpi-board-sweep-4"], bmax["scpi-board-sweep-4"], b50["scpi-board-sweep-1"], b99["scpi-board-sweep-1"], bmax["scpi-board-sweep-1"], r, verdict(r > 0 && r <= 1.2)
    printf "| fgen-scpi: another client'"'"'s *IDN? while one write is stalled, 500 queries | p50 %.0f us, p99 %.0f us, max %.0f us | | | | |\n", c50["scpi-query-during-stall"], c99["scpi-query-during-stall"], cmax["scpi-query-during-stall"]
    printf "| soak: %d commands through the serial component to fgen-sim | %d lost, %d malformed, %d out of order; VmRSS %.1f MB after 1000, %+d kB at the end; %.1f s | | | nothing lost, memory within a few hundred kB | %s |\n", sn, sl, sm, so, s1 / 1024, se2 - s1, st, verdict(sn > 0 && sl == 0 && sm == 0 && so == 0 && se2 - s1 <= 512)
    # The goals of the knob and readout benchmarks, where their figures exist.
    for (i = 1; i <= ng; ++i) {
      n = gname[i]; goal = ""; ok = ""; ref = ""; rt = ""
      if (n == "BM_FrequencyReadout") { goal = "< 1 us"; ok = verdict(gus[n] < 1) }
      else if (n == "BM_KnobDragStep") { goal = "median <= 20 us"; ok = verdict(gus[n] <= 20) }
      else if (n == "BM_KnobPositionWrite" && ("BM_QDialSetValue" in gus)) {
        ref = sprintf("%.2f us (QDial::setValue)", gus["BM_QDialSetValue"]); rt = sprintf("%.2fx", ratio(gus[n], gus["BM_QDialSetValue"]))
        goal = "<= 0.2x QDial::setValue"; ok = verdict(ratio(gus[n], gus["BM_QDialSetValue"]) <= 0.2)
      } else if (n == "BM_QDialSetValue") continue
      printf "| %s (Google Benchmark, median of 5) | %.2f us | %s | %s | %s | %s |\n", n, gus[n], ref, rt, goal, ok
    }
    if (ng == 0) print "| one drag step, one readout, one pointer redraw | not built yet | | | | |"
  }' "$results/frame.txt" "$results/map.txt" "$results/idle.txt" "$results/latency.txt" "$results/send.txt" "$results/scpi.txt" "$results/scpi-clients.txt" "$results/scpi-board.txt" "$results/soak.txt" "$results/gbench.csv" \
  | tee "$results/table.md"
# VXI-11's figures come as a table of their own.
cat "$results/vxi11.txt" 2>/dev/null | tee -a "$results/table.md"
