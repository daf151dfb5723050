#!/usr/bin/python3
"""fgen-scpi found by name: published over mDNS/DNS-SD through Avahi, and
seen from another host of a LAN as lab users look for it, with avahi-browse
and `lxi discover -m`.

Two hosts (tests/support/lan.sh), each with a D-Bus and an Avahi daemon of
its own in a private /run (tests/support/mdns_host.sh), joined by two cables:
lan0 (10.77.0.0/24, fd00:77::/64) and lan1 (10.78.0.0/24), which the test
adds. The instrument's host is "board", the client's "bench"; this script
runs in the client's network namespace, and each program runs on its host
(its network, its /run) through nsenter.

    lan.sh /usr/bin/python3 mdns_test.py FGEN_SIM FGEN_SCPI SCHEMA
"""
import http.client
import os
import re
import shutil
import signal
import socket
import subprocess
import sys
import threading
import time
import unittest
import xml.etree.ElementTree as ET

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "support"))
import fgen_web  # noqa: E402

FGEN_SIM, FGEN_SCPI, SCHEMA = sys.argv[1:4]
del sys.argv[1:4]
MDNS_HOST = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "support", "mdns_host.sh")
SERVER_NS = os.environ["FGEN_LAN_SERVER_NS"]
CLIENT_NS = os.environ["FGEN_LAN_CLIENT_NS"]
SERVER = os.environ["FGEN_LAN_SERVER_ADDR"]
SERVER6 = os.environ["FGEN_LAN_SERVER_ADDR6"]
CLIENT = os.environ["FGEN_LAN_CLIENT_ADDR"]
TYPES = ("_lxi._tcp", "_http._tcp", "_vxi-11._tcp", "_scpi-raw._tcp")
LXI = "{http://lxistandard.org/schemas/InstrumentIdentification/2.0}"
MDNS = "{urn:fgen-panel:mdns}"


class Host:
    """A host of the LAN with its own D-Bus and Avahi; its programs run in
    its namespaces through nsenter."""

    def __init__(self, netns, name, interfaces):
        self.process = subprocess.Popen(
            ["ip", "netns", "exec", netns, MDNS_HOST, "--interfaces", interfaces, name,
             "sh", "-c", 'echo "$FGEN_MDNS_HOST_PID"; exec cat >/dev/null'],
            stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
        line = self.process.stdout.readline()
        if not line.strip().isdigit():
            raise RuntimeError("the instrument's host did not start")
        self.enter = ["nsenter", "-t", line.strip(), "-m", "-n"]
        # Its own bus (lan.sh points the machine's nowhere).
        self.env = {**os.environ, "DBUS_SYSTEM_BUS_ADDRESS": "unix:path=/run/dbus/system_bus_socket"}

    def avahi(self, command):
        subprocess.run([*self.enter, MDNS_HOST, command], check=True, timeout=30, env=self.env)

    def run(self, *argv):
        """What `argv` prints on this host."""
        return subprocess.run([*self.enter, *argv], capture_output=True, text=True, timeout=30, env=self.env).stdout

    def close(self):
        self.process.stdin.close()
        self.process.wait(30)
        self.process.stdout.close()


class Bridge:
    """fgen-scpi on `host`, attached to `sim`: its first line, and each later
    line of its standard output and error as it comes."""

    def __init__(self, host, sim, listen, *args, env=None):
        self.process = subprocess.Popen([*host.enter, FGEN_SCPI, sim.port, "--listen", listen, *args],
                                        stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True,
                                        env={**host.env, **(env or {})})
        self.first_line = self.process.stdout.readline().strip()
        raw = re.search(r"::(\d+)::SOCKET", self.first_line)
        web = re.search(r"http://[^/\s,]+:(\d+)/", self.first_line)
        self.raw_port = int(raw.group(1)) if raw else 0
        # *IDN?'s fields: the serial number is the generator's port's name.
        self.idn = fgen_web.identity(sim.port, VERSION).split(",")
        self.web_port = int(web.group(1)) if web else 0
        self.out, self.err = [], []
        self.changed = threading.Condition()
        self.readers = [threading.Thread(target=self._read, args=(f, lines), daemon=True)
                        for f, lines in ((self.process.stdout, self.out), (self.process.stderr, self.err))]
        for r in self.readers:
            r.start()

    def _read(self, stream, lines):
        for line in stream:
            with self.changed:
                lines.append(line.rstrip("\n"))
                self.changed.notify_all()

    def announced(self, count=1, timeout=15):
        """The lines that say an instance is announced, once there are `count`."""
        def found():
            return [l for l in self.out if l.startswith("fgen-scpi: mDNS: ")]
        with self.changed:
            self.changed.wait_for(lambda: len(found()) >= count, timeout)
            return found()

    def warnings(self, count=0, timeout=5):
        """Its mDNS warnings, once there are `count` of them (or the time is up)."""
        def found():
            return [l for l in self.err if l.startswith("fgen-scpi: mDNS: ")]
        with self.changed:
            self.changed.wait_for(lambda: len(found()) >= count, timeout)
            return found()

    def stop(self, sig=signal.SIGTERM):
        if self.process.poll() is None:
            self.process.send_signal(sig)
        try:
            status = self.process.wait(15)
        except subprocess.TimeoutExpired:
            self.process.kill()
            status = self.process.wait()
        for r in self.readers:
            r.join(5)
        self.process.stdout.close()
        self.process.stderr.close()
        return status


def unescape(name):
    """A name as avahi-browse -p writes it (\\032 for a space) as it is."""
    return re.sub(r"\\(\d{3})", lambda m: chr(int(m.group(1))), name)


def browse(service_type):
    """The resolved records of a type, as avahi-browse -rtpk lists them on
    the client's host."""
    out = BENCH.run("avahi-browse", "-rtpk", service_type)
    records = []
    for line in out.splitlines():
        fields = line.split(";", 9)
        if fields[0] != "=" or len(fields) < 10:
            continue
        records.append({"interface": fields[1], "protocol": fields[2], "name": unescape(fields[3]),
                        "type": fields[4], "host": fields[6], "address": fields[7], "port": int(fields[8]),
                        "txt": sorted(re.findall(r'"([^"]*)"', fields[9]))})
    return records


def seen(service_type, name, want=bool, timeout=15):
    """The records of `name` once `want` holds of them (or the time is up)."""
    records = []

    def ours():
        nonlocal records
        records = [r for r in browse(service_type) if r["name"] == name]
        return want(records)
    fgen_web.wait_until(ours, timeout, 0.2)
    return records


def gone(name, types=TYPES, timeout=10):
    """Whether none of `name`'s records is left."""
    return fgen_web.wait_until(lambda: all(not seen(t, name, timeout=0) for t in types), timeout, 0.2)


def query(address, port, line):
    with socket.create_connection((address, port), timeout=5) as s:
        s.sendall(line.encode() + b"\n")
        return s.makefile().readline().rstrip("\n")


def get(port, path, host):
    """GET from the instrument's web port on the LAN, naming it `host`."""
    connection = http.client.HTTPConnection(SERVER, port, timeout=10)
    try:
        connection.putrequest("GET", path, skip_host=True)
        connection.putheader("Host", host)
        connection.endheaders()
        response = connection.getresponse()
        return response.status, response.read().decode()
    finally:
        connection.close()


def setUpModule():
    global BOARD, BENCH, VERSION
    # A second cable, both ends inside the two hosts.
    subprocess.run(["ip", "-n", CLIENT_NS, "link", "add", "lan1", "type", "veth", "peer", "name", "lan1",
                    "netns", SERVER_NS], check=True)
    for ns, address in ((SERVER_NS, "10.78.0.1/24"), (CLIENT_NS, "10.78.0.2/24")):
        subprocess.run(["ip", "-n", ns, "addr", "add", address, "dev", "lan1"], check=True)
        subprocess.run(["ip", "-n", ns, "link", "set", "lan1", "up"], check=True)
    BOARD = Host(SERVER_NS, "board", "lan0,lan1")
    BENCH = Host(CLIENT_NS, "bench", "lan0,lan1")
    version = subprocess.run([FGEN_SCPI, "--version"], capture_output=True, text=True).stdout.split()[-1]
    VERSION = version


def tearDownModule():
    BOARD.close()
    BENCH.close()


class Lan(unittest.TestCase):
    def setUp(self):
        self.sim = fgen_web.Sim(FGEN_SIM)
        self.addCleanup(self.sim.stop)

    def bridge(self, listen, *args, host=None, sim=None, env=None):
        bridge = Bridge(host or BOARD, sim or self.sim, listen, *args, env=env)
        self.addCleanup(bridge.stop)
        self.assertTrue(bridge.raw_port, bridge.first_line + "\n".join(bridge.err))
        return bridge


class Published(Lan):
    NAME = "fgen-scpi inst0 on board"

    def test_every_way_in_is_found_with_its_port_and_keys_and_withdrawn_at_the_end(self):
        b = self.bridge(f"{SERVER}:0", "--http", "0")
        self.assertEqual(b.announced(), [f'fgen-scpi: mDNS: "{self.NAME}" on board.local '
                                         "(_lxi._tcp, _http._tcp, _vxi-11._tcp, _scpi-raw._tcp)"])
        lxi_txt = sorted(["txtvers=1", f"Manufacturer={b.idn[0]}", f"Model={b.idn[1]}", f"SerialNumber={b.idn[2]}",
                          f"FirmwareVersion={b.idn[3]}"])
        expected = {"_lxi._tcp": (b.web_port, lxi_txt), "_http._tcp": (b.web_port, ["path=/"]),
                    "_vxi-11._tcp": (111, []), "_scpi-raw._tcp": (b.raw_port, [])}
        for service_type, (port, txt) in expected.items():
            with self.subTest(service_type):
                # On the cable of the address it listens on, over IPv4 only.
                self.assertEqual(seen(service_type, self.NAME), [
                    {"interface": "lan0", "protocol": "IPv4", "name": self.NAME, "type": service_type,
                     "host": "board.local", "address": SERVER, "port": port, "txt": txt}])

        out = BENCH.run("lxi", "discover", "--mdns", "--timeout", "2")
        for service, port in (("lxi", b.web_port), ("vxi-11", 111), ("scpi-raw", b.raw_port)):
            self.assertIn(f'  Found "{self.NAME}" on address {SERVER}\n    {service} service on port {port}\n', out)
        # What the records lead to serves: the raw socket and VXI-11.
        self.assertEqual(query(SERVER, b.raw_port, "*IDN?"), ",".join(b.idn))
        rc = subprocess.run(["lxi", "scpi", "--address", SERVER, "*IDN?"], capture_output=True, text=True, timeout=30)
        self.assertEqual(rc.stdout, ",".join(b.idn) + "\n")

        self.assertEqual(b.stop(), 0)
        self.assertTrue(gone(self.NAME), [seen(t, self.NAME, timeout=0) for t in TYPES])

    def test_the_pages_name_the_mdns_host_and_instances_and_answer_to_that_name(self):
        b = self.bridge(f"{SERVER}:0", "--http", "0")
        b.announced()
        host = f"board.local:{b.web_port}"
        status, page = get(b.web_port, "/", host)
        self.assertEqual(status, 200, page)
        ids = fgen_web.PageText()
        ids.feed(page)
        self.assertEqual(ids.text["mdns-host"], "board.local")
        self.assertEqual(ids.text["mdns-services"], f"{self.NAME} (" + ", ".join(TYPES) + ")")
        status, text = get(b.web_port, "/lxi/identification", host)
        self.assertEqual(status, 200, text)
        self.assertIsNone(fgen_web.schema_errors(text, SCHEMA), text)
        root = ET.fromstring(text)
        self.assertEqual([i.find(LXI + "Hostname").text for i in root.findall(LXI + "Interface")], ["board.local"])
        mdns = root.find(f"{LXI}Extension/{MDNS}Mdns")
        self.assertEqual(mdns.get("HostName"), "board.local")
        self.assertEqual([(s.get("Name"), s.get("Type")) for s in mdns.findall(MDNS + "Service")],
                         [(self.NAME, t) for t in TYPES])
        # Another name for the same address is still refused.
        self.assertEqual(get(b.web_port, "/", f"elsewhere.example:{b.web_port}")[0], 403)

    def test_each_stop_signal_withdraws_the_records(self):
        for sig in (signal.SIGINT, signal.SIGHUP):
            with self.subTest(sig.name):
                b = self.bridge(f"{SERVER}:0", "--no-http", "--no-vxi11")
                b.announced()
                self.assertTrue(seen("_scpi-raw._tcp", self.NAME))
                self.assertEqual(b.stop(sig), 0)
                self.assertTrue(gone(self.NAME, ("_scpi-raw._tcp",)))

    def test_announced_only_where_it_listens(self):
        cases = [
            ("127.0.0.1:0", set()),
            (f"{SERVER}:0", {("lan0", "IPv4")}),
            ("0.0.0.0:0", {("lan0", "IPv4"), ("lan1", "IPv4")}),
            (f"[{SERVER6}]:0", {("lan0", "IPv6")}),
        ]
        for listen, where in cases:
            with self.subTest(listen):
                b = self.bridge(listen, "--no-http", "--no-vxi11")
                try:
                    if where:
                        b.announced()
                        records = seen("_scpi-raw._tcp", self.NAME,
                                       lambda rs: {(r["interface"], r["protocol"]) for r in rs} == where)
                    else:
                        time.sleep(3)  # what would have been announced by now
                        self.assertEqual(b.announced(timeout=0), [])
                        records = seen("_scpi-raw._tcp", self.NAME, timeout=0)
                    self.assertEqual({(r["interface"], r["protocol"]) for r in records}, where)
                    self.assertEqual(b.warnings(), [])  # said nothing: nothing went wrong
                finally:
                    self.assertEqual(b.stop(), 0)  # before the next case
                self.assertTrue(gone(self.NAME, ("_scpi-raw._tcp",)))


class Conflict(Lan):
    def test_a_name_taken_on_the_network_is_replaced_by_avahis_alternative(self):
        first = self.bridge(f"{SERVER}:0", "--no-http", "--no-vxi11", "--mdns-name", "bench generator")
        self.assertEqual(first.announced(), ['fgen-scpi: mDNS: "bench generator" on board.local (_scpi-raw._tcp)'])
        # A second bridge, on this host, named the same.
        sim = fgen_web.Sim(FGEN_SIM)
        self.addCleanup(sim.stop)
        second = self.bridge(f"{CLIENT}:0", "--no-http", "--no-vxi11", "--mdns-name", "bench generator", host=BENCH,
                             sim=sim)
        self.assertEqual(second.announced(),
                         ['fgen-scpi: mDNS: "bench generator #2" on bench.local (_scpi-raw._tcp)'])
        self.assertEqual(second.warnings(), ['fgen-scpi: mDNS: the name "bench generator" is taken on the network; '
                                             '"bench generator #2" is published instead'])
        self.assertEqual([(r["address"], r["port"]) for r in seen("_scpi-raw._tcp", "bench generator")],
                         [(SERVER, first.raw_port)])
        self.assertEqual([(r["address"], r["port"]) for r in seen("_scpi-raw._tcp", "bench generator #2")],
                         [(CLIENT, second.raw_port)])
        self.assertEqual(first.warnings(), [])


class NoDaemon(Lan):
    NAME = "fgen-scpi inst0 on board"

    def test_without_a_daemon_it_says_so_once_serves_and_is_announced_when_one_runs(self):
        BOARD.avahi("--stop-avahi")
        self.addCleanup(BOARD.avahi, "--start-avahi")
        b = self.bridge(f"{SERVER}:0", "--no-http")
        self.assertEqual(b.warnings(1), ["fgen-scpi: mDNS: no Avahi daemon answers; published once one runs"])
        self.assertEqual(query(SERVER, b.raw_port, "*IDN?"), ",".join(b.idn))
        # The daemon starts: announced.
        BOARD.avahi("--start-avahi")
        self.assertEqual(len(b.announced()), 1)
        self.assertTrue(seen("_scpi-raw._tcp", self.NAME))
        # It restarts: one line, and the records come back.
        BOARD.avahi("--stop-avahi")
        self.assertEqual(b.warnings(2)[1:], ["fgen-scpi: mDNS: the Avahi daemon has gone; published again once one runs"])
        BOARD.avahi("--start-avahi")
        self.assertEqual(len(b.announced(2)), 2)
        self.assertTrue(seen("_scpi-raw._tcp", self.NAME))
        self.assertEqual(len(b.warnings()), 2)
        self.assertEqual(b.stop(), 0)
        self.assertTrue(gone(self.NAME, ("_scpi-raw._tcp",)))

    def test_without_a_system_bus_it_says_so_once_and_serves(self):
        b = self.bridge(f"{SERVER}:0", "--no-http",
                        env={"DBUS_SYSTEM_BUS_ADDRESS": "unix:path=/run/fgen-mdns/no-bus-here"})
        self.assertRegex("\n".join(b.warnings(1)),
                         r"^fgen-scpi: mDNS: no Avahi daemon can be reached through D-Bus \(.+\); published once "
                         r"one runs$")
        self.assertEqual(query(SERVER, b.raw_port, "*IDN?"), ",".join(b.idn))
        time.sleep(TRY_AGAIN_S + 1)  # tried again, and not said again
        self.assertEqual(len(b.warnings()), 1)
        self.assertEqual(b.announced(timeout=0), [])
        self.assertEqual(b.stop(), 0)


TRY_AGAIN_S = 5  # TMdnsPublisher::kRetryMs

if __name__ == "__main__":
    missing = [p for p in ("avahi-daemon", "avahi-browse", "dbus-daemon", "nsenter", "lxi", "xmllint")
               if not shutil.which(p)]
    if missing:
        print("mdns_test.py: not installed (scripts/install-deps.sh):", *missing, file=sys.stderr)
        sys.exit(77)
    unittest.main(verbosity=2)
