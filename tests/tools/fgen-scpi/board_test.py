"""fgen-scpi as a lab board with three generators, driven across a LAN.

Run by tests/support/lan.sh: this script runs on the client host; the
bridge runs on the instrument's host (its own network namespace, reached
over a veth pair), listening on every address, with three fgen-sim
generators behind links as /dev/serial/by-id/ names would be. The clients
are the lab's: Debian's pyvisa-py, lxi-tools, raw sockets and curl.
"""
import http.client
import json
import os
import re
import signal
import socket
import subprocess
import sys
import tempfile
import threading
import time
import unittest
import xml.etree.ElementTree as ET

import pyvisa

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "support"))
import fgen_web  # noqa: E402

FGEN_SIM, FGEN_SCPI, VERSION = sys.argv[1:4]
SERVER_NS = os.environ["FGEN_LAN_SERVER_NS"]
HOST = os.environ["FGEN_LAN_SERVER_ADDR"]
LXI = "{http://lxistandard.org/schemas/InstrumentIdentification/2.0}"


def wait_for(predicate, timeout):
    end = time.monotonic() + timeout
    while time.monotonic() < end:
        if predicate():
            return True
        time.sleep(0.05)
    return predicate()


class Board(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.dir = tempfile.TemporaryDirectory()
        cls.links = [os.path.join(cls.dir.name, f"usb-fgen_{k}") for k in range(3)]
        cls.sims = [fgen_web.Sim(FGEN_SIM, "--link", link) for link in cls.links]
        cls.bridge = subprocess.Popen(
            ["ip", "netns", "exec", SERVER_NS, FGEN_SCPI, *cls.links, "--listen", "0.0.0.0:5025", "--http", "8080"],
            stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        cls.start_lines = [cls.bridge.stdout.readline().strip() for _ in cls.links]
        cls.err = []
        cls.err_changed = threading.Condition()

        def read_err():
            for line in cls.bridge.stderr:
                with cls.err_changed:
                    cls.err.append(line.rstrip("\n"))
                    cls.err_changed.notify_all()
        cls.err_reader = threading.Thread(target=read_err, daemon=True)
        cls.err_reader.start()
        cls.rm = pyvisa.ResourceManager("@py")

    @classmethod
    def tearDownClass(cls):
        cls.rm.close()
        cls.bridge.send_signal(signal.SIGTERM)
        cls.bridge.wait(10)
        cls.err_reader.join(5)
        for sim in cls.sims:
            sim.stop()
        cls.dir.cleanup()

    def said(self, text, count=1, timeout=5):
        """Whether standard error has said `text` `count` times within `timeout`."""
        with self.err_changed:
            self.err_changed.wait_for(lambda: sum(text in l for l in self.err) >= count, timeout)
            return sum(text in l for l in self.err)

    def raw(self, port, line):
        with socket.create_connection((HOST, port), timeout=5) as s:
            s.sendall(line.encode() + b"\n")
            answer = b""
            while not answer.endswith(b"\n"):
                chunk = s.recv(4096)
                if not chunk:
                    break
                answer += chunk
        return answer.decode().rstrip("\n")

    def visa(self, resource):
        inst = self.rm.open_resource(resource, read_termination="\n", write_termination="\n", timeout=5000)
        self.addCleanup(inst.close)
        return inst

    def curl(self, path):
        return subprocess.run(["curl", "-sS", "--max-time", "5", f"http://{HOST}:8080{path}"],
                              capture_output=True, text=True, check=True).stdout

    def idn(self, k):
        return fgen_web.identity(self.links[k], VERSION)

    def test_01_the_start_lines_name_each_generator_at_an_address_the_lan_reaches(self):
        self.assertEqual(self.start_lines, [
            f"fgen-scpi: TCPIP::{HOST}::INSTR (VXI-11), TCPIP::{HOST}::5025::SOCKET, http://{HOST}:8080/, "
            f"generator on {self.links[0]}",
            f"fgen-scpi: TCPIP::{HOST}::inst1::INSTR (VXI-11), TCPIP::{HOST}::5026::SOCKET, "
            f"http://{HOST}:8080/inst1/panel, generator on {self.links[1]}",
            f"fgen-scpi: TCPIP::{HOST}::inst2::INSTR (VXI-11), TCPIP::{HOST}::5027::SOCKET, "
            f"http://{HOST}:8080/inst2/panel, generator on {self.links[2]}",
        ], "\n".join(self.err))
        self.assertNotIn("0.0.0.0", "".join(self.start_lines))

    def test_02_each_command_reaches_its_own_generator_by_every_way_in(self):
        for k, resource in enumerate([f"TCPIP::{HOST}::inst0::INSTR", f"TCPIP::{HOST}::inst1::INSTR",
                                      f"TCPIP::{HOST}::inst2::INSTR"]):
            inst = self.visa(resource)
            self.assertEqual(inst.query("*IDN?"), self.idn(k))
            inst.write(f"FREQ {1000 + k}")
            self.assertEqual(inst.query("*OPC?"), "1")
        self.assertEqual(self.visa(f"TCPIP::{HOST}::INSTR").query("FREQ?"), "1000", "TCPIP::host::INSTR is inst0")
        for k in range(3):
            self.assertEqual(self.raw(5025 + k, f"FREQ {2000 + k};*OPC?;FREQ?"), f"1;{2000 + k}")
        lxi = subprocess.run(["lxi", "scpi", "-a", HOST, "FREQ 3000"], capture_output=True, text=True, timeout=20)
        self.assertEqual(lxi.returncode, 0, lxi.stderr)
        lxi = subprocess.run(["lxi", "scpi", "-r", "-p", "5026", "-a", HOST, "FREQ 3001"], capture_output=True,
                             text=True, timeout=20)
        self.assertEqual(lxi.returncode, 0, lxi.stderr)
        self.assertEqual([s.hertz(3)[-3:] for s in self.sims],
                         [[1000, 2000, 3000], [1001, 2001, 3001], [1002, 2002]])

    def test_03_a_lock_on_one_generator_leaves_the_others_free(self):
        holder = self.visa(f"TCPIP::{HOST}::inst0::INSTR")
        holder.lock_excl()
        other0 = self.visa(f"TCPIP::{HOST}::inst0::INSTR")
        other0.timeout = 500
        with self.assertRaises(pyvisa.errors.VisaIOError):
            other0.write("FREQ 4000")
        other1 = self.visa(f"TCPIP::{HOST}::inst1::INSTR")
        other1.write("FREQ 4001")
        self.assertEqual(other1.query("FREQ?"), "4001")
        holder.unlock()
        self.assertEqual(self.sims[1].hertz()[-1], 4001)

    def test_04_discovery_finds_the_board_once(self):
        found = subprocess.run(["lxi", "discover", "--timeout", "2"], capture_output=True, text=True, timeout=30)
        self.assertEqual(found.returncode, 0, found.stderr)
        self.assertEqual(found.stdout.count("Found \""), 1, found.stdout)
        self.assertIn(f'Found "{self.idn(0)}" on address {HOST}', found.stdout)

    def test_05_the_identification_and_the_welcome_page_list_every_generator(self):
        root = ET.fromstring(self.curl("/lxi/identification"))
        interfaces = root.findall(LXI + "Interface")
        addresses = [i.find(LXI + "IPAddress").text for i in interfaces]
        self.assertEqual(addresses[0], HOST, "the address the client reached comes first")
        self.assertNotIn("127.0.0.1", addresses, "no loopback for a client elsewhere")
        self.assertEqual(interfaces[0].find(LXI + "Hostname").text, HOST, "the host's name leads elsewhere here")
        self.assertEqual([a.text for a in interfaces[0].findall(LXI + "InstrumentAddressString")], [
            f"TCPIP::{HOST}::INSTR", f"TCPIP::{HOST}::5025::SOCKET",
            f"TCPIP::{HOST}::inst1::INSTR", f"TCPIP::{HOST}::5026::SOCKET",
            f"TCPIP::{HOST}::inst2::INSTR", f"TCPIP::{HOST}::5027::SOCKET"])
        welcome = self.curl("/")
        for k in range(3):
            self.assertIn(f'id="generator-{k}-panel" href="{"/panel" if k == 0 else f"/inst{k}/panel"}"', welcome)
            self.assertIn(f'<span id="generator-{k}-serial-number">{self.idn(k).split(",")[2]}</span>', welcome)
        self.assertNotIn("127.0.0.1", welcome)
        self.assertIn("inst2", self.curl("/inst2/panel"))

    def test_06_an_unplugged_generator_fails_with_241_and_comes_back(self):
        sim = self.sims[1]
        sim.stop()  # its link goes with it
        self.assertEqual(self.said("has gone", 1), 1)
        self.assertTrue(wait_for(lambda: self.raw(5026, "FREQ 5001;SYST:ERR?").startswith('-241,"Hardware missing;'), 5))
        self.assertEqual(self.raw(5025, "FREQ 5000;*OPC?"), "1", "the others go on")
        self.assertIn('id="generator-1-state">missing', self.curl("/"))
        # The same name again, on a new pseudo-terminal.
        self.sims[1] = fgen_web.Sim(FGEN_SIM, "--link", self.links[1])
        self.assertEqual(self.said(self.links[1] + " is back", 1), 1)
        answers = []
        self.assertTrue(wait_for(lambda: answers.append(self.raw(5026, "FREQ 5101;*OPC?;SYST:ERR?")) or
                                 answers[-1] == '1;0,"No error"', 5), (answers[-3:], self.err))
        self.assertEqual(self.sims[1].hertz(1), [5101], "commands go out again")
        self.assertIn('id="generator-1-state">open', self.curl("/"))

    def test_07_a_name_that_leads_to_a_new_generator_is_followed(self):
        old = self.sims[2]
        new = fgen_web.Sim(FGEN_SIM)
        self.addCleanup(new.stop)
        moved = self.links[2] + ".new"
        os.symlink(new.port, moved)
        os.replace(moved, self.links[2])  # as udev moves a by-id link
        self.assertGreaterEqual(self.said("leads to another device", 1), 1)
        self.assertTrue(wait_for(lambda: self.raw(5027, "FREQ 6002;*OPC?;SYST:ERR?") == '1;0,"No error"', 5))
        self.assertEqual(new.hertz(1), [6002])
        self.assertNotIn(6002, old.hertz())

    # The generator's lock across the LAN: taken by any way in, it holds every
    # way in, and a lock on inst0 leaves inst1 free.

    def page(self, path="/panel/events"):
        """A live panel's event stream: its socket and the page's id from its first event."""
        s = socket.create_connection((HOST, 8080), timeout=5)
        self.addCleanup(s.close)
        s.sendall(f"GET {path} HTTP/1.1\r\nHost: {HOST}:8080\r\n\r\n".encode())
        text = ""
        while not re.search(r"event: page\ndata: (\w+)\n\ndata: \{.*\}\n\n", text):
            text += s.recv(4096).decode()
        return s, re.search(r"event: page\ndata: (\w+)\n", text).group(1), text

    def post(self, page, body):
        """The page's POST of SCPI lines, as the page sends it: (status, answer)."""
        connection = http.client.HTTPConnection(HOST, 8080, timeout=10)
        self.addCleanup(connection.close)
        connection.request("POST", "/panel/scpi", body, {"Origin": f"http://{HOST}:8080", "Fgen-Page": page,
                                                          "Content-Type": "text/plain;charset=utf-8"})
        response = connection.getresponse()
        return response.status, json.loads(response.read())

    def test_08_a_links_lock_holds_the_raw_socket_and_the_page_off(self):
        holder = self.visa(f"TCPIP::{HOST}::inst0::INSTR")
        holder.write("FREQ 7000")
        self.assertEqual(holder.query("*OPC?"), "1")
        self.assertTrue(wait_for(lambda: self.sims[0].hertz()[-1:] == [7000], 3))
        holder.lock_excl()
        sent = self.sims[0].hertz()
        _, page, _ = self.page()
        locked = '-203,"Command protected;locked by a VXI-11 link"'
        with socket.create_connection((HOST, 5025), timeout=5) as raw:
            raw.sendall(b"FREQ 2222\nFREQ?;SYST:ERR?;:SYST:LOCK:REQ?;OWN?\n")
            self.assertEqual(raw.makefile("rb").readline().decode().rstrip("\n"), f'7000;{locked};0;"VXI-11",0')
        self.assertEqual(self.post(page, "FREQ 3333\nSYST:LOCK:REQ?"), (200, {"answers": ["0"], "errors": [locked]}))
        stream, _, text = self.page()
        self.assertIn('"lock":{"held":true,"way":"VXI-11","holder":"a VXI-11 link","mine":false}', text)
        self.assertEqual(holder.query("FREQ?"), "7000")
        self.assertEqual(self.sims[0].hertz(len(sent) + 1, timeout=0.5), sent, "nothing of theirs reached the generator")
        # The holder sets it; inst1 is free meanwhile.
        holder.write("FREQ 4444")
        self.assertEqual(holder.query("*OPC?"), "1")
        free = len(self.sims[1].hertz())
        self.assertEqual(self.raw(5026, "FREQ 2223;*OPC?;SYST:ERR?"), '1;0,"No error"')
        self.assertEqual(self.sims[1].hertz(free + 1)[free:], [2223])
        holder.unlock()
        self.assertEqual(self.raw(5025, "FREQ 2222;*OPC?;SYST:LOCK:OWN?"), '1;"NONE",0')
        self.assertEqual(self.sims[0].hertz(len(sent) + 2), sent + [4444, 2222])

    def test_09_a_lock_taken_by_the_raw_socket_or_a_page_holds_the_links_off_until_its_client_goes(self):
        link = self.visa(f"TCPIP::{HOST}::inst0::INSTR")
        link.timeout = 1000
        other = self.visa(f"TCPIP::{HOST}::inst1::INSTR")
        sent = self.sims[0].hertz()
        raw = socket.create_connection((HOST, 5025), timeout=5)
        self.addCleanup(raw.close)
        answers = raw.makefile("rb")
        raw.sendall(b"SYST:LOCK:REQ?;OWN?\n")
        self.assertEqual(answers.readline().decode().rstrip("\n"), '1;"SOCKET",1')
        # The links get error 11, as from another link: device_lock refused, a write refused.
        with self.assertRaises(pyvisa.errors.VisaIOError) as refused:
            link.lock_excl()
        self.assertEqual(refused.exception.error_code, pyvisa.constants.StatusCode.error_resource_locked)
        with self.assertRaises(pyvisa.errors.VisaIOError):
            link.write("FREQ 5555")
        other.write("FREQ 5556")  # inst1 is free
        self.assertEqual(other.query("FREQ?"), "5556")
        raw.sendall(b"FREQ 6666;*OPC?\n")
        self.assertEqual(answers.readline().decode().rstrip("\n"), "1")
        # The raw client closes: its lock goes with it.
        answers.close()
        raw.close()
        self.assertTrue(wait_for(lambda: self.raw(5025, "SYST:LOCK:OWN?") == '"NONE",0', 5))
        link.write("FREQ 5555")
        self.assertEqual(link.query("FREQ?"), "5555")
        # A page's lock holds the links off in the same way, until its stream ends.
        stream, page, _ = self.page()
        self.assertEqual(self.post(page, "SYST:LOCK:REQ?\nFREQ 7777"), (200, {"answers": ["1"], "errors": []}))
        with self.assertRaises(pyvisa.errors.VisaIOError) as refused:
            link.lock_excl()
        self.assertEqual(refused.exception.error_code, pyvisa.constants.StatusCode.error_resource_locked)
        stream.close()
        self.assertTrue(wait_for(lambda: self.raw(5025, "SYST:LOCK:OWN?") == '"NONE",0', 5))
        link.lock_excl()
        link.unlock()
        self.assertEqual(self.sims[0].hertz(len(sent) + 3), sent + [6666, 5555, 7777])


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=2)
