#!/usr/bin/env python3
"""fgen-panel.exe end to end, driven by real input (xdotool) on a virtual X
display, under Wine in a private prefix, against fgen-sim through a mapped COM
port. run.sh makes the display and the prefix and calls this; see there.

What the panel shows is read back through Windows's own calls by
fgen-e2e-probe.exe; what it sends is what fgen-sim receives."""

import os
import re
import statistics
import subprocess
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from fgen_sim_link import SimOnLink  # noqa: E402
import panel_probe  # noqa: E402

ROOT, WIN_BUILD, LINUX_BUILD, WORK = sys.argv[1:5]
WINE_RUN = os.path.join(ROOT, "scripts", "wine-run.sh")
PANEL_EXE = os.path.join(WIN_BUILD, "win32", "fgen-panel.exe")
PROBE_EXE = os.path.join(WIN_BUILD, "tests", "win32", "e2e", "fgen-e2e-probe.exe")
LINUX_PANEL = os.path.join(LINUX_BUILD, "fgen-panel")
SIM = os.path.join(LINUX_BUILD, "tools", "fgen-sim")
PREFIX = os.environ["WINEPREFIX"]
TIMEOUT = 60.0
# Device pixels per layout pixel of the running panel (1.5 at 144 dpi).
SCALE = 1.0


def fail(message):
    print("FAILED: " + message, flush=True)
    sys.exit(1)


def check(condition, message):
    if not condition:
        fail(message)
    print("ok: " + message, flush=True)


# --- the layout, read from the table both front-ends build from -------------

SOURCE = panel_probe.layout_source(ROOT)
LAYOUT = panel_probe.read_layout(ROOT)
if "Form1" not in LAYOUT or len(LAYOUT) < 14:
    fail("cannot read the layout table")
TITLE = LAYOUT["Form1"]["caption"]
CLIENT_W, CLIENT_H = LAYOUT["Form1"]["rect"][2:]


# --- fgen-sim at the far end of the mapped port -------------------------------

class Sim(SimOnLink):
    def __init__(self, link):
        super().__init__(SIM, link, TIMEOUT, fail)

    def count(self):
        with self.cond:
            return len(self.lines)

    def wait_line(self, index):
        """The index-th line fgen-sim printed (the frequency it received)."""
        deadline = time.monotonic() + TIMEOUT
        with self.cond:
            while len(self.lines) <= index:
                left = deadline - time.monotonic()
                if left <= 0:
                    fail("fgen-sim received nothing more; it has: %r" % self.lines)
                self.cond.wait(left)
            line = self.lines[index]
        hertz = self.frequency(line)
        if hertz is None:
            fail("fgen-sim received something else: " + line)
        return hertz


# --- the X display -------------------------------------------------------------

def xdo(*args):
    subprocess.run(["xdotool", *map(str, args)], check=True)


def visible_window(title):
    out = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", "^" + re.escape(title) + "$"],
                         capture_output=True, text=True).stdout.split()
    return out[0] if out else None


class EarlyExit(Exception):
    pass


def wait_window(title, proc=None):
    """The X window of the panel, once it is shown, and when that was."""
    deadline = time.monotonic() + TIMEOUT
    while True:
        wid = visible_window(title)
        if wid:
            return wid, time.monotonic()
        if proc is not None and proc.poll() is not None:
            raise EarlyExit()
        if time.monotonic() > deadline:
            fail("no window \"%s\" appeared" % title)
        time.sleep(0.005)


def screenshot(wid):
    """The window's pixels as rows of (r, g, b), once two shots agree (the
    window has finished painting)."""
    previous = None
    deadline = time.monotonic() + TIMEOUT
    while True:
        data = subprocess.run(["import", "-window", wid, "-depth", "8", "ppm:-"], capture_output=True, check=True).stdout
        if data == previous:
            break
        if time.monotonic() > deadline:
            fail("the window never settled")
        previous = data
        time.sleep(0.2)
    m = re.match(rb"P6\s+(\d+)\s+(\d+)\s+(\d+)\s", data)
    w, h = int(m.group(1)), int(m.group(2))
    if m.group(3) != b"255":
        fail("a screenshot not of 8 bits a channel")
    pixels = data[m.end():]
    return w, h, [[tuple(pixels[(y * w + x) * 3:(y * w + x) * 3 + 3]) for x in range(w)] for y in range(h)], data


def save(path, data):
    with open(path, "wb") as f:
        f.write(data)


# --- the Windows side ----------------------------------------------------------

def wine(*args, **kwargs):
    return subprocess.Popen([WINE_RUN, *args], **kwargs)


def reg(*args):
    subprocess.run([WINE_RUN, "--tool", "reg", *args], capture_output=True, check=True, timeout=TIMEOUT)


PROBE = panel_probe.Probe(ROOT, PROBE_EXE, WORK, TIMEOUT)
probe = PROBE.run
boxes = PROBE.boxes


class Panel:
    """fgen-panel.exe's window as Windows reports it."""

    def __init__(self):
        window = PROBE.window(TITLE)
        if window is None:
            fail("the probe finds no panel window")
        self.origin, self.size, self.items = window["origin"], window["size"], window["items"]
        self.controls = {}
        for control in window["controls"]:
            self.controls.setdefault(control["rect"][:2], []).append(control)

    def control(self, name):
        """The control standing where the layout puts `name`, at the window's scale."""
        left, top = (int(v * SCALE + 0.5) for v in LAYOUT[name]["rect"][:2])
        found = self.controls.get((left, top))
        if not found:
            fail("no control where the layout puts " + name)
        return found[0]

    def text(self, name):
        return self.control(name)["text"]

    def enabled(self, name):
        return self.control(name)["enabled"]

    def at(self, name, dx=None, dy=None):
        """Screen point within `name`'s rectangle (its centre by default)."""
        left, top, w, h = LAYOUT[name]["rect"]
        return (self.origin[0] + left + (w // 2 if dx is None else dx),
                self.origin[1] + top + (h // 2 if dy is None else dy))


def click(point):
    xdo("mousemove", point[0], point[1], "click", 1)


def wait_for(what, predicate, timeout=TIMEOUT):
    deadline = time.monotonic() + timeout
    while True:
        panel = Panel()
        if predicate(panel):
            return panel
        if time.monotonic() > deadline:
            fail("the panel never came to show %s; it shows %s" % (
                what, {n: (panel.text(n), panel.enabled(n)) for n in ("cbPort", "seFreq", "btnConnect", "lbFreq")}))
        time.sleep(0.1)


def restart_wineserver():
    # Wine's desktop process (explorer.exe) belongs to the prefix's server: one
    # that could not reach the display when it started stays broken for every
    # later program of that server, so a retry needs a new server.
    subprocess.run([WINE_RUN, "--tool", "wineserver", "-k"], capture_output=True)
    subprocess.run([WINE_RUN, "--tool", "wineserver", "-w"], capture_output=True)


def started(start, recover=None):
    """start() again when the program exits before its window shows: on this
    shared machine a client now and then fails to connect to the X server
    (seen with both programs, on a display of the test's own); said aloud,
    twice at most, after recover() where one is given."""
    for attempt in range(3):
        try:
            return start()
        except EarlyExit:
            logs = ""
            for log in ("panel-exe.log", "panel-linux.log"):
                path = os.path.join(WORK, log)
                if os.path.exists(path):
                    logs += "\n%s:\n%s" % (log, open(path, errors="replace").read()[-1500:])
                    os.remove(path)
            reachable = subprocess.run(["xdpyinfo"], capture_output=True).returncode == 0
            print("NOTE: the program exited before showing its window (X server reachable now: %s)%s"
                  % (reachable, logs), flush=True)
            if recover:
                recover()
    fail("the program did not start in three attempts")


def start_exe():
    return started(start_exe_once, restart_wineserver)


def start_linux():
    return started(start_linux_once)


def start_exe_once():
    t0 = time.monotonic()
    # Wine's own errors into the log too, for a start that fails.
    env = dict(os.environ, WINEDEBUG="err+all,fixme-all")
    proc = wine(PANEL_EXE, stdout=open(os.path.join(WORK, "panel-exe.log"), "a"), stderr=subprocess.STDOUT, env=env)
    wid, shown = wait_window(TITLE, proc)
    return proc, wid, shown - t0


def close_exe(proc):
    probe("close", TITLE)
    proc.wait(TIMEOUT)


# --- the Linux build, for the figures and the layout ---------------------------

def start_linux_once():
    env = dict(os.environ, QT_QPA_PLATFORM="xcb")
    # The Linux panel lists the machine's serial devices: under the same
    # guard as Wine, in a /dev where none of them is a real port.
    guard = ('for p in /dev/ttyS* /dev/ttyUSB* /dev/ttyACM* /dev/ttyAMA*; do '
             '[ -e "$p" ] && mount --bind /dev/null "$p"; done; exec "$0"')
    command = ["unshare", "-m", "--propagation", "private", "sh", "-c", guard, LINUX_PANEL]
    if subprocess.run(["unshare", "-m", "--propagation", "private", "true"], capture_output=True).returncode != 0:
        command = [LINUX_PANEL]
    t0 = time.monotonic()
    log = open(os.path.join(WORK, "panel-linux.log"), "a")
    proc = subprocess.Popen(command, env=env, stdout=log, stderr=subprocess.STDOUT)
    wid, shown = wait_window(TITLE, proc)
    return proc, wid, shown - t0


# --- comparing the two windows -------------------------------------------------

def inside_ellipse(x, y, w, h):
    # Pixel centres strictly inside, away from the outline's rounding.
    return ((x + 0.5 - w / 2) / (w / 2)) ** 2 + ((y + 0.5 - h / 2) / (h / 2)) ** 2 < 0.9


def compare_layouts(lin, win):
    _, _, lp, _ = lin
    _, _, wp, _ = win
    bg_l, bg_w = lp[CLIENT_H - 2][1], wp[CLIENT_H - 2][1]
    print("window background: Linux %s, Windows %s" % (bg_l, bg_w))

    # The knob: every pixel the same, but for the corners outside its ring,
    # which are each window's own background.
    left, top, w, h = LAYOUT["ak1"]["rect"]
    face_same = face_total = corners = 0
    bad = []
    for y in range(h):
        for x in range(w):
            a, b = lp[top + y][left + x], wp[top + y][left + x]
            if inside_ellipse(x, y, w, h):
                face_total += 1
                face_same += a == b
                if a != b and len(bad) < 5:
                    bad.append((x, y, a, b))
            elif a != b:
                if a == bg_l and b == bg_w:
                    corners += 1
                elif len(bad) < 5:
                    bad.append((x, y, a, b))
                    face_total += 1
    print("knob: %d of %d pixels inside the ring identical; %d corner pixels differ only as the backgrounds do"
          % (face_same, face_total, corners))
    check(face_same == face_total and not bad, "the knob's pixels equal the Linux build's (%s)" % bad)

    # The controls: the box around what each draws (pixels off the window's
    # background). Framed controls (buttons, combo box, spin edit): within
    # their layout rectangle and 3 pixels around it, every edge within 3
    # pixels of the Linux build's. Captions without a frame (range buttons,
    # readout) are text, whose width is the font rasteriser's (FreeType with
    # fractional advances under Qt, Wine's GDI with whole-pixel ones): within
    # a band of the font's height about the rectangle's middle (the range
    # buttons' rectangles overlap), the left, top and bottom within 4 pixels;
    # the widths are printed, not judged.
    def ink(pixels, bg, rect):
        l, t, rw, rh = rect
        xs, ys = [], []
        for y in range(max(t, 0), min(t + rh, CLIENT_H)):
            for x in range(max(l, 0), min(l + rw, CLIENT_W)):
                if max(abs(pixels[y][x][i] - bg[i]) for i in range(3)) > 24:
                    xs.append(x)
                    ys.append(y)
        return (min(xs), min(ys), max(xs) + 1, max(ys) + 1) if xs else None

    worst = []
    for name, entry in LAYOUT.items():
        if entry["kind"] in ("Form", "Knob"):
            continue
        l, t, rw, rh = entry["rect"]
        text_only = entry["kind"] in ("RadioButton", "Label")
        if text_only:
            band = int(re.search(r'"%s"[^\n]*?\},\s*(\d+)' % name, SOURCE).group(1)) + 4
            area = (l - 3, t + rh // 2 - band // 2, rw + (40 if entry["kind"] == "Label" else 3), band)
        else:
            area = (l - 3, t - 3, rw + 6, rh + 6)
        a, b = ink(lp, bg_l, area), ink(wp, bg_w, area)
        if a is None or b is None:
            fail("%s draws nothing (Linux %s, Windows %s)" % (name, a, b))
        d = [b[i] - a[i] for i in range(4)]
        if text_only:
            within = abs(d[0]) <= 4 and abs(d[1]) <= 4 and abs(d[3]) <= 4
            note = "text width Linux %d, Windows %d" % (a[2] - a[0], b[2] - b[0])
        else:
            within = all(abs(v) <= 3 for v in d)
            note = ""
        print("  %-14s Linux %-22s Windows %-22s edges differ by %-18s %s" % (name, a, b, d, note))
        if not within:
            worst.append(name)
    check(not worst, "every control stands where the Linux build draws it, within the tolerance (%s)" % worst)


# --- the run -------------------------------------------------------------------

def main():
    link = os.path.join(PREFIX, "dosdevices", "com7")
    sim = Sim(link)
    print("fgen-sim on %s, mapped as COM7" % sim.port, flush=True)
    try:
        run(sim)
    finally:
        sim.stop()


def run(sim):
    # The Linux build under Xvfb: its start, three times, and its picture.
    linux_starts = []
    lin = None
    for _ in range(3):
        proc, wid, took = start_linux()
        linux_starts.append(took)
        if lin is None:
            lin = screenshot(wid)
            save(os.path.join(WORK, "linux.ppm"), lin[3])
        proc.terminate()
        proc.wait(TIMEOUT)

    # fgen-panel.exe: the first start (Wine's server and services start too),
    # then two more with them running.
    proc, wid, cold = start_exe()
    close_exe(proc)
    exe_starts = []
    for _ in range(2):
        proc, wid, took = start_exe()
        exe_starts.append(took)
        close_exe(proc)
    proc, wid, took = start_exe()
    exe_starts.append(took)

    win = screenshot(wid)
    save(os.path.join(WORK, "windows.ppm"), win[3])
    check((win[0], win[1]) == (CLIENT_W, CLIENT_H) == (lin[0], lin[1]),
          "both windows' client areas are %dx%d" % (CLIENT_W, CLIENT_H))

    linux_ms = statistics.median(linux_starts) * 1000
    exe_ms = statistics.median(exe_starts) * 1000
    print("start to window shown: Linux fgen-panel under Xvfb %.0f ms, fgen-panel.exe under Wine %.0f ms "
          "(medians of 3; Wine's first start %.0f ms), ratio %.1f"
          % (linux_ms, exe_ms, cold * 1000, exe_ms / linux_ms), flush=True)

    compare_layouts(lin, win)

    panel = Panel()
    for name in ("btnConnect", "cbPort", "seFreq", "ak1", "rb1", "rb6", "btnSend", "lbFreq"):
        panel.control(name)
    check(panel.size == (CLIENT_W, CLIENT_H), "the window's client area is as the layout says, to the pixel")
    check("COM7" in panel.items and panel.text("cbPort") == "COM7",
          "the port list shows the mapped port, selected (%s)" % panel.items)

    # The keyboard: the focus starts on the first control of the tab order
    # and Tab walks the layout's order, past the disabled Disconnect, to the
    # checked range button only, and round again.
    def focused():
        _, records = probe("focus", TITLE)
        r = records[0] if records else ["focus", "none"]
        if r[1] in ("window", "none"):
            return r[1]
        # The combo box's edit stands for the combo box.
        left, top = int(r[2]), int(r[3])
        for name, entry in LAYOUT.items():
            l, t, w, h = entry["rect"]
            if entry["kind"] != "Form" and l <= left < l + w and t <= top < t + h:
                return name
        return "%s at %d,%d" % (r[1], left, top)

    # Keys go to the window under the pointer (no window manager here).
    xdo("mousemove", panel.origin[0] + 170, panel.origin[1] + CLIENT_H - 10)
    walk = [focused()]
    for _ in range(6):
        xdo("key", "Tab")
        walk.append(focused())
    check(walk == ["btnConnect", "cbPort", "seFreq", "ak1", "rb2", "btnSend", "btnConnect"],
          "Tab walks the layout's order (%s)" % " > ".join(walk))

    # Opening the list reads it again.
    click(panel.at("cbPort", dx=LAYOUT["cbPort"]["rect"][2] - 8))
    check("COM7" in Panel().items, "the opened list still shows the mapped port")
    click(panel.at("cbPort", dx=LAYOUT["cbPort"]["rect"][2] - 8))

    click(panel.at("btnConnect"))
    panel = wait_for("a connected port", lambda p: p.enabled("btnDisconnect") and not p.enabled("btnConnect"))
    check(not boxes(), "Connect opens the mapped port without a message")

    n = sim.count()
    click(panel.at("btnSend"))
    check(sim.wait_line(n) == int(panel.text("seFreq")), "OK sends the spin box's value (%s)" % panel.text("seFreq"))

    before = panel.text("seFreq")
    n = sim.count()
    click(panel.at("rb3"))
    panel = wait_for("the range's frequency", lambda p: p.text("seFreq") != before)
    check(sim.wait_line(n) == int(panel.text("seFreq")),
          "a range button sends its frequency (%s, was %s)" % (panel.text("seFreq"), before))

    # A drag on the knob: from its left to its upper right.
    before = panel.text("seFreq")
    n = sim.count()
    left, top, w, h = LAYOUT["ak1"]["rect"]
    xdo("mousemove", *panel.at("ak1", dx=15, dy=h // 2))
    xdo("mousedown", 1)
    for dx, dy in ((30, 20), (60, 10), (90, 20), (w - 15, 30)):
        xdo("mousemove", *panel.at("ak1", dx=dx, dy=dy))
    xdo("mouseup", 1)
    sent = sim.wait_line(n)
    panel = Panel()
    check(sent == int(panel.text("seFreq")) and panel.text("seFreq") != before,
          "a knob drag sends the new frequency on release (%s, was %s)" % (sent, before))

    # The press on its face gave the knob the focus: its keys turn it (the
    # arrows too, which reach it rather than move the focus), one knob unit
    # (the range's step in hertz) at a time, and send nothing.
    def after_key(key):
        before = Panel().text("seFreq")
        xdo("key", key)
        return int(wait_for("the knob turned by " + key, lambda p: p.text("seFreq") != before).text("seFreq"))

    home, right, end = after_key("Home"), after_key("Right"), after_key("End")
    left = after_key("Left")
    check(right == 2 * home and end > right and left == end - home and sim.count() == n + 1,
          "the knob's keys turn it: Home %d, Right %d, End %d, Left %d, nothing sent" % (home, right, end, left))

    # The wheel neither steps the spin box, over its field or its arrows,
    # nor turns the knob, whether the knob or the field has the focus. Each
    # place and direction turns a different power of two of notches, so that
    # no mix of steps could cancel out; OK, pressed after them, sends what
    # the spin box holds once the panel has handled every notch.
    field = panel.at("seFreq", dx=20)
    updown = [c for cs in panel.controls.values() for c in cs if c["class"] == "msctls_updown32"][0]["rect"]
    up = (panel.origin[0] + updown[0] + updown[2] // 2, panel.origin[1] + updown[1] + updown[3] // 4)
    down = (up[0], panel.origin[1] + updown[1] + 3 * updown[3] // 4)

    def sent_after(*actions):
        """What OK sends after the actions, and whether it was all that was sent."""
        k = sim.count()
        for action in actions:
            action()
        click(panel.at("btnSend"))
        sent = sim.wait_line(k)
        return sent, sim.count() == k + 1

    def wheel(places):
        for i, (point, button) in enumerate(places):
            xdo("mousemove", *point, "click", "--repeat", 2 ** i, "--delay", 15, button)

    still = int(Panel().text("seFreq"))
    check(focused() == "ak1", "the knob has the focus before the wheel turns")
    sent_knob, alone_knob = sent_after(
        lambda: wheel([(field, 4), (field, 5), (up, 4), (down, 5), (panel.at("ak1"), 4), (panel.at("ak1"), 5)]))
    sent_field, alone_field = sent_after(lambda: click(field), lambda: wheel([(field, 4), (field, 5), (up, 4), (down, 5)]))
    check([sent_knob, sent_field, int(Panel().text("seFreq"))] == [still] * 3 and alone_knob and alone_field,
          "the wheel over the spin box and the knob changes nothing, with the knob focused (OK sends %d) "
          "and with the field focused (%d), of %d" % (sent_knob, sent_field, still))

    # Typed: a letter is refused on the way; the number is what OK sends,
    # which also shows that the drag sent only once.
    n = sim.count()
    click(field)
    xdo("key", "End", *(["BackSpace"] * 12))
    xdo("type", "4a2")
    panel = wait_for("the typed value", lambda p: p.text("seFreq") == "42")
    click(panel.at("btnSend"))
    check(sim.wait_line(n) == 42 and sim.count() == n + 1, "a typed value is sent by OK, the letter refused")

    # An arrow button or an Up or Down key steps the spin box by one, a
    # double click twice; OK after each sends what it left.
    value = 42
    for what, action, delta in (
            ("a click on the up arrow", lambda: click(up), 1),
            ("a click on the down arrow", lambda: click(down), -1),
            ("a double click on the up arrow", lambda: xdo("mousemove", *up, "click", "--repeat", 2, "--delay", 60, 1), 2),
            ("the Up key in the field", lambda: (click(field), xdo("key", "Up")), 1),
            ("the Down key in the field", lambda: (click(field), xdo("key", "Down")), -1)):
        sent, alone = sent_after(action)
        check(sent == value + delta and alone, "%s steps by %+d (%d to %d)" % (what, delta, value, sent))
        value = sent

    # A held arrow button steps at once, again after 400 ms, then every
    # 100 ms, and stops when it is let go. xdotool holds it for `hold`
    # seconds by its own clock, at most as long as the whole call took; the
    # panel may see the release up to `late` seconds later or earlier than
    # the press, relative to the X server, and its timer never fires early
    # but may fire late, here by up to half of each wait.
    def steps_held(t, slow=1.0):
        delay, interval = 0.4 * slow, 0.1 * slow
        return 1 if t < delay else 2 + int((t - delay) / interval + 1e-9)

    hold, late = 1.45, 0.1
    k = sim.count()
    t0 = time.monotonic()
    xdo("mousemove", *up, "mousedown", 1, "sleep", hold, "mouseup", 1)
    took = time.monotonic() - t0
    click(panel.at("btnSend"))
    held = sim.wait_line(k) - value
    low, high = steps_held(hold - late, 1.5), steps_held(took + late)
    check(low <= held <= high and sim.count() == k + 1 and int(Panel().text("seFreq")) == value + held,
          "an arrow held %.2f s (the call took %.2f s) steps %d times, within %d..%d, stops when let go and "
          "sends nothing itself" % (hold, took, held, low, high))

    # The readout sizes itself to each new text and shows all of it at once:
    # after a change the screen shows what a full repaint of the window
    # draws there, and the text reaches the label's right end (its unit is
    # drawn, not wrapped away). The area is the label's row from its left to
    # the window's right, where a longer text may reach.
    def readout_area(shot):
        _, _, pixels, _ = shot
        left, top, _, h = LAYOUT["lbFreq"]["rect"]
        return [row[left - 2:] for row in pixels[top - 2:top + h + 2]], pixels[CLIENT_H - 2][1]

    def clear_and_type(text):
        return lambda: (click(field), xdo("key", "End", *(["BackSpace"] * 12)), xdo("type", text))

    for what, action, caption in (
            ("typed 12", clear_and_type("12"), "12 Hz"),
            ("typed on to 1234", lambda: xdo("type", "34"), "1.234 kHz"),
            ("typed 9", clear_and_type("9"), "9 Hz"),
            ("stepped by the up arrow", lambda: click(up), "10 Hz"),
            ("set by the range rb1", lambda: click(panel.at("rb1")), "100 Hz"),
            ("set by the range rb3", lambda: click(panel.at("rb3")), "10 kHz")):
        action()
        label = wait_for(caption, lambda p: p.text("lbFreq") == caption).control("lbFreq")["rect"]
        before = screenshot(wid)
        probe("redraw", TITLE)
        after = screenshot(wid)
        (shown, bg), (repainted, _) = readout_area(before), readout_area(after)
        if shown != repainted:
            save(os.path.join(WORK, "readout-shown.ppm"), before[3])
            save(os.path.join(WORK, "readout-repainted.ppm"), after[3])
        ink = [x for row in repainted for x, px in enumerate(row) if max(abs(px[i] - bg[i]) for i in range(3)) > 24]
        right = max(ink) + 1 + LAYOUT["lbFreq"]["rect"][0] - 2 if ink else None
        check(shown == repainted and right is not None and right >= label[0] + label[2] - 3,
              "the readout %s shows \"%s\" whole: as a full repaint draws it (%s), its text to x %s of the "
              "label's %d..%d" % (what, caption, "same" if shown == repainted else "differs", right, label[0],
                                  label[0] + label[2]))

    # Leaving the edit with a number above the range clamps it.
    n = sim.count()
    click(field)
    xdo("key", "End", *(["BackSpace"] * 12))
    xdo("type", "99999999")
    click(panel.at("rb3"))  # checked already: takes the focus, changes nothing
    panel = wait_for("the clamped value", lambda p: p.text("seFreq") == "8000000")
    click(panel.at("btnSend"))
    check(sim.wait_line(n) == 8000000, "a number above the range is clamped on leaving the edit")

    # A port that does not exist: the message box.
    click(panel.at("btnDisconnect"))
    panel = wait_for("a closed port", lambda p: p.enabled("btnConnect"))
    click(panel.at("cbPort", dx=20))
    xdo("key", "End", *(["BackSpace"] * 12))
    xdo("type", "COM9")
    panel = wait_for("the typed port", lambda p: p.text("cbPort") == "COM9")
    click(panel.at("btnConnect"))
    found = PROBE.wait_boxes()
    check(len(found) == 1, "a missing port shows one message box")
    box = found[0]
    check(box["caption"] == "fgen-panel", "its caption is the application's title (%s)" % box["caption"])
    check(box["texts"] == ["Попытка открыть несуществующий COM-порт."],
          "its text is the missing port's message with a full stop (%s)" % box["texts"])
    check([b[0] for b in box["buttons"]] == ["OK"], "it has one OK button")
    shot = subprocess.run(["import", "-window", visible_window("fgen-panel"), "-depth", "8", "ppm:-"],
                          capture_output=True, check=True).stdout
    m = re.match(rb"P6\s+\d+\s+\d+\s+\d+\s", shot)
    px = shot[m.end():]
    red = sum(1 for i in range(0, len(px), 3) if px[i] > 180 and px[i + 1] < 90 and px[i + 2] < 90)
    check(red >= 30, "it shows the error icon (%d red pixels)" % red)
    x, y, w, h = box["buttons"][0][1]
    click((x + w // 2, y + h // 2))
    deadline = time.monotonic() + TIMEOUT
    while boxes() and time.monotonic() < deadline:
        time.sleep(0.1)
    check(not boxes() and Panel().enabled("btnConnect"), "OK closes it and the panel goes on")

    close_exe(proc)

    # Started again on a screen of 144 dpi, with "," as the user's decimal
    # separator. (Wine keeps each process's regional settings from its start:
    # a change while the panel runs, which it reads again on WM_SETTINGCHANGE,
    # cannot be shown under Wine.)
    reg("add", r"HKCU\Control Panel\Desktop", "/v", "LogPixels", "/t", "REG_DWORD", "/d", "144", "/f")
    reg("add", r"HKCU\Control Panel\International", "/v", "sDecimal", "/t", "REG_SZ", "/d", ",", "/f")
    restart_wineserver()
    global SCALE
    SCALE = 1.5
    proc, wid, _ = start_exe()
    panel = Panel()
    scaled = lambda v: int(v * SCALE + 0.5)
    check(panel.size == (scaled(CLIENT_W), scaled(CLIENT_H)), "at 144 dpi the client area is %s" % (panel.size,))
    wrong = []
    for name, entry in LAYOUT.items():
        if entry["kind"] not in ("Button", "RadioButton", "Knob"):
            continue
        l, t, w, h = entry["rect"]
        want = (scaled(l), scaled(t), scaled(l + w) - scaled(l), scaled(t + h) - scaled(t))
        if not any(c["rect"] == want for c in panel.controls.get(want[:2], [])):
            wrong.append(name)
    check(not wrong, "at 144 dpi the buttons, range buttons and knob stand at 1.5 times their places (%s)" % wrong)

    def at(name, dx):
        left, top, w, h = LAYOUT[name]["rect"]
        return panel.origin[0] + scaled(left + dx), panel.origin[1] + scaled(top + h // 2)

    click(at("seFreq", 20))
    xdo("key", "End", *(["BackSpace"] * 12))
    xdo("type", "1500")
    wait_for("1,5 kHz", lambda p: p.text("lbFreq") == "1,5 kHz")
    xdo("type", ".,")
    check(wait_for("the separator typed", lambda p: p.text("seFreq") != "1500").text("seFreq") == "1500,",
          "with \",\" as the user's separator the readout shows it and typing takes it, not \".\"")
    close_exe(proc)
    print("fgen-panel.exe end to end: passed", flush=True)


main()
