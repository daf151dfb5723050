#!/usr/bin/env python3
"""fgen-panel.exe on a network port, driven by real input (xdotool) and read
back through Windows's own calls (fgen-e2e-probe.exe). wine_panel_net_test.sh
makes the namespace, the display and the prefix and calls this:

  wine_panel_net_test.py ROOT BUILD-WIN64 WORKDIR
"""
import os
import re
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import netserial  # noqa: E402

ROOT, WIN_BUILD, WORK = sys.argv[1:4]
WINE_RUN = os.path.join(ROOT, "scripts", "wine-run.sh")
PANEL_EXE = os.path.join(WIN_BUILD, "win32", "fgen-panel.exe")
PROBE_EXE = os.path.join(WIN_BUILD, "tests", "win32", "e2e", "fgen-e2e-probe.exe")
TIMEOUT = 60.0
failures = []


def check(condition, what):
    print(("ok: " if condition else "FAIL: ") + what, flush=True)
    if not condition:
        failures.append(what)


# The controls' places, from the table both front-ends build from.
LAYOUT = {}
for m in re.finditer(r'\{"(\w+)", TControlKind::(\w+), ("[^"]*"|[^,]+\)),\s*\{(\d+), (\d+), (\d+), (\d+)\}',
                     open(os.path.join(ROOT, "panel", "PanelLayout.h"), encoding="utf-8").read()):
    LAYOUT[m.group(1)] = {"caption": m.group(3).strip('"'), "rect": tuple(int(m.group(i)) for i in range(4, 8))}
TITLE = LAYOUT["Form1"]["caption"]


def xdo(*args):
    subprocess.run(["xdotool", *map(str, args)], check=True)


def probe(*args):
    """The probe's status and records, once the probe has exited. Its output
    goes to files, not pipes: the probe may be the first Wine program of the
    prefix's session (it starts beside the panel), and then the wineserver and
    Wine's own programs it starts (services.exe, explorer.exe, ...) inherit
    its standard error and keep it open as long as the session lasts, which
    is as long as the panel runs: the end of a pipe would never come."""
    with tempfile.TemporaryFile() as out, open(os.path.join(WORK, "probe.log"), "ab") as err:
        rc = subprocess.run([WINE_RUN, PROBE_EXE, *args], stdout=out, stderr=err, timeout=TIMEOUT).returncode
        out.seek(0)
        text = out.read().decode("utf-8")
    return rc, [line.split("\t") for line in text.splitlines()]


class Panel:
    """The panel's window as Windows reports it: each control by its place."""

    def __init__(self):
        rc, records = probe("window", TITLE)
        self.origin, self.controls = None, {}
        for r in records:
            if r[0] == "client":
                self.origin = (int(r[1]), int(r[2]))
            elif r[0] == "control":
                self.controls.setdefault((int(r[4]), int(r[5])), []).append(
                    {"enabled": r[3] == "1", "text": r[8] if len(r) > 8 else ""})
        self.found = rc == 0 and self.origin is not None

    def control(self, name):
        return self.controls.get(LAYOUT[name]["rect"][:2], [{"enabled": None, "text": None}])[0]

    def at(self, name, dx=None):
        left, top, w, h = LAYOUT[name]["rect"]
        return self.origin[0] + left + (w // 2 if dx is None else dx), self.origin[1] + top + h // 2


def wait_for(what, predicate):
    deadline = time.monotonic() + TIMEOUT
    while True:
        panel = Panel()
        if panel.found and predicate(panel):
            return panel
        if time.monotonic() > deadline:
            raise RuntimeError("the panel never showed " + what)
        time.sleep(0.1)


def click(point):
    xdo("mousemove", point[0], point[1], "click", 1)


def boxes():
    _, records = probe("boxes")
    found = []
    for r in records:
        if r[0] == "box":
            found.append({"texts": [], "buttons": []})
        elif r[0] == "text" and found:
            found[-1]["texts"].append(r[1])
        elif r[0] == "button" and found:
            found[-1]["buttons"].append(tuple(int(v) for v in r[2:6]))
    return found


def type_port(panel, url):
    click(panel.at("cbPort", dx=20))
    xdo("key", "End", *(["BackSpace"] * 40))
    xdo("type", url)
    return wait_for("the typed port", lambda p: p.control("cbPort")["text"] == url)


def main():
    netserial.loopback_for_ser2net()
    line = netserial.Line()
    server = netserial.ser2net(line, "rfc2217", WORK)
    proc = subprocess.Popen([WINE_RUN, PANEL_EXE], stdout=open(os.path.join(WORK, "panel.log"), "w"),
                            stderr=subprocess.STDOUT)
    try:
        panel = wait_for("its window", lambda p: True)
        url = "rfc2217://127.0.0.1:%d" % server.port
        panel = type_port(panel, url)
        click(panel.at("btnConnect"))
        panel = wait_for("a connected port", lambda p: p.control("btnDisconnect")["enabled"])
        check(not boxes(), "Connect on %s shows no message" % url)

        value = panel.control("seFreq")["text"]
        click(panel.at("btnSend"))
        got = line.read_exactly(len(value) + 1, timeout=TIMEOUT)
        check(got == (value + "\r").encode(), "OK sends %r (%r)" % (value, got))
        settings = line.settings()
        check(settings == (9600, 8, False, 1, False), "the line is 9600 8N1 without flow control (%r)" % (settings,))

        centre = panel.at("ak1")
        xdo("mousemove", *centre, "mousedown", 1, "mouseup", 1)
        got = line.read_exactly(2, timeout=TIMEOUT)
        deadline = time.monotonic() + TIMEOUT
        while not got.endswith(b"\r") and time.monotonic() < deadline:
            got += line.read_exactly(1, timeout=1)
        value = Panel().control("seFreq")["text"]
        check(got == (value + "\r").encode(), "a knob release sends the spin box's %r (%r)" % (value, got))

        click(panel.at("btnDisconnect"))
        panel = wait_for("a closed port", lambda p: p.control("btnConnect")["enabled"])
        check(line.unread() == b"", "nothing but the commands reached the line")

        # A refused port: the message box, and the panel goes on.
        panel = type_port(panel, "rfc2217://127.0.0.1:%d" % netserial.free_port())
        click(panel.at("btnConnect"))
        deadline = time.monotonic() + TIMEOUT
        found = boxes()
        while not found and time.monotonic() < deadline:
            time.sleep(0.1)
            found = boxes()
        check(len(found) == 1 and found[0]["texts"] == ["Попытка открыть несуществующий COM-порт."],
              "a refused port shows its message (%r)" % found)
        if found and found[0]["buttons"]:
            x, y, w, h = found[0]["buttons"][0]
            click((x + w // 2, y + h // 2))
        panel = wait_for("the panel again", lambda p: not boxes())
        check(panel.control("btnConnect")["enabled"] and not panel.control("btnDisconnect")["enabled"],
              "after a refused port the panel is as it was")
        probe("close", TITLE)
        proc.wait(TIMEOUT)
    finally:
        if proc.poll() is None:
            proc.kill()
        server.stop()
        line.close()
    print("%d failed" % len(failures), flush=True)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
