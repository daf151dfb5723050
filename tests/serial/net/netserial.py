"""Serial servers for the network port tests: Debian's ser2net (an RFC 2217
accepter and a raw TCP accepter) and sredird behind socat, each in front of
one end of a pseudo-terminal pair whose other end the test reads; and two
servers that misbehave (one that accepts and says nothing, one whose backlog
is full so that a connect gets no answer).

Everything listens on 127.0.0.1 in the test's own network namespace
(tests/support/netns.sh): call loopback_for_ser2net() first.
"""
import os
import pty
import select
import signal
import socket
import subprocess
import tempfile
import termios
import time


def loopback_for_ser2net():
    """ser2net resolves its accepter's address with AI_ADDRCONFIG, which sees
    no IPv4 address at all while the loopback's 127.0.0.1 is the only one: a
    second loopback address makes it see one. Only inside the namespace."""
    if os.environ.get("FGEN_IN_NETNS") != "1":
        raise RuntimeError("the network port tests run inside tests/support/netns.sh")
    subprocess.run(["ip", "addr", "add", "127.0.0.2/8", "dev", "lo"], check=False,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def listening(port):
    """Whether something listens on 127.0.0.1:port (read from /proc, without
    connecting: a connection would be a client of the server)."""
    want = "0100007F:%04X" % port
    for table in ("/proc/net/tcp",):
        with open(table) as f:
            for line in f.readlines()[1:]:
                fields = line.split()
                if fields[1] == want and fields[3] == "0A":
                    return True
    return False


def wait_listening(port, proc, timeout=10):
    deadline = time.monotonic() + timeout
    while not listening(port):
        if proc.poll() is not None:
            raise RuntimeError("the server ended before it listened on %d: %r" % (port, proc.args))
        if time.monotonic() > deadline:
            raise RuntimeError("nothing listens on %d: %r" % (port, proc.args))
        time.sleep(0.02)


class Line:
    """A pseudo-terminal pair: the slave is the server's device, set at first
    to 115200 baud, 2 stop bits, RTS/CTS flow control (a pseudo-terminal keeps
    8 data bits and no parity whatever it is told); the master is read at
    once, by a thread of its own, into a buffer the test takes from: a server
    that flushes its device's output when a client leaves (ser2net does) must
    not find the bytes still waiting on the master."""

    START_SPEED = termios.B115200

    def __init__(self):
        import threading
        self.master, self.slave = pty.openpty()
        self.path = os.ttyname(self.slave)
        a = termios.tcgetattr(self.slave)
        a[4] = a[5] = self.START_SPEED
        a[2] |= termios.CSTOPB | termios.CRTSCTS
        termios.tcsetattr(self.slave, termios.TCSANOW, a)
        self.buffer = b""
        self.cond = threading.Condition()
        self.stop_pipe = os.pipe()
        self.reader = threading.Thread(target=self._read, daemon=True)
        self.reader.start()

    def _read(self):
        while True:
            ready = select.select([self.master, self.stop_pipe[0]], [], [])[0]
            if self.stop_pipe[0] in ready:
                return
            try:
                data = os.read(self.master, 4096)
            except OSError:
                return
            with self.cond:
                self.buffer += data
                self.cond.notify_all()

    def settings(self):
        """(speed in baud, data bits, parity, stop bits, RTS/CTS) as the slave has them now."""
        a = termios.tcgetattr(self.slave)
        speeds = {termios.B9600: 9600, termios.B115200: 115200, termios.B19200: 19200}
        size = {termios.CS5: 5, termios.CS6: 6, termios.CS7: 7, termios.CS8: 8}[a[2] & termios.CSIZE]
        return (speeds.get(a[4], a[4]), size, bool(a[2] & termios.PARENB), 2 if a[2] & termios.CSTOPB else 1,
                bool(a[2] & termios.CRTSCTS))

    def read_exactly(self, count, timeout=10):
        """`count` bytes, or what came of them within `timeout` seconds."""
        deadline = time.monotonic() + timeout
        with self.cond:
            while len(self.buffer) < count:
                left = deadline - time.monotonic()
                if left <= 0:
                    break
                self.cond.wait(left)
            data, self.buffer = self.buffer[:count], self.buffer[count:]
        return data

    def unread(self, wait=0.05):
        """What arrived and was not read, after one short wait."""
        time.sleep(wait)
        with self.cond:
            data, self.buffer = self.buffer, b""
        return data

    def close(self):
        os.write(self.stop_pipe[1], b"x")
        self.reader.join(5)
        os.close(self.master)
        os.close(self.slave)


class Server:
    """A server process listening on `port`, stopped by stop(). It runs in a
    process group of its own, with what it starts (socat's sredird for each
    connection), so that none of them outlives the test holding a
    pseudo-terminal that a later test's number may be."""

    def __init__(self, args, port, workdir):
        self.port = port
        self.log = open(os.path.join(workdir, "server-%d.log" % port), "w")
        self.proc = subprocess.Popen(args, stdout=self.log, stderr=subprocess.STDOUT, stdin=subprocess.DEVNULL,
                                     start_new_session=True)
        wait_listening(port, self.proc)

    def _signal_group(self, sig):
        try:
            os.killpg(self.proc.pid, sig)
        except ProcessLookupError:
            pass

    def kill(self, sig=signal.SIGKILL):
        if self.proc.poll() is None:
            self._signal_group(sig)
        self.proc.wait(10)

    def stop(self):
        if self.proc.poll() is None:
            self._signal_group(signal.SIGTERM)
            try:
                self.proc.wait(10)
            except subprocess.TimeoutExpired:
                self.proc.kill()
                self.proc.wait()
        self._signal_group(signal.SIGKILL)  # what it started and left behind
        self.log.close()


def ser2net(line, kind, workdir):
    """ser2net 4 with one accepter on a free port of 127.0.0.1 in front of
    `line`: kind "rfc2217" (telnet(rfc2217),tcp) or "raw" (tcp). The device
    is opened at 115200n81 (the raw accepter keeps it so: its line is the
    server's)."""
    port = free_port()
    accepter = {"rfc2217": "telnet(rfc2217),tcp", "raw": "tcp"}[kind]
    config = os.path.join(workdir, "ser2net-%d.yaml" % port)
    with open(config, "w") as f:
        f.write("%%YAML 1.1\n---\nconnection: &gen\n"
                "    accepter: %s,127.0.0.1,%d\n"
                "    connector: serialdev,%s,115200n81,local\n"
                "    options:\n      kickolduser: true\n" % (accepter, port, line.path))
    return Server(["ser2net", "-n", "-d", "-c", config, "-P", os.path.join(workdir, "ser2net-%d.pid" % port)],
                  port, workdir)


def sredird(line, workdir):
    """sredird behind socat (one sredird per connection), as its manual runs it under inetd."""
    port = free_port()
    lock = os.path.join(workdir, "LCK.sredird-%d" % port)
    return Server(["socat", "TCP-LISTEN:%d,bind=127.0.0.1,reuseaddr,fork" % port,
                   "EXEC:sredird 5 %s %s" % (line.path, lock)], port, workdir)


class SilentServer:
    """Accepts connections, reads what comes and never answers a byte."""

    def __init__(self):
        import threading
        self.sock = socket.socket()
        self.sock.bind(("127.0.0.1", 0))
        self.sock.listen(4)
        self.port = self.sock.getsockname()[1]
        self.received = b""
        self.clients = []
        threading.Thread(target=self._serve, daemon=True).start()

    def _serve(self):
        while True:
            try:
                c, _ = self.sock.accept()
            except OSError:
                return
            self.clients.append(c)
            import threading
            threading.Thread(target=self._read, args=(c,), daemon=True).start()

    def _read(self, c):
        while True:
            try:
                d = c.recv(4096)
            except OSError:
                return
            if not d:
                return
            self.received += d

    def stop(self):
        self.sock.close()
        for c in self.clients:
            c.close()


class Unanswering:
    """A listening socket whose backlog is full and which never accepts: a
    further connect gets no answer to its SYN, as from a host that is down."""

    def __init__(self):
        self.sock = socket.socket()
        self.sock.bind(("127.0.0.1", 0))
        self.sock.listen(0)
        self.port = self.sock.getsockname()[1]
        self.fillers = []
        # The accept queue takes one (backlog 0 + 1); a few more to be sure it is full.
        for _ in range(3):
            s = socket.socket()
            s.setblocking(False)
            try:
                s.connect(("127.0.0.1", self.port))
            except BlockingIOError:
                pass
            self.fillers.append(s)
        time.sleep(0.1)

    def stop(self):
        for s in self.fillers:
            s.close()
        self.sock.close()


def workdir():
    return tempfile.mkdtemp(prefix="fgen-net-serial.")
