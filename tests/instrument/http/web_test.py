#!/usr/bin/python3
"""fgen-scpi's web pages over plain HTTP: the LXI identification document
against the LXI schema, the welcome page against *IDN?, and the safety of the
HTTP side: who may change state, and bad requests that must neither get
through nor hold up a SCPI client.

    netns.sh /usr/bin/python3 scpi_web_test.py FGEN_SIM FGEN_SCPI SCHEMA
"""
import os
import socket
import subprocess
import sys
import threading
import time
import unittest
import xml.etree.ElementTree as ET

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "support"))
from fgen_web import Bridge, PageText, Scpi, Sim, post_scpi, request, schema_errors, wait_until  # noqa: E402

FGEN_SIM, FGEN_SCPI, SCHEMA = sys.argv[1:4]
del sys.argv[1:4]
LXI = "{http://lxistandard.org/schemas/InstrumentIdentification/2.0}"


class Instrument(unittest.TestCase):
    """fgen-sim, the bridge with its pages, and a raw SCPI client."""
    bridge_args = ()

    def setUp(self):
        self.sim = Sim(FGEN_SIM)
        self.addCleanup(self.sim.stop)
        self.bridge = Bridge(FGEN_SCPI, self.sim, *self.bridge_args)
        # It ends cleanly, whatever the test left open (under the sanitizers:
        # no leak, no fault on the way out).
        self.addCleanup(self.stopped_cleanly)
        self.assertTrue(self.bridge.url and self.bridge.scpi_port, self.bridge.first_line)
        self.scpi = Scpi(self.bridge.scpi_port)
        self.addCleanup(self.scpi.close)

    def stopped_cleanly(self):
        status, err = self.bridge.stop()
        self.assertEqual(status, 0, err)
        self.assertNotRegex(err, "Sanitizer|runtime error")

    def get(self, path, **kw):
        return request(self.bridge, "GET", path, **kw)


class Identification(Instrument):
    def test_the_document_validates_and_names_the_instrument_as_idn_does(self):
        status, headers, text = self.get("/lxi/identification")
        self.assertEqual(status, 200)
        self.assertTrue(headers["Content-Type"].startswith("text/xml"), headers)
        self.assertIsNone(schema_errors(text, SCHEMA), text)
        root = ET.fromstring(text)
        maker, model, serial, firmware = self.scpi.query("*IDN?").split(",")
        self.assertEqual([root.find(LXI + n).text for n in ("Manufacturer", "Model", "SerialNumber", "FirmwareRevision")],
                         [maker, model, serial, firmware])
        self.assertTrue(root.find(LXI + "ManufacturerDescription").text)
        self.assertEqual(root.find(LXI + "IdentificationURL").text, self.bridge.url + "lxi/identification")
        interfaces = root.findall(LXI + "Interface")
        self.assertEqual([i.get("InterfaceType") for i in interfaces], ["LXI"])
        # Every way in: VXI-11 (found through the portmapper here) and the raw socket.
        self.assertEqual(self.bridge.instr, "TCPIP::127.0.0.1::INSTR", self.bridge.first_line)
        self.assertEqual([a.text for a in interfaces[0].findall(LXI + "InstrumentAddressString")],
                         [self.bridge.instr, f"TCPIP::127.0.0.1::{self.bridge.scpi_port}::SOCKET"])
        self.assertEqual(interfaces[0].find(LXI + "IPAddress").text, "127.0.0.1")
        # Named by the host name only where it leads to the interface's address.
        try:
            resolved = {a[4][0] for a in socket.getaddrinfo(socket.gethostname(), None)}
        except OSError:
            resolved = set()
        self.assertEqual(interfaces[0].find(LXI + "Hostname").text,
                         socket.gethostname() if "127.0.0.1" in resolved else "127.0.0.1")


class Welcome(Instrument):
    def test_the_welcome_items_are_idns_and_the_addresses(self):
        status, headers, text = self.get("/")
        self.assertEqual(status, 200)
        self.assertIn("frame-ancestors 'none'", headers["Content-Security-Policy"])
        self.assertNotIn("http", text.replace(self.bridge.url, "").replace("http://lxistandard", ""),
                         "nothing is loaded from elsewhere")
        page = PageText()
        page.feed(text)
        maker, model, serial, firmware = self.scpi.query("*IDN?").split(",")
        self.assertEqual([page.text[i] for i in ("manufacturer", "model", "serial-number", "firmware-revision")],
                         [maker, model, serial, firmware])
        self.assertTrue(page.text["description"])
        self.assertEqual(page.text["lxi-version"], "1.6")
        self.assertEqual(page.text["host-name"], socket.gethostname())
        self.assertEqual(page.text["addresses"], "127.0.0.1")
        self.assertEqual(page.text["resources"],
                         self.bridge.instr + f"TCPIP::127.0.0.1::{self.bridge.scpi_port}::SOCKET")
        self.assertEqual(page.text["generator-0-port"], os.path.realpath(self.sim.port))
        self.assertEqual(page.text["generator-0-state"], "open")
        self.assertEqual(page.text["generator-0-serial-number"], serial)
        self.assertEqual(page.text["generator-0-resources"], page.text["resources"])
        self.assertIn("/panel", page.links)
        # The pages list the commands of the instrument's table, as --help does.
        self.assertIn("*IDN?", page.text["commands"])
        self.assertIn("[SOURce[1]:]FREQuency[:CW|:FIXed]", page.text["commands"])


class Safety(Instrument):
    def test_only_our_own_page_changes_state(self):
        # Our page's POST: it runs as SCPI, and the frequency reaches the line.
        status, _, text = post_scpi(self.bridge, "FREQ 2500\nFREQ?")
        self.assertEqual((status, text), (200, '{"answers":["2500"],"errors":[]}\n'))
        self.assertEqual(self.sim.hertz(1), [2500])
        refused = [
            ("another site's page", {"Origin": "http://evil.example", "Content-Type": "text/plain"}, None),
            ("no Origin", {"Content-Type": "text/plain"}, None),
            ("our address on another port",
             {"Origin": f"http://127.0.0.1:{self.bridge.scpi_port}", "Content-Type": "text/plain"}, None),
            ("a rebound name", {"Origin": f"http://evil.example:{self.bridge.http_port}", "Content-Type": "text/plain"},
             f"evil.example:{self.bridge.http_port}"),
        ]
        for case, headers, host in refused:
            with self.subTest(case):
                status, _, _ = request(self.bridge, "POST", "/panel/scpi", "FREQ 3000", headers, host=host)
                self.assertEqual(status, 403)
        for case, method, path in [("GET of the commands", "GET", "/panel/scpi"), ("POST to a page", "POST", "/panel")]:
            with self.subTest(case):
                self.assertEqual(request(self.bridge, method, path, "FREQ 3000",
                                         {"Origin": "http://" + self.bridge.host, "Content-Type": "text/plain"})[0], 405)
        self.assertEqual(self.sim.hertz(2, timeout=0.5), [2500])
        self.assertEqual(self.scpi.query("FREQ?"), "2500")

    def test_a_request_that_does_not_name_the_instrument_is_refused(self):
        for host in ("evil.example", f"evil.example:{self.bridge.http_port}", "127.0.0.1",
                     f"127.0.0.1:{self.bridge.http_port + 1}", ""):
            with self.subTest(host=host):
                self.assertEqual(self.get("/", host=host)[0], 403)
        for host in (f"localhost:{self.bridge.http_port}", f"LOCALHOST:{self.bridge.http_port}",
                     f"{socket.gethostname()}:{self.bridge.http_port}"):
            with self.subTest(host=host):
                self.assertEqual(self.get("/", host=host)[0], 200)

    def test_bad_requests_get_their_http_errors_and_change_nothing(self):
        page = {"Origin": "http://" + self.bridge.host, "Content-Type": "text/plain"}
        cases = [
            ("URL not UTF-8", "GET", "/%FF", None, {}, 400),
            ("URL with a control character", "GET", "/panel%01", None, {}, 400),
            ("query not UTF-8", "GET", "/?a=%C0%80", None, {}, 400),
            ("body not UTF-8", "POST", "/panel/scpi", b"FREQ 3000\xff", page, 400),
            ("body too large", "POST", "/panel/scpi", b"FREQ 3000;" * 500, page, 413),
            ("not text", "POST", "/panel/scpi", "FREQ 3000", dict(page, **{"Content-Type": "application/json"}), 415),
            ("head too large", "GET", "/", None, {"X-Padding": "a" * 20000}, 431),
            ("no such page", "GET", "/admin", None, {}, 404),
        ]
        for case, method, path, body, headers, expected in cases:
            with self.subTest(case):
                self.assertEqual(request(self.bridge, method, path, body, headers)[0], expected)
        # Malformed requests, on a raw socket: a request line with a word too
        # many, HTTP/1.1 without a Host.
        for raw in (b"GET / HTTP/1.1 extra\r\nHost: " + self.bridge.host.encode() + b"\r\n\r\n",
                    b"GET / HTTP/1.1\r\n\r\n"):
            with self.subTest(raw=raw), socket.create_connection(("127.0.0.1", self.bridge.http_port), timeout=5) as s:
                s.sendall(raw)
                self.assertRegex(s.recv(4096).decode("latin-1"), r"^HTTP/1\.[01] 400 ")
        self.assertEqual(self.sim.commands(1, timeout=0.3), [])
        self.assertEqual(self.get("/")[0], 200)  # and the pages are still served

    def test_slow_and_oversized_requests_hold_up_no_scpi_client(self):
        # A client that sends its request one byte at a time, another that
        # sends a head too large for its buffer, and one that declares a body
        # it never sends: meanwhile the SCPI client is answered as ever.
        slow = socket.create_connection(("127.0.0.1", self.bridge.http_port), timeout=30)
        self.addCleanup(slow.close)
        stalled = socket.create_connection(("127.0.0.1", self.bridge.http_port), timeout=30)
        self.addCleanup(stalled.close)
        stalled.sendall(b"POST /panel/scpi HTTP/1.1\r\nHost: " + self.bridge.host.encode() + b"\r\nOrigin: http://" +
                        self.bridge.host.encode() + b"\r\nContent-Type: text/plain\r\nContent-Length: 100\r\n\r\nFREQ")
        big = socket.create_connection(("127.0.0.1", self.bridge.http_port), timeout=30)
        self.addCleanup(big.close)
        head = b"GET / HTTP/1.1\r\nHost: " + self.bridge.host.encode() + b"\r\n"
        stop = threading.Event()

        def trickle():
            for byte in head:
                if stop.is_set():
                    return
                slow.send(bytes([byte]))
                time.sleep(0.05)
        sender = threading.Thread(target=trickle)
        sender.start()
        self.addCleanup(sender.join)
        self.addCleanup(stop.set)
        big.sendall(head + b"X-Padding: " + b"a" * 60000 + b"\r\n\r\n")
        worst = 0.0
        for k in range(40):
            start = time.monotonic()
            self.assertEqual(self.scpi.query("FREQ?"), "1000")
            worst = max(worst, time.monotonic() - start)
            time.sleep(0.025)
        # A server that waited for any of them would hold the answer for
        # seconds (the slow head alone takes several); a loop that never waits
        # answers in well under a millisecond on an idle machine.
        self.assertLess(worst, 0.5)
        self.assertRegex(big.recv(4096).decode("latin-1"), r"^HTTP/1\.[01] 431 ")
        stop.set()
        # Both slow ones are let go once they have been idle for 10 s.
        for s in (slow, stalled):
            start = time.monotonic()
            try:
                while s.recv(4096):
                    pass
            except ConnectionResetError:
                pass
            self.assertLess(time.monotonic() - start, 15)
        self.assertEqual(self.sim.commands(1, timeout=0.2), [])


class Connections(Instrument):
    def test_live_panels_and_connections_are_bounded(self):
        def stream():
            s = socket.create_connection(("127.0.0.1", self.bridge.http_port), timeout=5)
            self.addCleanup(s.close)
            s.sendall(b"GET /panel/events HTTP/1.1\r\nHost: " + self.bridge.host.encode() + b"\r\n\r\n")
            return s, s.recv(4096).decode("latin-1")
        streams = [stream() for _ in range(16)]
        for _, head in streams:
            self.assertRegex(head, r"^HTTP/1\.1 200 ")
            self.assertIn("Content-Type: text/event-stream", head)
        _, head = stream()
        self.assertRegex(head, r"^HTTP/1\.1 503 ")  # the 17th panel
        # 32 connections in all (the 17th panel's is kept alive too): one
        # more waits unserved, the SCPI client is served as ever, and once
        # places are free it is answered.
        idle = []
        for _ in range(32 - 17):
            s = socket.create_connection(("127.0.0.1", self.bridge.http_port), timeout=5)
            self.addCleanup(s.close)
            idle.append(s)
        self.assertEqual(self.scpi.query("*IDN?").split(",")[1], "fgen-scpi")
        time.sleep(0.2)  # the server has taken them all
        extra = socket.create_connection(("127.0.0.1", self.bridge.http_port), timeout=5)
        self.addCleanup(extra.close)
        extra.sendall(b"GET / HTTP/1.1\r\nHost: " + self.bridge.host.encode() + b"\r\n\r\n")
        extra.settimeout(0.5)
        self.assertRaises(TimeoutError, extra.recv, 4096)
        self.assertEqual(self.scpi.query("FREQ?"), "1000")
        for s in idle:
            s.close()
        extra.settimeout(5)
        self.assertRegex(extra.recv(4096).decode("latin-1"), r"^HTTP/1\.1 200 ")
        # A change reaches every open panel.
        self.scpi.write("FREQ 2500")
        for s, _ in streams:
            text = ""
            while '"hertz":2500' not in text:
                text += s.recv(4096).decode("latin-1")
            self.assertIn('"readout":"2.5 kHz"', text)


class ReadOnly(Instrument):
    bridge_args = ("--http-readonly",)

    def test_pages_without_control(self):
        status, _, text = post_scpi(self.bridge, "FREQ 2500")
        self.assertEqual(status, 403)
        self.assertIn("read-only", text)
        status, _, text = self.get("/panel")
        self.assertEqual(status, 200)
        self.assertIn('id="readonly"', text)
        self.assertIn('id="send" type="submit" disabled', text)
        self.assertEqual(self.sim.commands(1, timeout=0.3), [])


class Limits(unittest.TestCase):
    def test_command_line(self):
        cases = [
            (["--http"], 2, "--http needs a port"),
            (["--http", "65536"], 2, "--http needs a port 0..65535"),
            (["--http", "80x"], 2, "--http needs a port 0..65535"),
            (["--no-http", "--http-readonly"], 2, "--no-http leaves no web pages"),
        ]
        for args, status, message in cases:
            with self.subTest(args=args):
                r = subprocess.run([FGEN_SCPI, "/dev/null", *args], capture_output=True, text=True, timeout=10)
                self.assertEqual(r.returncode, status, r.stderr)
                self.assertIn(message, r.stderr)

    def test_an_http_port_taken_is_refused_at_start(self):
        sim = Sim(FGEN_SIM)
        self.addCleanup(sim.stop)
        with socket.socket() as taken:
            taken.bind(("127.0.0.1", 0))
            taken.listen()
            port = taken.getsockname()[1]
            r = subprocess.run([FGEN_SCPI, sim.port, "--listen", "127.0.0.1:0", "--http", str(port)],
                               capture_output=True, text=True, timeout=10)
        self.assertEqual(r.returncode, 1)
        self.assertIn(f"cannot serve HTTP on 127.0.0.1:{port}: Address already in use", r.stderr)

    def test_default_port_is_80_where_it_may_bind_it(self):
        # Root in a namespace of our own: port 80 is ours.
        sim = Sim(FGEN_SIM)
        self.addCleanup(sim.stop)
        p = subprocess.Popen([FGEN_SCPI, sim.port, "--listen", "127.0.0.1:0"], stdout=subprocess.PIPE, text=True)
        first = p.stdout.readline()
        p.terminate()
        p.wait(5)
        p.stdout.close()
        if os.geteuid() == 0:
            self.assertIn(", http://127.0.0.1/, generator on ", first)
        else:
            self.assertIn(", http://127.0.0.1:8080/, generator on ", first)


if __name__ == "__main__":
    unittest.main(verbosity=2)
