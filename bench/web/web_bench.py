#!/usr/bin/python3
"""fgen-scpi's live panel as a browser user sees it, in Debian's headless
Chromium (chromium-driver, Selenium), on loopback:

- click to bytes: a range button clicked in the page (the time of the click
  event, taken in the page) until the whole command up to its carriage return
  has been read on the pseudo-terminal's master (fgen-scpi writes to the
  slave); also from just before the WebDriver click is sent;
- a SCPI client's change to the page showing it: from just before FREQ is
  written on the raw socket until the readout's text has changed (taken in the
  page by a MutationObserver);
- the page's size: /panel with its script and style sheet, as served.

Page and bench read the same wall clock (performance.timeOrigin + now()).

    bench/web/run.sh [SAMPLES]      (builds, then runs this in a network namespace)
    netns.sh /usr/bin/python3 web_bench.py FGEN_SCPI [SAMPLES]
"""
import os
import statistics
import sys
import threading
import time
import tty

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tests", "support"))
from fgen_web import Bridge, Scpi, chromium, request, wait_until  # noqa: E402

from selenium.webdriver.common.by import By  # noqa: E402

FGEN_SCPI = sys.argv[1]
SAMPLES = int(sys.argv[2]) if len(sys.argv) > 2 else 200


class Line:
    """A pseudo-terminal for the bridge: the time each command's CR arrives."""

    def __init__(self):
        self.master, self.slave = os.openpty()
        tty.setraw(self.master)
        self.port = os.ttyname(self.slave)
        self.arrivals = []  # (wall time, command)
        self.changed = threading.Condition()
        threading.Thread(target=self._read, daemon=True).start()

    def _read(self):
        pending = b""
        while True:
            try:
                data = os.read(self.master, 256)
            except OSError:
                return
            now = time.time()
            pending += data
            while b"\r" in pending:
                command, pending = pending.split(b"\r", 1)
                with self.changed:
                    self.arrivals.append((now, command.decode()))
                    self.changed.notify_all()

    def wait(self, count, timeout=5):
        with self.changed:
            self.changed.wait_for(lambda: len(self.arrivals) >= count, timeout)
            return self.arrivals[count - 1] if len(self.arrivals) >= count else None


def percentile(values, p):
    values = sorted(values)
    return values[min(len(values) - 1, int(round(p / 100 * (len(values) - 1))))]


def main():
    line = Line()

    class Port:
        port = line.port
    bridge = Bridge(FGEN_SCPI, Port)
    driver = chromium()
    try:
        driver.get(bridge.url + "panel")
        wait_until(lambda: driver.find_element(By.ID, "connection").text == "live", 10)
        driver.execute_script("""
            window.clicks = [];
            document.addEventListener('click', () => clicks.push(performance.timeOrigin + performance.now()), true);
            window.changes = [];
            new MutationObserver(() => changes.push([performance.timeOrigin + performance.now(),
                                                     document.getElementById('readout').textContent]))
              .observe(document.getElementById('readout'), {childList: true, characterData: true, subtree: true});""")
        buttons = [driver.find_element(By.ID, "range-1"), driver.find_element(By.ID, "range-2")]
        in_page, from_driver = [], []
        warm = 20
        for k in range(SAMPLES + warm):
            before = time.time()
            buttons[k % 2].click()  # alternate ranges: each click sends
            arrival = line.wait(k + 1)
            if arrival is None:
                raise SystemExit(f"click {k}: nothing reached the line")
            expected = "100" if k % 2 == 0 else "1000"
            if arrival[1] != expected:
                raise SystemExit(f"click {k}: {arrival[1]!r} on the line, not {expected!r}")
            clicked = driver.execute_script("return clicks[clicks.length - 1];") / 1000
            if k >= warm:
                in_page.append((arrival[0] - clicked) * 1000)
                from_driver.append((arrival[0] - before) * 1000)
            wait_until(lambda: driver.find_element(By.ID, "readout").text == ("100 Hz" if k % 2 == 0 else "1 kHz"))

        scpi = Scpi(bridge.scpi_port)
        shown = []
        count = len(line.arrivals)
        for k in range(SAMPLES + warm):
            hertz, text = (2000, "2 kHz") if k % 2 == 0 else (3000, "3 kHz")
            seen = driver.execute_script("return changes.length;")
            before = time.time()
            scpi.write(f"FREQ {hertz}")
            change = wait_until(lambda: driver.execute_script(
                "return changes.slice(arguments[0]).find(c => c[1] === arguments[1]) || null;", seen, text), 5)
            if not change:
                raise SystemExit(f"change {k}: the page did not show {text}")
            if k >= warm:
                shown.append(change[0] - before * 1000)
            count += 1
            line.wait(count)
        scpi.close()

        sizes = {path: len(request(bridge, "GET", path)[2].encode()) for path in ("/panel", "/panel.js", "/style.css")}
        total = sum(sizes.values())
        p = lambda v: f"p50 {statistics.median(v):.1f} ms, p90 {percentile(v, 90):.1f} ms, max {max(v):.1f} ms"
        verdict = lambda ok: "met" if ok else "not met"
        print("| figure | result | goal | |")
        print("|---|---|---|---|")
        print(f"| click in the page to bytes on the line, {SAMPLES} clicks | {p(in_page)} | p50 < 50 ms | "
              f"{verdict(statistics.median(in_page) < 50)} |")
        print(f"| WebDriver click to bytes on the line (the driver's own round trip included) | {p(from_driver)} | | |")
        print(f"| SCPI client's FREQ to the page's readout showing it, {SAMPLES} changes | {p(shown)} | p50 < 50 ms | "
              f"{verdict(statistics.median(shown) < 50)} |")
        print(f"| the panel page: " + ", ".join(f"{k} {v} B" for k, v in sizes.items()) +
              f" | {total / 1024:.1f} KB | < 50 KB | {verdict(total < 50 * 1024)} |")
    finally:
        driver.quit()
        bridge.stop()


if __name__ == "__main__":
    main()
