#!/usr/bin/env python3
"""The Windows installer under Wine (run.sh makes the prefix and the display):

1. installs silently (/S): the files (byte for byte the build's), the Start
   menu shortcut (target and icon), the uninstall entry where Windows looks
   for a user's installs (HKCU; none under HKLM), with name, version,
   publisher, icon, size and the uninstall commands;
2. starts fgen-panel.exe from where it was installed, with --port COM7 and
   a file as if dropped on its icon (ignored, and said so on standard error),
   and drives fgen-sim on COM7 with it (Connect, OK);
3. installs a newer build over it (the version raised, the programs' bytes
   changed) while the installed panel runs: the silent installer exits with
   status 3 and changes nothing (Windows would refuse to replace the running
   program's file); then, the panel closed, again: one entry, the new
   version, the new files, in the same place;
4. uninstalls silently: no file, shortcut or registry value of ours is left.

An installer that does nothing and exits 0 (a 64-bit one under a Wine that
cannot run it, say) fails at the first check of the files."""

import os
import re
import shutil
import struct
import subprocess
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from fgen_sim_link import SimOnLink  # noqa: E402
import panel_probe  # noqa: E402

ROOT, SETUP, WIN_BUILD, LINUX_BUILD, PROBE, WORK = sys.argv[1:7]
WINE_RUN = os.path.join(ROOT, "scripts", "wine-run.sh")
WINE_PREFIX = os.path.join(ROOT, "scripts", "wine-prefix.sh")
PREFIX = os.environ["WINEPREFIX"]
SIM = os.path.join(LINUX_BUILD, "tools", "fgen-sim")
TIMEOUT = 120
PROBE_RUN = panel_probe.Probe(ROOT, PROBE, WORK, TIMEOUT)
probe = PROBE_RUN.run
KEY = r"Software\Microsoft\Windows\CurrentVersion\Uninstall\fgen-panel"
PRODUCT = "FGen Panel"
PUBLISHER = "The fgen-panel developers"
FILES = ["fgen-panel.exe", "fgen-send.exe", "LICENSE", "README-Windows.txt", "Uninstall.exe"]

failures = []


def check(condition, what):
    print(("ok: " if condition else "FAILED: ") + what, flush=True)
    if not condition:
        failures.append(what)
    return condition


def fail(what):
    print("FAILED: " + what, flush=True)
    sys.exit(1)


def cache_value(name):
    text = open(os.path.join(WIN_BUILD, "CMakeCache.txt"), encoding="utf-8").read()
    m = re.search(r"^%s:\w+=(.*)$" % re.escape(name), text, re.M)
    if not m:
        fail("no %s in %s/CMakeCache.txt" % (name, WIN_BUILD))
    return m.group(1)


VERSION = cache_value("CMAKE_PROJECT_VERSION")
# The installer's name says its architecture: fgen-panel-setup-x86_64-0.2.0.exe.
ARCH = re.search(r"-(x86_64|i686)-", os.path.basename(SETUP)).group(1)
major, minor, patch = (int(v) for v in VERSION.split("."))
NEWER = "%d.%d.%d" % (major, minor, patch + 1)
TITLE = panel_probe.read_layout(ROOT)["Form1"]["caption"]


# --- Wine ------------------------------------------------------------------------

def wine(*args, timeout=TIMEOUT):
    return subprocess.run([WINE_RUN, *args], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=timeout)


def stop_server():
    """Every process of the prefix ended and its registry written out."""
    subprocess.run([WINE_RUN, "--tool", "wineserver", "-w"], capture_output=True, timeout=TIMEOUT)
    subprocess.run([WINE_PREFIX, "stop", PREFIX], check=True, timeout=TIMEOUT)


def unix_path(windows_path):
    m = re.fullmatch(r"[Cc]:\\(.*)", windows_path)
    if not m:
        fail("not a path on C: %r" % windows_path)
    return os.path.join(PREFIX, "drive_c", *m.group(1).split("\\"))


def registry(hive):
    """{key: {name: value}} of a registry file of the prefix (read while no
    server runs); keys and names lower case, values as Wine writes them."""
    keys, current = {}, None
    with open(os.path.join(PREFIX, hive), encoding="utf-8", errors="replace") as f:
        for line in f:
            line = line.rstrip("\n")
            m = re.match(r"^\[(.*)\] \d+", line)
            if m:
                current = keys.setdefault(m.group(1).replace("\\\\", "\\").lower(), {})
                continue
            m = re.match(r'^"((?:[^"\\]|\\.)*)"=(.*)$', line)
            if m and current is not None:
                value = m.group(2)
                if value.startswith('"'):
                    value = value[1:-1].replace('\\"', '"').replace("\\\\", "\\")
                elif value.startswith("dword:"):
                    value = int(value[6:], 16)
                current[m.group(1).replace("\\\\", "\\").lower()] = value
    return keys


def our_traces():
    """Whatever of ours the prefix holds: files and registry lines that name
    the programs or the product."""
    names = re.compile(r"fgen-panel|fgen-send|fgen panel", re.I)
    found = []
    for top, dirs, files in os.walk(os.path.join(PREFIX, "drive_c")):
        for name in dirs + files:
            if names.search(name):
                found.append(os.path.relpath(os.path.join(top, name), PREFIX))
    for hive in ("system.reg", "user.reg", "userdef.reg"):
        with open(os.path.join(PREFIX, hive), encoding="utf-8", errors="replace") as f:
            found += ["%s: %s" % (hive, l.strip()) for l in f if names.search(l)]
    return found


def uninstall_entries():
    """The uninstall entries named for the product, in both hives, both views."""
    entries = []
    for hive in ("user.reg", "system.reg"):
        for key, values in registry(hive).items():
            if "\\uninstall\\" in key and values.get("displayname") == PRODUCT:
                entries.append((hive, key, values))
    return entries


# --- the shortcut ----------------------------------------------------------------

def read_lnk(path):
    """The target and the icon (location, index) of a shell link file."""
    data = open(path, "rb").read()
    if data[:4] != b"\x4c\x00\x00\x00":
        fail("%s is no shell link" % path)
    flags = struct.unpack_from("<I", data, 20)[0]
    icon_index = struct.unpack_from("<i", data, 56)[0]
    pos = 76
    if flags & 0x01:  # a target ID list
        pos += 2 + struct.unpack_from("<H", data, pos)[0]
    target = None
    if flags & 0x02:  # link info: the local base path
        size, header = struct.unpack_from("<II", data, pos)
        base = struct.unpack_from("<I", data, pos + 16)[0]
        if header >= 0x24:
            base_unicode = struct.unpack_from("<I", data, pos + 28)[0]
            end = data.index(b"\x00\x00", pos + base_unicode)
            target = data[pos + base_unicode:end + (end - pos - base_unicode) % 2 + 1].decode("utf-16-le").rstrip("\0")
        else:
            target = data[pos + base:data.index(b"\x00", pos + base)].decode("latin-1")
        pos += size
    strings = {}
    unicode = flags & 0x80
    for bit, name in ((0x04, "name"), (0x08, "relative"), (0x10, "workdir"), (0x20, "arguments"), (0x40, "icon")):
        if flags & bit:
            count = struct.unpack_from("<H", data, pos)[0]
            width = 2 if unicode else 1
            raw = data[pos + 2:pos + 2 + count * width]
            strings[name] = raw.decode("utf-16-le" if unicode else "latin-1")
            pos += 2 + count * width
    return target, (strings.get("icon") or "").rstrip("\0"), icon_index


# --- fgen-sim at the far end of COM7 -----------------------------------------------

class Sim(SimOnLink):
    def __init__(self, link):
        super().__init__(SIM, link, TIMEOUT, fail)

    def hertz(self, count):
        """The first `count` frequencies received, once they are there."""
        deadline = time.monotonic() + TIMEOUT
        with self.cond:
            while True:
                got = [f for f in map(self.frequency, self.lines) if f is not None]
                if len(got) >= count or time.monotonic() > deadline:
                    return got
                self.cond.wait(1)


def panel_controls():
    """The panel's client origin on the screen and its controls (class,
    enabled, rectangle, text), once its window is shown."""
    deadline = time.monotonic() + TIMEOUT
    while True:
        window = PROBE_RUN.window(TITLE)
        if window is not None:
            return window["origin"], window["controls"]
        if time.monotonic() > deadline:
            fail("no window \"%s\" of the installed panel" % TITLE)
        time.sleep(0.2)


def click(origin, control):
    l, t, w, h = control["rect"]
    subprocess.run(["xdotool", "mousemove", str(origin[0] + l + w // 2), str(origin[1] + t + h // 2), "click", "1"],
                   check=True)


# --- the steps ---------------------------------------------------------------------

def stage_newer():
    """The build's programs with their bytes changed and the version raised:
    the installer of a newer release."""
    stage = os.path.join(WORK, "newer")
    os.makedirs(stage)
    for name in ("fgen-panel.exe", "fgen-send.exe"):
        found = [os.path.join(top, name) for top, _, files in os.walk(WIN_BUILD) if name in files]
        if len(found) != 1:
            fail("expected one %s in %s, found %r" % (name, WIN_BUILD, found))
        # Bytes past a program's last section are not loaded: it runs as before.
        data = open(found[0], "rb").read() + b"\0fgen newer build " + NEWER.encode() + b"\0"
        open(os.path.join(stage, name), "wb").write(data)
    for name in ("LICENSE", "README-Windows.txt"):
        source = os.path.join(ROOT, "LICENSE" if name == "LICENSE" else "data/windows/README-Windows.txt")
        text = open(source, "rb").read().replace(b"\n", b"\r\n")
        open(os.path.join(stage, name), "wb").write(text)
    setup = os.path.join(WORK, "fgen-panel-setup-%s-%s.exe" % (ARCH, NEWER))
    subprocess.run([os.path.join(ROOT, "scripts", "windows-installer.sh"), stage, ARCH, NEWER,
                    os.path.join(WIN_BUILD, "win32", "fgen-panel.ico"), setup], check=True)
    return stage, setup


def install(setup, what):
    r = wine(setup, "/S")
    check(r.returncode == 0, "%s: the installer exits 0 (%d)" % (what, r.returncode))
    stop_server()


def installed(version, sources, what):
    """Checks the installed state; returns the install folder (a Unix path)."""
    entries = uninstall_entries()
    check([(h, k) for h, k, _ in entries] == [("user.reg", KEY.lower())],
          "%s: one uninstall entry, the user's own (HKCU\\%s): %r" % (what, KEY, [(h, k) for h, k, _ in entries]))
    if not entries:
        fail("%s: nothing installed" % what)
    values = entries[0][2]
    location = values.get("installlocation", "")
    user = os.path.basename(os.path.dirname(os.path.dirname(os.path.dirname(os.path.dirname(unix_path(location))))))
    check(re.fullmatch(r"C:\\users\\[^\\]+\\AppData\\Local\\Programs\\FGen Panel", location, re.I) is not None,
          "%s: installed in the user's programs folder (%s)" % (what, location))
    folder = unix_path(location)
    exe = location + "\\fgen-panel.exe"
    present = sorted(os.listdir(folder)) if os.path.isdir(folder) else []
    check(present == sorted(FILES), "%s: the installed files %r" % (what, present))
    for name, source in sources.items():
        same = os.path.exists(os.path.join(folder, name)) and \
            open(os.path.join(folder, name), "rb").read() == open(source, "rb").read()
        check(same, "%s: %s is the build's" % (what, name))
    size = sum(os.path.getsize(os.path.join(folder, n)) for n in present)
    expected = {
        "displayname": PRODUCT,
        "displayversion": version,
        "publisher": PUBLISHER,
        "displayicon": exe + ",0",
        "uninstallstring": '"%s\\Uninstall.exe"' % location,
        "quietuninstallstring": '"%s\\Uninstall.exe" /S' % location,
        "nomodify": 1,
        "norepair": 1,
    }
    for name, value in expected.items():
        check(values.get(name) == value, "%s: %s is %r (%r)" % (what, name, value, values.get(name)))
    check(isinstance(values.get("estimatedsize"), int) and abs(values["estimatedsize"] - size / 1024) <= len(present),
          "%s: EstimatedSize %r KiB for %d bytes" % (what, values.get("estimatedsize"), size))

    link = os.path.join(PREFIX, "drive_c", "users", user, "AppData", "Roaming", "Microsoft", "Windows",
                        "Start Menu", "Programs", PRODUCT + ".lnk")
    if check(os.path.exists(link), "%s: the Start menu shortcut %s" % (what, os.path.relpath(link, PREFIX))):
        target, icon, index = read_lnk(link)
        check((target or "").lower() == exe.lower(), "%s: the shortcut starts %r (%r)" % (what, exe, target))
        check((icon or "").lower() == exe.lower() and index == 0,
              "%s: the shortcut's icon is the program's first, the knob (%r, %d)" % (what, icon, index))
    return folder, location, link


def drive_panel(location):
    sim = Sim(os.path.join(PREFIX, "dosdevices", "com7"))
    # As Explorer starts it for a file dropped on its icon: the file is
    # ignored, and said to be on standard error.
    dropped = r"C:\users\Public\Documents\notes.txt"
    errors = open(os.path.join(WORK, "panel-stderr.txt"), "w+", encoding="utf-8", errors="replace")
    proc = subprocess.Popen([WINE_RUN, location + "\\fgen-panel.exe", "--port", "COM7", dropped],
                            stdout=subprocess.DEVNULL, stderr=errors)
    try:
        origin, controls = panel_controls()
        combo = [c for c in controls if c["class"] == "ComboBox"]
        check(len(combo) == 1 and combo[0]["text"] == "COM7",
              "the installed panel starts with COM7 in its port box (%r)" % [c["text"] for c in combo])
        buttons = {c["text"]: c for c in controls if c["class"] == "Button"}
        click(origin, buttons["Connect"])
        deadline = time.monotonic() + TIMEOUT
        while True:
            _, controls = panel_controls()
            ok = next(c for c in controls if c["class"] == "Button" and c["text"] == "OK")
            if ok["enabled"]:
                break
            if time.monotonic() > deadline:
                fail("Connect did not enable OK")
            time.sleep(0.2)
        value = next(int(c["text"]) for c in controls if c["class"] == "Edit" and c["text"].isdigit())
        click(origin, ok)
        got = sim.hertz(1)
        check(got == [value], "OK sent the spin box's %d Hz through COM7 to fgen-sim (%r)" % (value, got))
        probe("close", TITLE)
        proc.wait(TIMEOUT)
        errors.seek(0)
        said = errors.read()
        check('fgen-panel: ignored "%s" (the panel takes options only)\n' % dropped in said,
              "the dropped file was ignored and said to be on standard error (%r)" % said)
    finally:
        errors.close()
        if proc.poll() is None:
            proc.kill()
        sim.stop()
    # fgen-sim takes its link away as it stops; the port is gone at the
    # server's next start.
    if os.path.lexists(os.path.join(PREFIX, "dosdevices", "com7")):
        os.unlink(os.path.join(PREFIX, "dosdevices", "com7"))
    stop_server()


# The silent installer's status when a program of ours runs from the folder.
STATUS_PROGRAM_RUNNING = 3


def install_over_running_panel(setup, location, version, sources):
    """The newer installer, silent, while the installed panel runs: it exits
    with its status for that and leaves everything as it was."""
    proc = subprocess.Popen([WINE_RUN, location + "\\fgen-panel.exe"],
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        panel_controls()
        r = wine(setup, "/S")
        check(r.returncode == STATUS_PROGRAM_RUNNING,
              "over a running panel: the silent installer exits %d (%d)" % (STATUS_PROGRAM_RUNNING, r.returncode))
        check(proc.poll() is None, "over a running panel: the panel still runs")
        probe("close", TITLE)
        proc.wait(TIMEOUT)
    finally:
        if proc.poll() is None:
            proc.kill()
    stop_server()
    installed(version, sources, "over a running panel, nothing changed")


def main():
    build_sources = {}
    for name in ("fgen-panel.exe", "fgen-send.exe"):
        found = [os.path.join(top, name) for top, _, files in os.walk(WIN_BUILD) if name in files]
        build_sources[name] = found[0]
    print("installer %s (%d bytes), %s %s" % (os.path.basename(SETUP), os.path.getsize(SETUP), ARCH, VERSION),
          flush=True)

    install(SETUP, "install")
    folder, location, link = installed(VERSION, build_sources, "install")
    drive_panel(location)

    newer_stage, newer_setup = stage_newer()
    install_over_running_panel(newer_setup, location, VERSION, build_sources)
    install(newer_setup, "upgrade to " + NEWER)
    sources = {n: os.path.join(newer_stage, n) for n in ("fgen-panel.exe", "fgen-send.exe", "README-Windows.txt")}
    installed(NEWER, sources, "upgrade to " + NEWER)

    values = uninstall_entries()[0][2] if uninstall_entries() else {}
    quiet = values.get("quietuninstallstring", "")
    m = re.fullmatch(r'"([^"]+)" /S', quiet)
    if not m:
        fail("no quiet uninstall command: %r" % quiet)
    r = wine(m.group(1), "/S")
    check(r.returncode == 0, "uninstall: exits 0 (%d)" % r.returncode)
    # The uninstaller runs on from a copy of itself: wait for every process.
    stop_server()
    check(not os.path.exists(folder), "uninstall: the program folder is gone")
    check(not os.path.exists(link), "uninstall: the shortcut is gone")
    check(uninstall_entries() == [], "uninstall: no uninstall entry")
    traces = our_traces()
    check(traces == [], "uninstall: nothing of ours left in the prefix %r" % traces)

    if failures:
        print("%d checks failed" % len(failures))
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
