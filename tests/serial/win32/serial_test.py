#!/usr/bin/python3
"""The Windows serial backend and fgen-send.exe under Wine, against COM ports
mapped to pseudo-terminals in a private Wine prefix of this test's own.

  serial_test.py backend SERIAL_WINDOWS_TEST.EXE FGEN_SIM
  serial_test.py send FGEN-SEND.EXE FGEN_SIM

backend: runs the GoogleTest program with
  COM7  a pseudo-terminal this script holds: set to 19200 baud, 2 stop bits,
        CRTSCTS, echo, line editing and XON/XOFF before the program opens
        it; checked for 9600 8N1, no CRTSCTS, raw while it is open (a
        pseudo-terminal has always 8 data bits and no parity); every byte
        read and compared;
  COM8  fgen-sim --stall;
  COM10, COM2  two more, so that the port list must sort COM10 before COM2.
send: fgen-send.exe to fgen-sim on COM5: values, a sweep, standard input, a
missing port's message, a stalled line (fgen-sim --stall on COM6).
"""
import os
import pty
import select
import shutil
import subprocess
import sys
import tempfile
import termios
import threading
import time

HERE = os.path.dirname(os.path.abspath(__file__))
SCRIPTS = os.path.normpath(os.path.join(HERE, "..", "..", "..", "scripts"))
WINE_RUN = os.path.join(SCRIPTS, "wine-run.sh")
WINE_PREFIX = os.path.join(SCRIPTS, "wine-prefix.sh")

failures = []


def check(condition, what):
    if not condition:
        failures.append(what)
        print("FAIL: " + what, flush=True)


class Sim:
    """fgen-sim with its port linked into the prefix as a COM port."""

    def __init__(self, binary, link, *options):
        self.proc = subprocess.Popen([binary, "--link", link, *options], stdout=subprocess.PIPE,
                                     stderr=subprocess.STDOUT, text=True)
        self.lines = []
        self.port = self.proc.stdout.readline().strip()
        if not self.port.startswith("/dev/pts/"):
            raise RuntimeError("fgen-sim did not start: " + self.port)
        self.cond = threading.Condition()
        threading.Thread(target=self._read, daemon=True).start()
        # The link is there once fgen-sim has said so (its first report).
        self.wait_for(lambda lines: os.path.islink(link), "the link " + link)

    def _read(self):
        for line in self.proc.stdout:
            with self.cond:
                self.lines.append(line.rstrip("\n"))
                self.cond.notify_all()

    def wait_for(self, predicate, what, timeout=20):
        deadline = time.monotonic() + timeout
        with self.cond:
            while not predicate(self.lines):
                left = deadline - time.monotonic()
                if left <= 0:
                    raise RuntimeError("fgen-sim: no " + what + "; it said: " + repr(self.lines))
                self.cond.wait(min(left, 0.1))

    def hertz(self):
        """The frequencies fgen-sim received, in order."""
        out = []
        for line in self.lines:
            parts = line.split()
            if len(parts) >= 3 and parts[2] == "Hz":
                out.append(int(parts[1]))
        return out

    def stop(self):
        self.proc.terminate()
        self.proc.wait(10)


def make_prefix(root):
    prefix = os.path.join(root, "prefix")
    subprocess.run([WINE_PREFIX, "create", prefix], check=True)
    return prefix


def wine(prefix, args, **kwargs):
    env = dict(os.environ, WINEPREFIX=prefix)
    env.update(kwargs.pop("env", {}))
    return subprocess.run([WINE_RUN, *args], env=env, capture_output=True, **kwargs)


def stop_server(prefix):
    subprocess.run([WINE_PREFIX, "stop", prefix], check=True)


def link(prefix, com, target):
    path = os.path.join(prefix, "dosdevices", com.lower())
    if os.path.lexists(path):
        os.unlink(path)
    os.symlink(target, path)


def read_exactly(fd, count, timeout=10):
    data = b""
    deadline = time.monotonic() + timeout
    while len(data) < count:
        left = deadline - time.monotonic()
        if left <= 0 or not select.select([fd], [], [], left)[0]:
            break
        data += os.read(fd, count - len(data))
    return data


def backend(test_exe, fgen_sim, root):
    prefix = make_prefix(root)
    # COM7: held here, set to anything but what Open must apply.
    master, slave = pty.openpty()
    attrs = termios.tcgetattr(slave)
    attrs[0] = termios.ICRNL | termios.IXON | termios.IXOFF
    attrs[1] = termios.OPOST | termios.ONLCR
    attrs[2] = termios.CS7 | termios.PARENB | termios.CSTOPB | termios.CRTSCTS | termios.CREAD
    attrs[3] = termios.ICANON | termios.ECHO | termios.ISIG
    attrs[4] = attrs[5] = termios.B19200
    termios.tcsetattr(slave, termios.TCSANOW, attrs)
    # A pseudo-terminal keeps 8 data bits and no parity whatever it is told;
    # the speed, stop bits, flow control and line discipline it keeps.
    before = termios.tcgetattr(slave)
    want = termios.CSTOPB | termios.CRTSCTS
    if before[4] != termios.B19200 or before[2] & want != want or not before[3] & termios.ICANON:
        raise RuntimeError("the pseudo-terminal did not take the settings to start from: %r" % before[:6])
    link(prefix, "COM7", os.ttyname(slave))
    extra = [pty.openpty() for _ in range(2)]
    link(prefix, "COM10", os.ttyname(extra[0][1]))
    link(prefix, "COM2", os.ttyname(extra[1][1]))
    sim = Sim(fgen_sim, os.path.join(prefix, "dosdevices", "com8"), "--stall")
    sim.wait_for(lambda lines: any("stalled" in l for l in lines), "stall report")

    env = dict(os.environ, WINEPREFIX=prefix, FGEN_PORT_RAW="COM7", FGEN_PORT_STALLED="COM8",
               FGEN_PORTS_EXPECTED="COM10,COM2,COM7,COM8")
    proc = subprocess.Popen([WINE_RUN, test_exe], env=env, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                            text=True)
    for line in proc.stdout:
        sys.stdout.write(line)
        if line.startswith("fgen-serial-test: opened COM7"):
            a = termios.tcgetattr(slave)
            findings = []
            if a[4] != termios.B9600 or a[5] != termios.B9600:
                findings.append("speed %o/%o" % (a[4], a[5]))
            if a[2] & termios.CSIZE != termios.CS8:
                findings.append("not 8 data bits")
            for flag, name in ((termios.PARENB, "PARENB"), (termios.CSTOPB, "CSTOPB"), (termios.CRTSCTS, "CRTSCTS")):
                if a[2] & flag:
                    findings.append(name)
            for flag, name in ((termios.ICRNL, "ICRNL"), (termios.IXON, "IXON"), (termios.IXOFF, "IXOFF")):
                if a[0] & flag:
                    findings.append(name)
            if a[1] & termios.OPOST:
                findings.append("OPOST")
            for flag, name in ((termios.ICANON, "ICANON"), (termios.ECHO, "ECHO"), (termios.ISIG, "ISIG")):
                if a[3] & flag:
                    findings.append(name)
            verdict = "settings ok" if not findings else "settings wrong: " + " ".join(findings)
            check(not findings, "COM7's line settings while open: " + verdict)
            proc.stdin.write(verdict + "\n")
            proc.stdin.flush()
    rc = proc.wait()
    check(rc == 0, "serial_windows_test exited with %d" % rc)
    expected = bytes(range(256)) + b"1000\r"
    got = read_exactly(master, len(expected))
    check(got == expected, "COM7 received %r, expected every byte value then 1000\\r" % got)
    check(read_exactly(master, 1, timeout=0.05) == b"", "COM7 received more than was written")
    check(sim.hertz() == [], "the stalled fgen-sim received %r" % sim.hertz())
    sim.stop()
    stop_server(prefix)


def send(send_exe, fgen_sim, root):
    prefix = make_prefix(root)
    sim = Sim(fgen_sim, os.path.join(prefix, "dosdevices", "com5"))
    stalled = Sim(fgen_sim, os.path.join(prefix, "dosdevices", "com6"), "--stall")
    stalled.wait_for(lambda lines: any("stalled" in l for l in lines), "stall report")

    def run(args, stdin=None, status=0):
        r = wine(prefix, [send_exe, *args], input=stdin)
        out = r.stdout.decode("utf-8").replace("\r\n", "\n")
        err = r.stderr.decode("utf-8").replace("\r\n", "\n")
        check(r.returncode == status, "fgen-send %s: status %d, expected %d; stderr %r" %
              (" ".join(args), r.returncode, status, err))
        return out, err

    cases = [
        (["COM5", "1000", "0", "9000000"], None,
         "sent 1000\nsent 1 (clamped from 0)\nsent 8000000 (clamped from 9000000)\n", [1000, 1, 8000000]),
        (["COM5", "--sweep", "100", "1000", "--points", "4"], None,
         "sent 100\nsent 400\nsent 700\nsent 1000\n", [100, 400, 700, 1000]),
        (["COM5", "-"], b"5\r\n 6 \n\n7\n", "sent 5\nsent 6\nsent 7\n", [5, 6, 7]),
    ]
    expected_hertz = []
    for args, stdin, want_out, hertz in cases:
        out, err = run(args, stdin)
        check(out == want_out, "fgen-send %s printed %r, expected %r" % (" ".join(args), out, want_out))
        expected_hertz += hertz
        sim.wait_for(lambda lines: len(sim.hertz()) >= len(expected_hertz), "%d commands" % len(expected_hertz))
    check(sim.hertz() == expected_hertz, "fgen-sim received %r, expected %r" % (sim.hertz(), expected_hertz))
    check(not any("malformed" in l for l in sim.lines), "fgen-sim saw malformed input: %r" % sim.lines)

    # Its help speaks of COM ports, not of device paths.
    out, err = run(["--help"])
    check("COM port" in out and "COM3" in out and "/dev" not in out, "fgen-send --help: %r" % out)

    out, err = run(["COM77", "1000"], status=1)
    check(err.startswith("fgen-send: Попытка открыть несуществующий COM-порт. (") and "COM77" in err, "missing port: stderr %r" % err)
    check(out == "", "missing port: stdout %r" % out)

    start = time.monotonic()
    out, err = run(["COM6", "1000"], status=1)
    check(err.startswith("fgen-send: Ошибка записи в порт. (") and "COM6" in err, "stalled line: stderr %r" % err)
    check(time.monotonic() - start < 1500 / 1000 + 15, "stalled line: fgen-send hung")
    check(stalled.hertz() == [], "the stalled fgen-sim received %r" % stalled.hertz())
    sim.stop()
    stalled.stop()
    stop_server(prefix)


def main():
    mode, exe, fgen_sim = sys.argv[1:4]
    if not os.access(fgen_sim, os.X_OK):
        print("fgen-sim is not built at %s (build the Linux tree first)" % fgen_sim)
        return 1
    root = tempfile.mkdtemp(prefix="fgen-wine-serial.")
    try:
        {"backend": backend, "send": send}[mode](exe, fgen_sim, root)
    finally:
        shutil.rmtree(root, ignore_errors=True)
    for f in failures:
        print("FAIL: " + f)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
