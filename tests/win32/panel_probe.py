"""fgen-panel.exe as Windows reports it, for the tests that drive it under
Wine: the layout table both front-ends build from, and fgen-e2e-probe.exe's
records of the panel's window and of the message boxes on screen."""

import os
import re
import subprocess
import tempfile
import time

_ROW = re.compile(r'\{"(\w+)", TControlKind::(\w+), ("[^"]*"|[^,]+\)),\s*\{(\d+), (\d+), (\d+), (\d+)\}')


def layout_source(root):
    return open(os.path.join(root, "panel", "PanelLayout.h"), encoding="utf-8").read()


def read_layout(root):
    """Each control of the layout table by name: its kind, caption and
    rectangle (left, top, width, height) in layout pixels."""
    return {m.group(1): {"kind": m.group(2), "caption": m.group(3).strip('"'),
                         "rect": tuple(int(m.group(i)) for i in range(4, 8))}
            for m in _ROW.finditer(layout_source(root))}


class Probe:
    """fgen-e2e-probe.exe, run through scripts/wine-run.sh."""

    def __init__(self, root, exe, work, timeout):
        self.wine_run = os.path.join(root, "scripts", "wine-run.sh")
        self.exe, self.log, self.timeout = exe, os.path.join(work, "probe.log"), timeout

    def run(self, *args):
        """The probe's status and its records (tab-separated fields), once it
        has exited. Its output goes to a file, not a pipe: when the probe is
        the first Wine program of the prefix's session, the wineserver and
        Wine's own programs it starts (services.exe, explorer.exe, ...)
        inherit its standard handles and keep them open as long as the
        session lasts, so the end of a pipe would not come before the panel
        exits."""
        with tempfile.TemporaryFile() as out, open(self.log, "ab") as err:
            rc = subprocess.run([self.wine_run, self.exe, *args], stdout=out, stderr=err,
                                timeout=self.timeout).returncode
            out.seek(0)
            text = out.read().decode("utf-8")
        return rc, [line.split("\t") for line in text.splitlines()]

    def window(self, title):
        """The window titled `title`: its client area's origin on the screen
        and size, its controls (class, enabled, rectangle in the client area,
        text) and its list items; None while there is no such window."""
        rc, records = self.run("window", title)
        window = {"origin": None, "size": None, "controls": [], "items": []}
        for r in records:
            if r[0] == "client":
                window["origin"], window["size"] = (int(r[1]), int(r[2])), (int(r[3]), int(r[4]))
            elif r[0] == "control":
                window["controls"].append({"class": r[1], "enabled": r[3] == "1",
                                           "rect": tuple(int(v) for v in r[4:8]),
                                           "text": r[8] if len(r) > 8 else ""})
            elif r[0] == "item":
                window["items"].append(r[1])
        return window if rc == 0 and window["origin"] is not None else None

    def boxes(self):
        """The message boxes on screen: caption, texts and buttons (label,
        screen rectangle)."""
        _, records = self.run("boxes")
        found = []
        for r in records:
            if r[0] == "box":
                found.append({"caption": r[1], "texts": [], "buttons": []})
            elif r[0] == "text" and found:
                found[-1]["texts"].append(r[1])
            elif r[0] == "button" and found:
                found[-1]["buttons"].append((r[1], tuple(int(v) for v in r[2:6])))
        return found

    def wait_boxes(self):
        """The message boxes on screen once there is one; none if none came
        within the time-out."""
        deadline = time.monotonic() + self.timeout
        found = self.boxes()
        while not found and time.monotonic() < deadline:
            time.sleep(0.1)
            found = self.boxes()
        return found
