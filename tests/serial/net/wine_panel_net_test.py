#!/usr/bin/env python3
"""fgen-panel.exe on a network port, driven by real input (xdotool) and read
back through Windows's own calls (fgen-e2e-probe.exe). wine_panel_net_test.sh
makes the namespace, the display and the prefix and calls this:

  wine_panel_net_test.py ROOT BUILD-WIN64 WORKDIR
"""
import os
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.join(HERE, "..", "..", "win32"))
import netserial  # noqa: E402
import panel_probe  # noqa: E402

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


LAYOUT = panel_probe.read_layout(ROOT)
TITLE = LAYOUT["Form1"]["caption"]
PROBE = panel_probe.Probe(ROOT, PROBE_EXE, WORK, TIMEOUT)
boxes = PROBE.boxes


def xdo(*args):
    subprocess.run(["xdotool", *map(str, args)], check=True)


class Panel:
    """The panel's window as Windows reports it: each control by its place."""

    def __init__(self):
        window = PROBE.window(TITLE)
        self.found = window is not None
        self.origin, self.controls = (window or {}).get("origin"), {}
        for control in (window or {}).get("controls", []):
            self.controls.setdefault(control["rect"][:2], []).append(control)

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
        found = PROBE.wait_boxes()
        check(len(found) == 1 and found[0]["texts"] == ["Попытка открыть несуществующий COM-порт."],
              "a refused port shows its message (%r)" % found)
        if found and found[0]["buttons"]:
            _, (x, y, w, h) = found[0]["buttons"][0]
            click((x + w // 2, y + h // 2))
        panel = wait_for("the panel again", lambda p: not boxes())
        check(panel.control("btnConnect")["enabled"] and not panel.control("btnDisconnect")["enabled"],
              "after a refused port the panel is as it was")
        PROBE.run("close", TITLE)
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
