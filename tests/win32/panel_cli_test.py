#!/usr/bin/python3
"""fgen-panel.exe's command line under Wine, started with its standard output
and error as pipes (as from a console with redirection): --help and --version
answer there and exit 0; a mistake is named on standard error and exits 2,
before any window opens (no display is needed for any of these).

  panel_cli_test.py FGEN-PANEL.EXE"""
import os
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
WINE_RUN = os.path.normpath(os.path.join(HERE, "..", "..", "scripts", "wine-run.sh"))
ROOT = os.path.normpath(os.path.join(HERE, "..", ".."))
exe = sys.argv[1]
version = next(l.split("VERSION ")[1].split()[0] for l in open(os.path.join(ROOT, "CMakeLists.txt"))
               if l.startswith("project("))
failures = []

# No display: a program that went on to open its window would fail, not
# answer.
env = dict(os.environ)
env.pop("DISPLAY", None)
env.pop("WAYLAND_DISPLAY", None)


def run(*args):
    r = subprocess.run([WINE_RUN, exe, *args], capture_output=True, env=env, timeout=120)
    return r.returncode, r.stdout.decode("utf-8"), r.stderr.decode("utf-8")


def check(condition, what):
    print(("ok: " if condition else "FAILED: ") + what, flush=True)
    if not condition:
        failures.append(what)


def mistake(text):
    return "fgen-panel: %s\nTry 'fgen-panel --help'.\n" % text


cases = [
    (["--version"], 0, "fgen-panel %s\n" % version, ""),
    (["--port", "COM7", "--version"], 0, "fgen-panel %s\n" % version, ""),
    (["--frobnicate"], 2, "", mistake('unknown option "--frobnicate"')),
    (["--port"], 2, "", mistake("--port needs a port")),
    (["extra", "--prot", "COM7"], 2, "", mistake('unknown option "--prot"')),
]
for args, status, out, err in cases:
    rc, got_out, got_err = run(*args)
    check((rc, got_out, got_err) == (status, out, err),
          "fgen-panel.exe %s: status %d, %r, %r (got %d, %r, %r)" % (" ".join(args), status, out, err,
                                                                     rc, got_out, got_err))

rc, out, err = run("--help")
check(rc == 0 and err == "", "--help: status 0, nothing on standard error (%d, %r)" % (rc, err))
check(out.startswith("usage: fgen-panel [--port PORT]\n") and "COM7" in out and "--version" in out
      and "status 2" in out and "Qt" not in out, "--help names COM ports and the options:\n" + out)
rc2, out2, _ = run("-h")
check(rc2 == 0 and out2 == out, "-h answers as --help")

sys.exit(1 if failures else 0)
