#!/usr/bin/python3
"""fgen-scpi's two ways in, as a lab script sees them through pyvisa-py:
round trips of `*IDN?` (no line) and `FREQ <n>;*OPC?` (answered once the
command has left the serial port) over VXI-11 (TCPIP::127.0.0.1::INSTR)
against the raw socket (TCPIP::127.0.0.1::PORT::SOCKET), taking turns,
p50 and p99 each; then whether `lxi discover` finds the bridge with its
first broadcast, over several runs. Run it in a private network namespace
(bench/scpi/vxi11.sh does), where the bridge answers as the portmapper.

    vxi11_vs_socket.py FGEN_SIM FGEN_SCPI [SAMPLES] [DISCOVERIES]
"""
import os
import statistics
import subprocess
import sys
import time

import pyvisa

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "../../tests/support"))
import fgen_web  # noqa: E402


def percentile(values, p):
    ordered = sorted(values)
    return ordered[min(len(ordered) - 1, int(round(p / 100 * (len(ordered) - 1))))]


def main():
    fgen_sim, fgen_scpi = sys.argv[1:3]
    samples = int(sys.argv[3]) if len(sys.argv) > 3 else 2000
    discoveries = int(sys.argv[4]) if len(sys.argv) > 4 else 10
    sim = fgen_web.Sim(fgen_sim)
    bridge = fgen_web.LabBridge(fgen_scpi, sim)
    try:
        if bridge.instr != "TCPIP::127.0.0.1::INSTR":
            sys.exit(f"the bridge is not found through a portmapper: {bridge.first_line}")
        rm = pyvisa.ResourceManager("@py")
        ways = {
            "VXI-11": rm.open_resource(bridge.instr, read_termination="\n", write_termination="\n"),
            "socket": rm.open_resource(f"TCPIP::127.0.0.1::{bridge.port}::SOCKET", read_termination="\n",
                                       write_termination="\n"),
        }
        queries = {"*IDN?": lambda k: "*IDN?", "FREQ n;*OPC?": lambda k: f"FREQ {1000 + k % 500};*OPC?"}
        times = {(q, w): [] for q in queries for w in ways}
        for q, make in queries.items():
            for k in range(100):  # warm-up, not counted
                for inst in ways.values():
                    inst.query(make(k))
            for k in range(samples):
                for w, inst in ways.items():
                    start = time.perf_counter_ns()
                    inst.query(make(k))
                    times[(q, w)].append((time.perf_counter_ns() - start) / 1000)
        print(f"pyvisa-py round trips, {samples} each, taking turns (microseconds)")
        print("| query | way | p50 | p99 | p50 ratio VXI-11/socket | p99 ratio |")
        print("|---|---|---|---|---|---|")
        for q in queries:
            v, s = times[(q, "VXI-11")], times[(q, "socket")]
            for w in ways:
                t = times[(q, w)]
                ratio = ""
                if w == "VXI-11":
                    ratio = (f"{statistics.median(v) / statistics.median(s):.2f} | "
                             f"{percentile(v, 99) / percentile(s, 99):.2f}")
                else:
                    ratio = " | "
                print(f"| `{q}` | {w} | {statistics.median(t):.0f} | {percentile(t, 99):.0f} | {ratio} |")
        for inst in ways.values():
            inst.close()
        rm.close()

        found = 0
        took = []
        for _ in range(discoveries):
            start = time.perf_counter()
            out = subprocess.run(["lxi", "discover", "--timeout", "1"], capture_output=True, text=True).stdout
            took.append(time.perf_counter() - start)
            found += "fgen-panel,fgen-scpi" in out
        print(f"\nlxi discover (one broadcast per interface, 1 s timeout): found {found} of {discoveries} runs, "
              f"median run {statistics.median(took):.2f} s")
    finally:
        bridge.stop()
        sim.stop()


if __name__ == "__main__":
    main()
