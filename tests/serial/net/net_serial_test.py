#!/usr/bin/python3
"""rfc2217:// and socket:// port names end to end, against Debian's serial
servers in this test's own network namespace (run through
tests/support/netns.sh): ser2net's RFC 2217 and raw TCP accepters and sredird
behind socat, each in front of a pseudo-terminal that starts at 115200 baud,
2 stop bits and RTS/CTS.

  net_serial_test.py FGEN_SEND FGEN_SCPI

- fgen-send: the exact bytes on the line, and the line at 9600 8N1 without
  flow control once the client has negotiated (the raw accepter's line stays
  the server's 115200);
- fgen-scpi: a raw SCPI client's FREQ, through the same names;
- failures, each with its message and status: a refused port, an unknown
  host, a malformed name, a server that accepts and never negotiates, a host
  that does not answer the connect, and a server that goes away in the
  middle of a sweep.
"""
import os
import re
import shutil
import signal
import socket
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import netserial  # noqa: E402

FGEN_SEND, FGEN_SCPI = sys.argv[1:3]
ENV = dict(os.environ, LC_ALL="C.UTF-8")
failures = []


def check(condition, what):
    if not condition:
        failures.append(what)
        print("FAIL: " + what, flush=True)


def servers(work):
    """(name, URL scheme, server, line, whether the client sets the line)."""
    made = []
    for name, scheme, start in (("ser2net rfc2217", "rfc2217", lambda l: netserial.ser2net(l, "rfc2217", work)),
                                ("sredird", "rfc2217", lambda l: netserial.sredird(l, work)),
                                ("ser2net raw", "socket", lambda l: netserial.ser2net(l, "raw", work))):
        line = netserial.Line()
        made.append((name, "%s://127.0.0.1:%d" % (scheme, 0), start(line), line, scheme == "rfc2217"))
    return [(n, u.replace(":0", ":%d" % s.port), s, l, sets) for n, u, s, l, sets in made]


def line_settings_check(name, line, sets_line):
    got = line.settings()
    if sets_line:
        check(got == (9600, 8, False, 1, False), "%s: the line after negotiation is %r, not 9600 8N1" % (name, got))
    else:
        check(got[0] == 115200, "%s: a raw port's line is the server's (115200), found %r" % (name, got))


def test_send(name, url, line, sets_line):
    """Two commands from standard input: the line is looked at between them."""
    p = subprocess.Popen([FGEN_SEND, url, "-"], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                         stderr=subprocess.PIPE, env=ENV)
    p.stdin.write(b"1000\n")
    p.stdin.flush()
    got = line.read_exactly(5)
    check(got == b"1000\r", "%s: fgen-send's first command arrived as %r" % (name, got))
    line_settings_check(name, line, sets_line)
    p.stdin.write(b"8000000\n0\n")
    p.stdin.close()
    got = line.read_exactly(10)
    check(got == b"8000000\r1\r", "%s: fgen-send's next commands arrived as %r" % (name, got))
    out, err = p.stdout.read(), p.stderr.read()
    p.wait(30)
    check(p.returncode == 0, "%s: fgen-send exited %d: %r" % (name, p.returncode, err))
    check(out == b"sent 1000\nsent 8000000\nsent 1 (clamped from 0)\n", "%s: fgen-send printed %r" % (name, out))
    check(line.unread() == b"", "%s: more than the commands reached the line" % name)


def test_scpi(name, url, line, sets_line):
    p = subprocess.Popen([FGEN_SCPI, url, "--listen", "127.0.0.1:0", "--no-vxi11", "--no-http"],
                         stdout=subprocess.PIPE, stderr=subprocess.PIPE, env=ENV, text=True)
    try:
        first = p.stdout.readline()
        m = re.search(r"TCPIP::127\.0\.0\.1::(\d+)::SOCKET", first)
        check(m is not None and url in first, "%s: fgen-scpi's first line %r" % (name, first))
        if not m:
            return
        # Later than the bridge's first look at its ports: a network port has
        # no name on this machine to find gone.
        time.sleep(1.2)
        with socket.create_connection(("127.0.0.1", int(m.group(1))), timeout=10) as c:
            c.sendall(b"FREQ 2.5 kHz;*OPC?;SYST:ERR?\n")
            answer = c.makefile("rb").readline()
        check(answer == b'1;0,"No error"\n', "%s: fgen-scpi answered %r" % (name, answer))
        got = line.read_exactly(5)
        check(got == b"2500\r", "%s: fgen-scpi's FREQ arrived as %r" % (name, got))
        line_settings_check(name, line, sets_line)
        check(line.unread() == b"", "%s: more than the command reached the line" % name)
    finally:
        p.send_signal(signal.SIGTERM)
        p.communicate(timeout=30)
    check(p.returncode == 0, "%s: fgen-scpi ended with %d" % (name, p.returncode))


def expect_failure(what, args, message, reason, program=FGEN_SEND, status=1):
    start = time.monotonic()
    p = subprocess.run([program, *args], capture_output=True, env=ENV, timeout=60)
    took = time.monotonic() - start
    err = p.stderr.decode("utf-8", "replace")
    tool = os.path.basename(program)
    check(p.returncode == status, "%s: %s exited %d, expected %d (%r)" % (what, tool, p.returncode, status, err))
    check(err.startswith("%s: %s (" % (tool, message)) and reason in err,
          "%s: %s said %r, expected %r with %r" % (what, tool, err, message, reason))
    # Opening is bounded by the write time-out; a hang would show here.
    check(took < 15, "%s: %s took %.1f s" % (what, tool, took))
    return took


def test_failures(work):
    no_such = "Попытка открыть несуществующий COM-порт."
    refused = netserial.free_port()
    expect_failure("a refused port", ["rfc2217://127.0.0.1:%d" % refused, "1000"], no_such, "Connection refused")
    expect_failure("a refused raw port", ["socket://127.0.0.1:%d" % refused, "1000"], no_such, "Connection refused")
    expect_failure("fgen-scpi on a refused port",
                   ["rfc2217://127.0.0.1:%d" % refused, "--listen", "127.0.0.1:0", "--no-vxi11", "--no-http"],
                   no_such, "Connection refused", program=FGEN_SCPI)
    expect_failure("an unknown host", ["rfc2217://no-such-host.invalid:2217", "1000"], no_such,
                   "host no-such-host.invalid")
    expect_failure("a malformed name", ["rfc2217://127.0.0.1", "1000"], no_such, "the port is missing")
    expect_failure("a shell's words in the name", ["socket://$(touch${IFS}%s/x):1" % work, "1000"], no_such,
                   "no host name")
    check(not os.path.exists(os.path.join(work, "x")), "a name's shell words ran")

    silent = netserial.SilentServer()
    try:
        expect_failure("a server that never negotiates", ["rfc2217://127.0.0.1:%d" % silent.port, "1000"],
                       "Ошибка функции SetCommState.", "did not agree to set the line")
        check(b"1000" not in silent.received, "a command went to a server that never set the line")
    finally:
        silent.stop()

    dead = netserial.Unanswering()
    try:
        expect_failure("a host that does not answer", ["socket://127.0.0.1:%d" % dead.port, "1000"],
                       "Ошибка функции SetupComm.", "timed out")
    finally:
        dead.stop()


def test_server_gone_in_a_sweep(work, kind):
    line = netserial.Line()
    server = netserial.ser2net(line, kind, work)
    scheme = "rfc2217" if kind == "rfc2217" else "socket"
    p = subprocess.Popen([FGEN_SEND, "%s://127.0.0.1:%d" % (scheme, server.port), "--sweep", "1000", "20000",
                          "--points", "20", "--interval", "150"], stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                         env=ENV)
    got = line.read_exactly(len(b"1000\r2000\r3000\r"))
    check(got == b"1000\r2000\r3000\r", "%s sweep: the first steps arrived as %r" % (kind, got))
    server.kill()
    out, err = p.communicate(timeout=30)
    err = err.decode("utf-8", "replace")
    sent = out.decode().split("\n")[:-1]
    check(p.returncode == 1, "%s sweep: fgen-send exited %d after the server went (%r)" % (kind, p.returncode, err))
    check(err.startswith("fgen-send: Ошибка записи в порт. ("), "%s sweep: fgen-send said %r" % (kind, err))
    check(3 <= len(sent) < 20, "%s sweep: fgen-send reported %r" % (kind, sent))
    server.stop()
    line.close()


def main():
    for tool in ("ser2net", "sredird", "socat", "ip"):
        if not shutil.which(tool):
            print("%s is not installed (scripts/install-deps.sh)" % tool)
            return 1
    netserial.loopback_for_ser2net()
    work = netserial.workdir()
    made = []
    try:
        made = servers(work)
        for name, url, server, line, sets_line in made:
            test_send(name, url, line, sets_line)
            test_scpi(name, url, line, sets_line)
        test_failures(work)
        for kind in ("rfc2217", "raw"):
            test_server_gone_in_a_sweep(work, kind)
    finally:
        for _, _, server, line, _ in made:
            server.stop()
            line.close()
        if failures:
            for name in sorted(os.listdir(work)):
                if name.endswith(".log"):
                    print("== " + name + "\n" + open(os.path.join(work, name)).read())
        shutil.rmtree(work, ignore_errors=True)
    for f in failures:
        print("FAIL: " + f)
    print("%d failed" % len(failures))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
