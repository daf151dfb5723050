#!/usr/bin/python3
"""See run.sh. Prints the negotiation per server, then the medians and p90s of
start to bytes, the ports taking turns run by run."""
import os
import shutil
import statistics
import subprocess
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tests", "serial", "net"))
import netserial  # noqa: E402

RUNS, FGEN_SEND = int(sys.argv[1]), sys.argv[2]
NAMES = {255: "IAC", 254: "DONT", 253: "DO", 252: "WONT", 251: "WILL", 250: "SB", 240: "SE"}
OPTIONS = {0: "BINARY", 1: "ECHO", 3: "SGA", 44: "COM-PORT"}
COMMANDS = {1: "SET-BAUDRATE", 2: "SET-DATASIZE", 3: "SET-PARITY", 4: "SET-STOPSIZE", 5: "SET-CONTROL",
            106: "NOTIFY-LINESTATE", 107: "NOTIFY-MODEMSTATE"}


def telnet_words(data):
    """Telnet commands and data of one segment, in words."""
    out, i = [], 0
    while i < len(data):
        b = data[i]
        if b == 255 and i + 2 < len(data) and data[i + 1] in (251, 252, 253, 254):
            out.append("%s %s" % (NAMES[data[i + 1]], OPTIONS.get(data[i + 2], data[i + 2])))
            i += 3
        elif b == 255 and i + 1 < len(data) and data[i + 1] == 250:
            end = data.find(bytes([255, 240]), i)
            end = len(data) if end < 0 else end
            body = data[i + 2:end]
            if len(body) >= 2 and body[0] == 44:
                c = body[1]
                name = COMMANDS.get(c) or (COMMANDS.get(c - 100, "?") + "-reply" if c >= 100 else str(c))
                out.append("SB COM-PORT %s %s" % (name, body[2:].hex()))
            else:
                out.append("SB %s" % body.hex())
            i = end + 2
        elif b == 255:
            out.append("IAC %s" % data[i + 1:i + 2].hex())
            i += 2
        else:
            j = i
            while j < len(data) and data[j] != 255:
                j += 1
            out.append(repr(data[i:j]))
            i = j
    return out


def capture(port, action):
    """What crossed the loopback on `port` while action() ran: (direction, time, words)."""
    p = subprocess.Popen(["tshark", "-i", "lo", "-l", "-f", "tcp port %d" % port, "-T", "fields",
                          "-e", "frame.time_relative", "-e", "tcp.srcport", "-e", "tcp.payload"],
                         stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
    time.sleep(2.0)  # until the capture's filter is in place (tshark says so before it is)
    action()
    time.sleep(0.5)
    p.terminate()
    out, _ = p.communicate(timeout=10)
    segments = []
    for line in out.splitlines():
        parts = line.split("\t")
        if len(parts) < 3 or not parts[2]:
            continue
        who = "server" if int(parts[1]) == port else "client"
        segments.append((who, float(parts[0]), telnet_words(bytes.fromhex(parts[2].replace(":", "")))))
    return segments


def start_to_bytes(port_name, line):
    t0 = time.monotonic()
    p = subprocess.Popen([FGEN_SEND, port_name, "1000"], stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    got = line.read_exactly(5, timeout=10)
    t1 = time.monotonic()
    p.wait(10)
    if got != b"1000\r" or p.returncode != 0:
        raise RuntimeError("%s: %r, status %d, %s" % (port_name, got, p.returncode, p.stderr.read()))
    return (t1 - t0) * 1000


def main():
    netserial.loopback_for_ser2net()
    work = netserial.workdir()
    lines, servers = {}, []
    try:
        ports = {}
        lines["pty"] = netserial.Line()
        ports["local pseudo-terminal"] = (lines["pty"].path, lines["pty"])
        for name, kind in (("ser2net rfc2217", "rfc2217"), ("ser2net raw", "raw"), ("sredird", "sredird")):
            line = netserial.Line()
            server = netserial.sredird(line, work) if kind == "sredird" else netserial.ser2net(line, kind, work)
            servers.append(server)
            scheme = "socket" if kind == "raw" else "rfc2217"
            ports[name] = ("%s://127.0.0.1:%d" % (scheme, server.port), line, server.port)
        if shutil.which("tshark"):
            for name, entry in ports.items():
                if len(entry) < 3:
                    continue
                url, line, port = entry
                print("== %s (%s), the wire:" % (name, url))
                for who, t, words in capture(port, lambda: start_to_bytes(url, line)):
                    print("  %8.3f ms %-6s %s" % (t * 1000, who, "; ".join(words)))
        times = {name: [] for name in ports}
        for run in range(RUNS + 1):
            for name, entry in ports.items():
                ms = start_to_bytes(entry[0], entry[1])
                if run > 0:  # the first round warms the caches and is dropped
                    times[name].append(ms)
        local = statistics.median(times["local pseudo-terminal"])
        print("\n| port | start to bytes, median | p90 | median / local |")
        print("|---|---|---|---|")
        for name, values in times.items():
            values.sort()
            p90 = values[int(0.9 * (len(values) - 1))]
            print("| %s | %.2f ms | %.2f ms | %.2fx |" % (name, statistics.median(values), p90,
                                                           statistics.median(values) / local))
        print("(%d runs each, taking turns, after one dropped round)" % RUNS)
    finally:
        for s in servers:
            s.stop()
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
