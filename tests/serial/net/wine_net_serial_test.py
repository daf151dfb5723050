#!/usr/bin/python3
"""fgen-send.exe under Wine on rfc2217:// and socket:// ports (Winsock),
against Debian's ser2net (RFC 2217 and raw accepters) and sredird behind socat,
in this test's own network namespace (run through tests/support/netns.sh).
Wine's sockets are made by its wineserver, so the prefix is this test's own
and its server starts here, inside the namespace, where the servers listen.

  wine_net_serial_test.py FGEN-SEND.EXE
"""
import os
import shutil
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import netserial  # noqa: E402

SCRIPTS = os.path.normpath(os.path.join(HERE, "..", "..", "..", "scripts"))
WINE_RUN = os.path.join(SCRIPTS, "wine-run.sh")
WINE_PREFIX = os.path.join(SCRIPTS, "wine-prefix.sh")
failures = []


def check(condition, what):
    if not condition:
        failures.append(what)
        print("FAIL: " + what, flush=True)


def main():
    send_exe = sys.argv[1]
    for tool in ("ser2net", "sredird", "socat", "wine"):
        if not shutil.which(tool):
            print("%s is not installed (scripts/install-deps.sh)" % tool)
            return 1
    netserial.loopback_for_ser2net()
    work = netserial.workdir()
    prefix = os.path.join(work, "prefix")
    env = dict(os.environ, WINEPREFIX=prefix)
    made = []
    try:
        subprocess.run([WINE_PREFIX, "create", prefix], check=True)

        def send(args, stdin=None, status=0, what=""):
            r = subprocess.run([WINE_RUN, send_exe, *args], env=env, capture_output=True, input=stdin, timeout=120)
            out = r.stdout.decode("utf-8", "replace").replace("\r\n", "\n")
            err = r.stderr.decode("utf-8", "replace").replace("\r\n", "\n")
            check(r.returncode == status, "%s: fgen-send.exe %s exited %d, expected %d; stderr %r" %
                  (what, " ".join(args), r.returncode, status, err))
            return out, err

        for name, kind in (("ser2net rfc2217", "rfc2217"), ("sredird", "sredird"), ("ser2net raw", "raw")):
            line = netserial.Line()
            server = netserial.sredird(line, work) if kind == "sredird" else netserial.ser2net(line, kind, work)
            made.append((server, line))
            scheme = "socket" if kind == "raw" else "rfc2217"
            url = "%s://127.0.0.1:%d" % (scheme, server.port)
            p = subprocess.Popen([WINE_RUN, send_exe, url, "-"], env=env, stdin=subprocess.PIPE,
                                 stdout=subprocess.PIPE, stderr=subprocess.PIPE)
            p.stdin.write(b"1000\r\n")
            p.stdin.flush()
            got = line.read_exactly(5, timeout=60)
            check(got == b"1000\r", "%s: the first command arrived as %r" % (name, got))
            settings = line.settings()
            if kind == "raw":
                check(settings[0] == 115200, "%s: a raw port's line is the server's, found %r" % (name, settings))
            else:
                check(settings == (9600, 8, False, 1, False), "%s: the line is %r, not 9600 8N1" % (name, settings))
            p.stdin.write(b"8000000\r\n")
            p.stdin.close()
            got = line.read_exactly(8, timeout=60)
            check(got == b"8000000\r", "%s: the second command arrived as %r" % (name, got))
            out = p.stdout.read().decode().replace("\r\n", "\n")
            err = p.stderr.read().decode("utf-8", "replace")
            p.wait(60)
            check(p.returncode == 0, "%s: fgen-send.exe exited %d: %r" % (name, p.returncode, err))
            check(out == "sent 1000\nsent 8000000\n", "%s: fgen-send.exe printed %r" % (name, out))
            check(line.unread() == b"", "%s: more than the commands reached the line" % name)

        no_such = "fgen-send: Попытка открыть несуществующий COM-порт. ("
        refused = netserial.free_port()
        out, err = send(["rfc2217://127.0.0.1:%d" % refused, "1000"], status=1, what="a refused port")
        check(err.startswith(no_such) and str(refused) in err, "a refused port: stderr %r" % err)
        out, err = send(["rfc2217://no-such-host.invalid:2217", "1000"], status=1, what="an unknown host")
        check(err.startswith(no_such) and "no-such-host.invalid" in err, "an unknown host: stderr %r" % err)
        silent = netserial.SilentServer()
        try:
            start = time.monotonic()
            out, err = send(["rfc2217://127.0.0.1:%d" % silent.port, "1000"], status=1,
                            what="a server that never negotiates")
            check(err.startswith("fgen-send: Ошибка функции SetCommState. (") and "did not agree" in err,
                  "a server that never negotiates: stderr %r" % err)
            check(time.monotonic() - start < 60, "a server that never negotiates: fgen-send.exe hung")
            check(b"1000" not in silent.received, "a command went to a server that never set the line")
        finally:
            silent.stop()

        # A server that goes away in the middle of a sweep.
        line = netserial.Line()
        server = netserial.ser2net(line, "rfc2217", work)
        made.append((server, line))
        p = subprocess.Popen([WINE_RUN, send_exe, "rfc2217://127.0.0.1:%d" % server.port, "--sweep", "1000",
                              "20000", "--points", "20", "--interval", "150"], env=env, stdout=subprocess.PIPE,
                             stderr=subprocess.PIPE)
        got = line.read_exactly(len(b"1000\r2000\r"), timeout=60)
        check(got == b"1000\r2000\r", "sweep: the first steps arrived as %r" % got)
        server.kill()
        out, err = p.communicate(timeout=120)
        err = err.decode("utf-8", "replace")
        check(p.returncode == 1, "sweep: fgen-send.exe exited %d after the server went (%r)" % (p.returncode, err))
        check(err.startswith("fgen-send: Ошибка записи в порт. ("), "sweep: fgen-send.exe said %r" % err)
    finally:
        for server, line in made:
            server.stop()
            line.close()
        if os.path.isdir(prefix):
            subprocess.run([WINE_PREFIX, "stop", prefix], check=False)
        shutil.rmtree(work, ignore_errors=True)
    for f in failures:
        print("FAIL: " + f)
    print("%d failed" % len(failures))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
