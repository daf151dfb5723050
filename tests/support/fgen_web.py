"""Fixtures for the Python tests of fgen-scpi (its lab clients, its web pages)
and the benchmark of its pages: fgen-sim, fgen-scpi with its HTTP server on a
free port, a raw SCPI client, plain HTTP requests and the text of a page's elements, and Debian's headless
Chromium driven by chromium-driver through Selenium.

Run them inside tests/support/netns.sh, so that what they serve stays in a
network namespace of their own.
"""
import html.parser
import http.client
import os
import re
import shutil
import socket
import subprocess
import tempfile
import threading
import time


def schema_errors(text, schema):
    """What xmllint finds wrong in the XML `text` against the schema file
    `schema`; None when it validates."""
    with tempfile.NamedTemporaryFile("w", suffix=".xml") as f:
        f.write(text)
        f.flush()
        check = subprocess.run(["xmllint", "--noout", "--schema", schema, f.name], capture_output=True, text=True)
    return None if check.returncode == 0 else (check.stderr or "xmllint exited with %d" % check.returncode)


class PageText(html.parser.HTMLParser):
    """The text of every element with an id, and the links."""

    def __init__(self):
        super().__init__()
        self.text, self.links, self.open = {}, [], []

    def handle_starttag(self, tag, attrs):
        attrs = dict(attrs)
        if tag == "a":
            self.links.append(attrs.get("href"))
        if tag not in ("br", "wbr", "meta", "link", "input"):
            self.open.append(attrs.get("id"))
            if attrs.get("id"):
                self.text[attrs["id"]] = ""

    def handle_endtag(self, tag):
        if self.open:
            self.open.pop()

    def handle_data(self, data):
        for i in self.open:
            if i:
                self.text[i] += data


class Sim:
    """fgen-sim: its port, and the lines it prints for each command."""

    def __init__(self, program, *args):
        self.process = subprocess.Popen([program, *args], stdout=subprocess.PIPE, text=True)
        self.port = self.process.stdout.readline().strip()
        self.lines = []
        self.changed = threading.Condition()
        self.reader = threading.Thread(target=self._read, daemon=True)
        self.reader.start()

    def _read(self):
        for line in self.process.stdout:
            with self.changed:
                self.lines.append(line.rstrip("\n")[14:])  # "HH:MM:SS.mmm  "
                self.changed.notify_all()

    def commands(self, count=0, timeout=3.0):
        """The command lines so far, once there are `count` of them (or the time is up)."""
        def found():
            return [l for l in self.lines if " Hz  (" in l or l.startswith("malformed")]
        with self.changed:
            self.changed.wait_for(lambda: len(found()) >= count, timeout)
            return found()

    def hertz(self, count=0, timeout=3.0):
        return [int(l.split(" ")[0]) for l in self.commands(count, timeout)]

    def stop(self):
        self.process.terminate()
        self.process.wait(5)
        self.reader.join(5)
        self.process.stdout.close()


def identity(port, version):
    """What *IDN? answers for the generator on `port`: its serial number field
    is the port's name (under /dev, the rest of its path)."""
    serial = port[len("/dev/"):] if port.startswith("/dev/") else port.rsplit("/", 1)[-1]
    return f"fgen-panel,fgen-scpi,{serial},{version}"


class LabBridge:
    """fgen-scpi as the lab clients' tests start it: on a free port of the
    loopback, attached to `sim`, without its pages; the raw socket's port and
    the VXI-11 resource string from its start line."""

    def __init__(self, program, sim, *args):
        self.process = subprocess.Popen([program, sim.port, "--listen", "127.0.0.1:0", "--no-http", *args],
                                        stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        self.first_line = self.process.stdout.readline().strip()
        m = re.match(r"fgen-scpi: (?:.*, )?TCPIP::127\.0\.0\.1::(\d+)::SOCKET, generator on ", self.first_line)
        self.port = int(m.group(1)) if m else 0
        v = re.search(r"(TCPIP::\S+::INSTR) \(VXI-11\)", self.first_line)
        self.instr = v.group(1) if v else ""

    def stop(self):
        self.process.terminate()
        status = self.process.wait(5)
        self.process.stdout.close()
        self.process.stderr.close()
        return status


class Bridge:
    """fgen-scpi on free ports of the loopback, attached to `sim`, its web
    pages on a free port too; `args` are further options."""

    def __init__(self, program, sim, *args):
        self.process = subprocess.Popen([program, sim.port, "--listen", "127.0.0.1:0", "--http", "0", *args],
                                        stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        self.first_line = self.process.stdout.readline().strip()
        # Tolerant of other ways in on the line: the SCPI socket as an address
        # or a VISA resource string, the pages as a URL.
        scpi = re.search(r"::(\d+)::SOCKET", self.first_line) or \
            re.search(r"listening on 127\.0\.0\.1:(\d+)", self.first_line)
        url = re.search(r"(http://[^\s,]+/)", self.first_line)
        self.scpi_port = int(scpi.group(1)) if scpi else 0
        instr = re.search(r"(TCPIP::\S+::INSTR) \(VXI-11\)", self.first_line)
        self.instr = instr.group(1) if instr else ""
        self.url = url.group(1) if url else ""
        self.host = self.url[len("http://"):-1]
        self.http_port = int(self.host.rsplit(":", 1)[1]) if ":" in self.host else 80

    def stop(self):
        """Ends it as SIGTERM does; its exit status and what it wrote on standard error."""
        self.process.terminate()
        try:
            _, err = self.process.communicate(timeout=10)
        except subprocess.TimeoutExpired:
            self.process.kill()
            _, err = self.process.communicate()
        return self.process.returncode, err


class Scpi:
    """A raw SCPI client on the bridge's socket."""

    def __init__(self, port):
        self.sock = socket.create_connection(("127.0.0.1", port), timeout=5)
        self.sock.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
        self.file = self.sock.makefile("rb")

    def write(self, line):
        self.sock.sendall(line.encode() + b"\n")

    def query(self, line):
        self.write(line)
        return self.file.readline().decode().rstrip("\n")

    def close(self):
        self.file.close()
        self.sock.close()


def request(bridge, method, path, body=None, headers=None, host=None):
    """One HTTP request; (status, headers, body as text)."""
    connection = http.client.HTTPConnection("127.0.0.1", bridge.http_port, timeout=10)
    try:
        connection.putrequest(method, path, skip_host=True, skip_accept_encoding=True)
        connection.putheader("Host", host if host is not None else bridge.host)
        for name, value in (headers or {}).items():
            connection.putheader(name, value)
        if body is not None:
            data = body if isinstance(body, bytes) else body.encode()
            connection.putheader("Content-Length", str(len(data)))
            connection.endheaders(data)
        else:
            connection.endheaders()
        response = connection.getresponse()
        return response.status, dict(response.getheaders()), response.read().decode("utf-8", "replace")
    finally:
        connection.close()


def post_scpi(bridge, text, origin=None, content_type="text/plain;charset=utf-8"):
    """The panel's own POST of SCPI lines, with our page's Origin unless another is given."""
    return request(bridge, "POST", "/panel/scpi", text,
                   {"Origin": origin if origin is not None else "http://" + bridge.host,
                    "Content-Type": content_type})


def chromium():
    """Debian's Chromium, headless, through chromium-driver; a fresh profile."""
    from selenium import webdriver
    from selenium.webdriver.chrome.service import Service
    profile = tempfile.mkdtemp(prefix="fgen-chromium-")
    options = webdriver.ChromeOptions()
    options.binary_location = "/usr/bin/chromium"
    flags = ["--headless", "--disable-gpu", "--disable-quic", "--no-first-run",
             "--disable-background-networking", "--disable-component-update", "--disable-sync",
             "--disable-dev-shm-usage", "--window-size=900,1000", f"--user-data-dir={profile}"]
    if os.geteuid() == 0:
        flags.append("--no-sandbox")  # Chromium refuses to run as root with its sandbox
    for flag in flags:
        options.add_argument(flag)
    driver = webdriver.Chrome(service=Service("/usr/bin/chromedriver"), options=options)
    driver.set_page_load_timeout(20)
    original_quit = driver.quit

    def quit():
        try:
            original_quit()
        finally:
            shutil.rmtree(profile, ignore_errors=True)
    driver.quit = quit
    return driver


def wait_until(predicate, timeout=5.0, interval=0.01):
    end = time.monotonic() + timeout
    while time.monotonic() < end:
        value = predicate()
        if value:
            return value
        time.sleep(interval)
    return predicate()
