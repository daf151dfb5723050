#!/usr/bin/python3
"""fgen-scpi on a LAN: what frees the places of clients that vanish, stall or
idle. The bridge runs on the instrument host, listening on 0.0.0.0, and its
clients on the other host, across a veth pair between two private network
namespaces (tests/support/lan.sh); a client vanishes when its host's link is
taken down. The times are the real ones, checked generously (a shared, busy
machine), and the bridge's standard error is read line by line as it comes.

    tests/support/lan.sh /usr/bin/python3 connections_lan_test.py FGEN_SIM FGEN_SCPI
"""
import os
import re
import socket
import struct
import subprocess
import sys
import threading
import time
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "support"))
import fgen_web  # noqa: E402

FGEN_SIM, FGEN_SCPI = sys.argv[1:3]
del sys.argv[1:3]
SERVER_NS = os.environ["FGEN_LAN_SERVER_NS"]
CLIENT_NS = os.environ["FGEN_LAN_CLIENT_NS"]
SERVER = os.environ["FGEN_LAN_SERVER_ADDR"]
CLIENT = os.environ["FGEN_LAN_CLIENT_ADDR"]
CLIENT_LINK = os.environ["FGEN_LAN_CLIENT_LINK"]
RAW, CORE, HTTP, PORTMAP = 5025, 6000, 8080, 111

# The rules, as the manual page states them.
KEEPALIVE_DROP = 45  # a vanished peer that was sent nothing since
STREAM_DROP = 60     # one that is sent something every 15 s (a live panel)
HALF_SENT = 10
EVICT_AFTER = 30
INTERVAL = 10
SLACK = 15           # what a shared, busy machine may add

CORE_PROGRAM, ABORT_PROGRAM = 0x0607AF, 0x0607B0


def xdr_bytes(data):
    return struct.pack(">I", len(data)) + data + b"\0" * (-len(data) % 4)


class Rpc:
    """An ONC RPC client on one TCP connection: records out, replies in."""

    def __init__(self, port, timeout=5):
        self.sock = socket.create_connection((SERVER, port), timeout=timeout)
        self.xid = 0

    def close(self):
        self.sock.close()

    def exactly(self, n):
        data = b""
        while len(data) < n:
            chunk = self.sock.recv(n - len(data))
            if not chunk:
                raise ConnectionError("closed by the bridge")
            data += chunk
        return data

    def call(self, program, version, procedure, args=b""):
        self.xid += 1
        message = struct.pack(">6I", self.xid, 0, 2, program, version, procedure) + bytes(16) + args
        self.sock.sendall(struct.pack(">I", 0x80000000 | len(message)) + message)
        reply = b""
        while True:
            header, = struct.unpack(">I", self.exactly(4))
            reply += self.exactly(header & 0x7FFFFFFF)
            if header & 0x80000000:
                break
        xid, kind, status, _, verifier = struct.unpack(">5I", reply[:20])
        body = reply[20 + verifier + (-verifier % 4):]
        if (xid, kind, status) != (self.xid, 1, 0) or struct.unpack(">I", body[:4])[0] != 0:
            raise ConnectionError(f"RPC call {procedure} not accepted")
        return body[4:]


class Vxi11(Rpc):
    """A VXI-11 client of the core channel, with just the calls these cases make."""

    def __init__(self, timeout=5):
        super().__init__(CORE, timeout)

    def create_link(self):
        """(error, link, the abort channel's port)."""
        r = self.call(CORE_PROGRAM, 1, 10, struct.pack(">iiI", 1, 0, 0) + xdr_bytes(b"inst0"))
        error, link, abort, _ = struct.unpack(">iiII", r[:16])
        return error, link, abort

    def query(self, link, text):
        r = self.call(CORE_PROGRAM, 1, 11, struct.pack(">iIIi", link, 3000, 0, 8) + xdr_bytes(text.encode() + b"\n"))
        error, = struct.unpack(">i", r[:4])
        if error:
            return f"error {error}"
        r = self.call(CORE_PROGRAM, 1, 12, struct.pack(">iIIIii", link, 4096, 3000, 0, 0, 0))
        error, _, size = struct.unpack(">iiI", r[:12])
        return f"error {error}" if error else r[12:12 + size].decode().rstrip("\n")

    def lock(self, link):
        return struct.unpack(">i", self.call(CORE_PROGRAM, 1, 18, struct.pack(">iiI", link, 0, 0))[:4])[0]

    def unlock(self, link):
        return struct.unpack(">i", self.call(CORE_PROGRAM, 1, 19, struct.pack(">i", link))[:4])[0]


def getport(rpc):
    """The portmapper's GETPORT for the core channel over TCP."""
    return struct.unpack(">I", rpc.call(100000, 2, 3, struct.pack(">4I", CORE_PROGRAM, 1, 6, 0))[:4])[0]


def raw_client(timeout=5):
    s = socket.create_connection((SERVER, RAW), timeout=timeout)
    return s, s.makefile("rb")


def raw_query(client, line):
    s, f = client
    s.sendall(line.encode() + b"\n")
    answer = f.readline()
    if not answer:
        raise ConnectionError("closed by the bridge")
    return answer.decode().rstrip("\n")


def closed_by_bridge(sock, timeout):
    """Whether the bridge closes `sock` within `timeout` s."""
    sock.settimeout(timeout)
    try:
        while sock.recv(4096):
            pass
        return True
    except ConnectionResetError:
        return True
    except (socket.timeout, TimeoutError):
        return False


def served_raw(query="*IDN?"):
    """A new raw client asks once; its answer, or None when it was refused."""
    try:
        client = raw_client(3)
        try:
            return raw_query(client, query)
        finally:
            client[1].close()
            client[0].close()
    except OSError:
        return None


def served_vxi11():
    """A new VXI-11 client makes a link and asks once; its answer, or None."""
    try:
        v = Vxi11(3)
        try:
            error, link, _ = v.create_link()
            return None if error else v.query(link, "*IDN?")
        finally:
            v.close()
    except OSError:
        return None


def lxi_idn():
    """lxi-tools, through the portmapper, as a lab user would ask."""
    r = subprocess.run(["lxi", "scpi", "--address", SERVER, "--timeout", "3", "*IDN?"],
                       capture_output=True, text=True, timeout=30)
    return r.stdout.strip() if r.returncode == 0 else None


def wait_for(predicate, timeout, interval=0.5):
    """The time it took `predicate` to hold (None if it did not within `timeout` s)."""
    start = time.monotonic()
    while True:
        if predicate():
            return time.monotonic() - start
        if time.monotonic() - start > timeout:
            return None
        time.sleep(interval)


def server_connections():
    """The instrument host's established connections from the client host: (local port, timer)."""
    out = subprocess.run(["ip", "netns", "exec", SERVER_NS, "ss", "-tnoH", "state", "established"],
                         capture_output=True, text=True, check=True).stdout
    rows = []
    for line in out.splitlines():
        fields = line.split()
        if len(fields) >= 4 and fields[3].rsplit(":", 1)[0] == CLIENT:
            rows.append((int(fields[2].rsplit(":", 1)[1]), " ".join(fields[4:])))
    return rows


def set_link(state):
    subprocess.run(["ip", "-n", CLIENT_NS, "link", "set", CLIENT_LINK, state], check=True)


class LanBridge:
    """fgen-sim here and fgen-scpi on the instrument host, on every address:
    raw socket 5025, VXI-11's core channel 6000 (found through its own
    portmapper on 111), pages on 8080. Its standard error as (time, line)."""

    def __init__(self):
        self.sim = fgen_web.Sim(FGEN_SIM)
        self.process = subprocess.Popen(
            ["ip", "netns", "exec", SERVER_NS, FGEN_SCPI, self.sim.port, "--listen", f"0.0.0.0:{RAW}",
             "--vxi11-port", str(CORE), "--http", str(HTTP)],
            stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        self.first_line = self.process.stdout.readline().strip()
        self.errors = []
        self.lock = threading.Lock()
        self.reader = threading.Thread(target=self._read, daemon=True)
        self.reader.start()

    def _read(self):
        for line in self.process.stderr:
            with self.lock:
                self.errors.append((time.monotonic(), line.rstrip("\n")))

    def lines(self, pattern):
        with self.lock:
            return [(t, line) for t, line in self.errors if re.search(pattern, line)]

    def stop(self):
        """Ends it as SIGTERM does; its exit status."""
        self.process.terminate()
        status = self.process.wait(10)
        self.reader.join(5)
        self.process.stdout.close()
        self.process.stderr.close()
        self.sim.stop()
        return status


class Connections(unittest.TestCase):
    def setUp(self):
        self.bridge = LanBridge()
        self.addCleanup(self.stopped_cleanly)
        self.assertIn(f"TCPIP::{SERVER}::{RAW}::SOCKET", self.bridge.first_line)
        self.sockets = []
        self.addCleanup(self.close_all)
        self.idn = served_raw()
        self.assertRegex(self.idn or "", r"^fgen-panel,fgen-scpi,")

    def stopped_cleanly(self):
        self.assertEqual(self.bridge.stop(), 0, self.bridge.lines("."))
        self.assertEqual(self.bridge.lines("Sanitizer|runtime error"), [])

    def close_all(self):
        for s in self.sockets:
            s.close()

    def keep(self, thing):
        self.sockets.append(thing)
        return thing

    def assert_counted(self, what, full, attempts):
        """The refusals (or closings) of one way in: said in full once per
        quiet interval, the rest as counts, every one of them counted, and
        no two lines of it within an interval of each other."""
        said = self.bridge.lines(full)
        counts = self.bridge.lines(rf"^fgen-scpi: (\d+) connections? {what}$")
        self.assertEqual(self.counted(what, full), attempts, (said, counts))
        times = sorted(t for t, _ in said + counts)
        for earlier, later in zip(times, times[1:]):
            self.assertGreater(later - earlier, INTERVAL - 1, (said, counts))
        return said, counts

    def test_a_vanished_client_frees_its_places_links_and_lock(self):
        # Every place taken by one client host: the raw socket's 16, the core
        # channel's 32 (with the 16 links, one of them holding the lock), an
        # abort connection, a portmapper connection, a live panel.
        raws = []
        for _ in range(16):
            client = raw_client()
            self.keep(client[1])
            self.keep(client[0])
            self.assertEqual(raw_query(client, "*IDN?"), self.idn)
            raws.append(client)
        cores = [self.keep(Vxi11()) for _ in range(32)]
        links = []
        for v in cores[:16]:
            error, link, abort_port = v.create_link()
            self.assertEqual(error, 0)
            links.append(link)
        self.assertEqual(cores[0].lock(links[0]), 0)
        self.keep(socket.create_connection((SERVER, abort_port), timeout=5))
        portmap = self.keep(Rpc(PORTMAP))
        self.assertEqual(getport(portmap), CORE)
        panel = self.keep(socket.create_connection((SERVER, HTTP), timeout=5))
        panel.sendall(f"GET /panel/events HTTP/1.1\r\nHost: {SERVER}:{HTTP}\r\n\r\n".encode())
        self.assertRegex(panel.recv(4096).decode("latin-1"), r"^HTTP/1\.1 200 ")
        # Keepalive on every one of them, as ss shows it on the instrument host
        # (once the last answers are acknowledged: until then their timer is
        # the retransmission's).
        wait_for(lambda: all("keepalive" in timer for _, timer in server_connections()), 5, 0.1)
        rows = server_connections()
        by_port = {}
        for port, timer in rows:
            by_port.setdefault(port, []).append(timer)
        self.assertEqual(len(by_port.get(RAW, [])), 16, rows)
        self.assertEqual(len(by_port.get(CORE, [])), 32, rows)
        self.assertEqual(len(by_port.get(PORTMAP, [])), 1, rows)
        self.assertEqual(len(by_port.get(HTTP, [])), 1, rows)
        self.assertEqual(len(rows), 16 + 32 + 1 + 1 + 1, rows)  # and the abort connection
        for port, timer in rows:
            self.assertIn("timer:(keepalive,", timer, (port, rows))
        # Full: one more of each is refused, and nobody else holds a lock.
        self.assertIsNone(served_raw())
        self.assertIsNone(served_vxi11())

        # The cable is pulled: nothing more comes from that host.
        set_link("down")
        self.addCleanup(set_link, "up")
        down = time.monotonic()
        # Each connection is dropped by the instrument host itself.
        gone = wait_for(lambda: not [r for r in server_connections() if r[0] != HTTP], KEEPALIVE_DROP + SLACK)
        self.assertIsNotNone(gone, server_connections())
        self.assertGreater(gone, KEEPALIVE_DROP - 15)  # not by another rule: they were idle for seconds only
        stream_gone = wait_for(lambda: not server_connections(), STREAM_DROP + SLACK - gone)
        self.assertIsNotNone(stream_gone, server_connections())
        set_link("up")
        # A new client is served at once, on every way in, and has all the
        # places, links and the lock.
        served = wait_for(lambda: served_raw() == self.idn, SLACK)
        self.assertIsNotNone(served)
        served_after = time.monotonic() - down
        self.assertEqual(lxi_idn(), self.idn)  # through the portmapper, over VXI-11
        fresh = []
        for _ in range(16):
            client = raw_client()
            self.keep(client[1])
            self.keep(client[0])
            self.assertEqual(raw_query(client, "*OPC?"), "1")
            fresh.append(client)
        v = self.keep(Vxi11())
        error, link, _ = v.create_link()
        self.assertEqual(error, 0)
        self.assertEqual(v.lock(link), 0)  # the vanished holder's lock was freed
        self.assertEqual(v.query(link, "*IDN?"), self.idn)
        self.assertEqual(v.unlock(link), 0)
        for _ in range(15):  # the 16 links are free again
            self.assertEqual(self.keep(Vxi11()).create_link()[0], 0)
        print(f"\nvanished: dropped {gone:.1f} s after the link went down (the panel's stream "
              f"{gone + stream_gone:.1f} s), a new client served {served_after:.1f} s after", file=sys.stderr)

    def test_half_sent_requests_free_their_places_after_10_s_without_progress(self):
        # One raw client and one browser that each send a request a byte at a
        # time; then 200 connections that each send half a request and then
        # nothing: raw lines without their end, parts of RPC records on the
        # core channel and on the portmapper; and HTTP heads without their
        # end, which go on with a byte every 3 s (so that the idle time-out
        # never closes them first).
        raw_trickle = self.keep(socket.create_connection((SERVER, RAW), timeout=5))
        http_trickle = self.keep(socket.create_connection((SERVER, HTTP), timeout=5))
        trickled = {}

        def trickle(name, sock, data, pause):
            start = time.monotonic()
            sock.settimeout(pause)
            for byte in data:
                try:
                    sock.sendall(bytes([byte]))
                    answer = sock.recv(4096)
                    if not answer:
                        break
                    trickled[name] = ("answered", time.monotonic() - start, answer)
                    return
                except (socket.timeout, TimeoutError):
                    continue
                except OSError:
                    break
            trickled[name] = ("closed", time.monotonic() - start)
        # A byte every 2 s: progress all along, whole after 10 s.
        raw_thread = threading.Thread(target=trickle, args=("raw", raw_trickle, b"*OPC?\n", 2.0))
        # A head a byte every 0.5 s would take 25 s: more than it may.
        head = f"GET / HTTP/1.1\r\nHost: {SERVER}:{HTTP}\r\nUser-Agent: slow\r\n\r\n".encode()
        http_thread = threading.Thread(target=trickle, args=("http", http_trickle, head, 0.5))
        for t in (raw_thread, http_thread):
            t.start()
            self.addCleanup(t.join)
        time.sleep(0.2)  # both have their places

        half_record = struct.pack(">I", 0x80000000 | 40) + bytes(12)
        kinds = [(RAW, b"FREQ 12"), (CORE, half_record), (PORTMAP, half_record),
                 (HTTP, f"GET / HTTP/1.1\r\nHost: {SERVER}:{HTTP}\r\n".encode())]
        stalled = {port: [] for port, _ in kinds}
        for k in range(200):
            port, half = kinds[k % 4]
            s = self.keep(socket.create_connection((SERVER, port), timeout=5))
            try:
                s.sendall(half)
            except OSError:
                pass  # refused already
            stalled[port].append(s)
        sent = time.monotonic()
        stop = threading.Event()

        def drip():
            while not stop.wait(3):
                for s in stalled[HTTP]:
                    try:
                        s.send(b"a")
                    except OSError:
                        pass
        dripper = threading.Thread(target=drip)
        dripper.start()
        self.addCleanup(dripper.join)
        self.addCleanup(stop.set)
        # The places are taken by requests under way: newcomers are refused,
        # until those requests have made no progress for 10 s.
        refused = {"raw": 50 - 15, "vxi11": 50 - 32}  # the raw trickle has a place of its own

        def served(way, ask):
            answer = ask()
            if answer is None:
                refused[way] += 1
            return answer == self.idn
        raw_served = wait_for(lambda: served("raw", served_raw), HALF_SENT + SLACK)
        raw_at = time.monotonic() - sent
        vxi11_served = wait_for(lambda: served("vxi11", served_vxi11), SLACK)
        vxi11_at = time.monotonic() - sent
        self.assertIsNotNone(raw_served)
        self.assertIsNotNone(vxi11_served)
        self.assertGreater(raw_at, HALF_SENT - 1)
        self.assertLess(vxi11_at, HALF_SENT + SLACK)
        self.assertEqual(lxi_idn(), self.idn)
        page = self.keep(socket.create_connection((SERVER, HTTP), timeout=HALF_SENT + SLACK))
        page.sendall(f"GET / HTTP/1.1\r\nHost: {SERVER}:{HTTP}\r\nConnection: close\r\n\r\n".encode())
        self.assertRegex(page.recv(4096).decode("latin-1"), r"^HTTP/1\.1 200 ")
        page_at = time.monotonic() - sent
        self.assertLess(page_at, HALF_SENT + SLACK)
        raw_thread.join(30)
        http_thread.join(30)
        # The raw line that made progress was taken whole and answered; the
        # head that did too was cut once its time was up.
        self.assertEqual(trickled["raw"][0], "answered", trickled)
        self.assertEqual(trickled["raw"][2], b"1\n")
        self.assertGreater(trickled["raw"][1], HALF_SENT, trickled)
        self.assertEqual(trickled["http"][0], "closed", trickled)
        self.assertGreater(trickled["http"][1], HALF_SENT - 1, trickled)
        self.assertLess(trickled["http"][1], HALF_SENT + SLACK, trickled)
        # Every stalled connection was closed, and the half line never ran.
        for port, sockets in stalled.items():
            for s in sockets:
                self.assertTrue(closed_by_bridge(s, HALF_SENT + SLACK), port)
        self.assertEqual(self.bridge.sim.commands(1, timeout=0.3), [])
        # Standard error: each refusal and each closing counted, at most one
        # line per way in and interval.
        cut = {"raw socket": (r"closed the connection from .*: a line left unfinished for 10 s$", 16 - 1),
               "VXI-11": (r"closed the VXI-11 connection from .*: a record left unfinished for 10 s$", 32),
               "portmapper": (r"closed the portmapper connection from .*: a call left unfinished for 10 s$", 32),
               # 32 places: the slow head and 31 half ones, then the other 19 in their turn
               "HTTP": (r"closed the HTTP connection from .*: a request not whole within 10 s$", 51)}
        expected = {
            "raw socket": (r"clients connected already; closed the connection from ", refused["raw"]),
            "VXI-11": (r"VXI-11 connections open already; closed the one from ", refused["vxi11"]),
            "portmapper": (r"portmapper connections open already; closed the one from ", 50 - 32),
        }
        for way, (full, attempts) in cut.items():
            what = rf"closed in the last 10 s: a \S+ (left unfinished for|not whole within) 10 s \({way}\)"
            wait_for(lambda: self.counted(what, full) >= attempts, 3 * INTERVAL)
            with self.subTest(closed=way):
                self.assert_counted(what, full, attempts)
        for way, (full, attempts) in expected.items():
            what = rf"refused in the last 10 s: every place taken \({way}\)"
            wait_for(lambda: self.counted(what, full) >= attempts, 2 * INTERVAL)
            with self.subTest(refused=way):
                self.assert_counted(what, full, attempts)
        print(f"\nhalf-sent: a new raw client served {raw_at:.1f} s after, VXI-11 {vxi11_at:.1f} s, "
              f"a page {page_at:.1f} s; the slow head cut after {trickled['http'][1]:.1f} s", file=sys.stderr)

    def test_the_client_idle_longest_gives_its_place_when_all_are_taken(self):
        # The core channel's 32 (first: a link's calls meet the raw client's
        # lock below with error 11): the first will hold the lock, the second
        # has a link and asked once, the others connected after it.
        cores = []
        for k in range(32):
            v = self.keep(Vxi11())
            if k < 2:
                error, link, _ = v.create_link()
                self.assertEqual(error, 0)
                if k == 0:
                    locked = link
                else:
                    self.assertEqual(v.query(link, "*IDN?"), self.idn)
                    vxi11_idle_since = time.monotonic()
            cores.append(v)
        # The raw socket's 16 places: the first client waits for a sweep's end
        # (*OPC?), the second holds the generator's lock, the others asked
        # once, in turn.
        raws = []
        for k in range(16):
            client = raw_client()
            self.keep(client[1])
            self.keep(client[0])
            if k == 0:
                client[0].sendall(b"FREQ:STAR 1000;STOP 2000;MODE SWE;:SWE:POIN 2;DWEL 100;:INIT\n*OPC?\n")
            elif k == 1:
                self.assertEqual(raw_query(client, "SYST:LOCK:REQ?"), "1")
            else:
                self.assertEqual(raw_query(client, "*IDN?"), self.idn)
            raws.append(client)
            if k == 2:
                raw_idle_since = time.monotonic()
        # The portmapper's 32, each asked once.
        maps = []
        for _ in range(32):
            m = self.keep(Rpc(PORTMAP))
            self.assertEqual(getport(m), CORE)
            maps.append(m)

        # Nobody has been idle 30 s: a burst of newcomers is refused, and said
        # in a line or two, not one each.
        refused = {"raw socket": 0, "VXI-11": 0, "portmapper": 0}
        for k in range(300):
            s = socket.create_connection((SERVER, RAW), timeout=5)
            self.assertTrue(closed_by_bridge(s, 5))
            s.close()
            refused["raw socket"] += 1
        for port, way in ((CORE, "VXI-11"), (PORTMAP, "portmapper")):
            for k in range(100):
                s = socket.create_connection((SERVER, port), timeout=5)
                self.assertTrue(closed_by_bridge(s, 5))
                s.close()
                refused[way] += 1

        # Once the idle longest has been idle 30 s, a newcomer takes its place.
        def newcomer(way, ask):
            answer = ask()
            if answer is None:
                refused[way] += 1
            return answer
        raw_wait = wait_for(lambda: newcomer("raw socket", served_raw) == self.idn, EVICT_AFTER + SLACK, 1.0)
        self.assertIsNotNone(raw_wait)
        raw_at = time.monotonic() - raw_idle_since
        self.assertGreater(raw_at, EVICT_AFTER - 1)
        # The one that gave its place is the idle longest that held nothing:
        # not the raw client waiting for its sweep, nor the one idle longer
        # that holds the lock.
        self.assertTrue(closed_by_bridge(raws[2][0], 5))
        for client in raws[0:2] + raws[3:]:
            self.assertFalse(closed_by_bridge(client[0], 0.05))
        self.assertEqual(raw_query(raws[1], "SYST:LOCK:OWN?"), '"SOCKET",1')
        # Given back, for a link to take.
        raws[1][0].sendall(b"SYST:LOCK:REL\n")
        self.assertEqual(raw_query(raws[1], "SYST:LOCK:OWN?"), '"NONE",0')
        self.assertEqual(cores[0].lock(locked), 0)

        def new_link():
            try:
                v = self.keep(Vxi11(3))
                error, link, _ = v.create_link()
                return (v, link) if error == 0 else None
            except OSError:
                return None
        got = []
        vxi11_wait = wait_for(lambda: got.append(newcomer("VXI-11", new_link)) or got[-1], EVICT_AFTER + SLACK, 1.0)
        self.assertIsNotNone(vxi11_wait)
        vxi11_at = time.monotonic() - vxi11_idle_since
        self.assertGreater(vxi11_at, EVICT_AFTER - 1)
        portmap_wait = wait_for(lambda: newcomer("portmapper", lambda: self.getport_new()) == CORE, SLACK, 1.0)
        self.assertIsNotNone(portmap_wait)

        # The raw clients that kept their places are served; of the links,
        # the lock holder keeps its place (the newcomer's link is still held
        # off by it), as do the rest.
        for client in raws[1:2] + raws[3:]:
            self.assertEqual(raw_query(client, "*IDN?"), self.idn)
        self.assertTrue(closed_by_bridge(cores[1].sock, 5))
        v, link = got[-1]
        self.assertEqual(v.query(link, "*IDN?"), "error 11")
        self.assertEqual(cores[0].unlock(locked), 0)
        self.assertEqual(v.query(link, "*IDN?"), self.idn)
        for other in cores[2:]:
            self.assertFalse(closed_by_bridge(other.sock, 0.05))
        self.assertTrue(closed_by_bridge(maps[0].sock, 5))
        for m in maps[1:]:
            self.assertEqual(getport(m), CORE)

        for way in refused:
            what = rf"refused in the last 10 s: every place taken \({way}\)"
            full = {"raw socket": "clients connected already; closed the connection from ",
                    "VXI-11": "VXI-11 connections open already; closed the one from ",
                    "portmapper": "portmapper connections open already; closed the one from "}[way]
            wait_for(lambda: self.counted(what, full) >= refused[way], 2 * INTERVAL)
            with self.subTest(refused=way):
                said, counts = self.assert_counted(what, full, refused[way])
                # The burst of hundreds is one line said at once, and a count.
                self.assertLess(len(said) + len(counts), 2 + (EVICT_AFTER + SLACK) // INTERVAL + 2)
        for way, closed in (("raw socket", "client"), ("VXI-11", "VXI-11 connection"), ("portmapper", "portmapper connection")):
            self.assertEqual(len(self.bridge.lines(rf"gave the place of the {closed} from .*, idle for \d+ s, to a new one$")), 1, way)
        print(f"\nidle: a new raw client took the place of one idle for {raw_at:.1f} s, VXI-11 {vxi11_at:.1f} s", file=sys.stderr)

    def getport_new(self):
        try:
            m = Rpc(PORTMAP, 3)
            try:
                return getport(m)
            finally:
                m.close()
        except OSError:
            return None

    def counted(self, what, full):
        said = self.bridge.lines(full)
        counts = self.bridge.lines(rf"^fgen-scpi: (\d+) connections? {what}$")
        return len(said) + sum(int(re.match(r"^fgen-scpi: (\d+)", line).group(1)) for _, line in counts)


if __name__ == "__main__":
    unittest.main(verbosity=2)
