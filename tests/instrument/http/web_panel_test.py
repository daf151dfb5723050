#!/usr/bin/python3
"""fgen-scpi's live panel in a real browser: Debian's headless Chromium,
driven by chromium-driver through Selenium, against the bridge attached to
fgen-sim; every action is checked byte for byte where the generator gets it.

    netns.sh /usr/bin/python3 scpi_web_panel_test.py FGEN_SIM FGEN_SCPI
"""
import http.server
import os
import sys
import threading
import time
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "support"))
from fgen_web import Bridge, Scpi, Sim, chromium, wait_until  # noqa: E402

from selenium.webdriver.common.action_chains import ActionChains  # noqa: E402
from selenium.webdriver.common.actions import interaction  # noqa: E402
from selenium.webdriver.common.actions.action_builder import ActionBuilder  # noqa: E402
from selenium.webdriver.common.actions.pointer_input import PointerInput  # noqa: E402
from selenium.webdriver.common.by import By  # noqa: E402
from selenium.webdriver.common.keys import Keys  # noqa: E402

FGEN_SIM, FGEN_SCPI = sys.argv[1:3]
del sys.argv[1:3]


class PanelPage(unittest.TestCase):
    """fgen-sim (started with `sim_args`), the bridge, and its panel open in Chromium."""
    sim_args = ()

    @classmethod
    def setUpClass(cls):
        cls.driver = chromium()

    @classmethod
    def tearDownClass(cls):
        cls.driver.quit()

    def setUp(self):
        self.sim = Sim(FGEN_SIM, *self.sim_args)
        self.addCleanup(self.sim.stop)
        self.bridge = Bridge(FGEN_SCPI, self.sim)
        # It ends cleanly, whatever the test left open (under the sanitizers:
        # no leak, no fault on the way out).
        self.addCleanup(self.stopped_cleanly)
        self.assertTrue(self.bridge.url, self.bridge.first_line)
        self.driver.get(self.bridge.url + "panel")
        # Live: the state has come through the event stream.
        self.assertTrue(wait_until(lambda: self.text("connection") == "live" and self.text("readout") == "1 kHz"),
                        (self.text("connection"), self.text("readout")))

    def stopped_cleanly(self):
        status, err = self.bridge.stop()
        self.assertEqual(status, 0, err)
        self.assertNotRegex(err, "Sanitizer|runtime error")

    def element(self, id):
        return self.driver.find_element(By.ID, id)

    def text(self, id):
        return self.element(id).text

    def value(self, id):
        return self.element(id).get_attribute("value")

    def shows(self, id, text, timeout=3.0):
        return wait_until(lambda: self.text(id) == text, timeout) or self.text(id)

    def expect_sent(self, hertz):
        """Exactly these frequencies reached the generator, and nothing else."""
        self.assertEqual(self.sim.hertz(len(hertz)), hertz)
        self.assertEqual(self.sim.hertz(len(hertz) + 1, timeout=0.3), hertz)


class Panel(PanelPage):
    def test_range_buttons_send_their_frequency(self):
        captions = [self.text(f"range-{k}") for k in range(1, 7)]
        self.assertEqual(captions, ["1 Hz - 100 Hz", "1 Hz - 1000 Hz", "10 Hz - 10000 Hz", "1 kHz - 100 kHz",
                                    "10 kHz - 1 MHz", "100 000kHz - 8 000 000 MHz"])
        self.assertEqual(self.element("range-2").get_attribute("aria-checked"), "true")
        self.element("range-2").click()  # the range in force: nothing is sent
        self.element("range-6").click()
        self.assertEqual(self.shows("readout", "4 MHz"), True)
        self.element("range-6").click()
        self.element("range-1").click()
        self.assertEqual(self.shows("readout", "100 Hz"), True)
        self.expect_sent([4000000, 100])
        self.assertEqual(self.sim.commands(2), ["4000000 Hz  (4 MHz)", "100 Hz  (100 Hz)"])
        self.assertEqual([self.element(f"range-{k}").get_attribute("aria-checked") for k in range(1, 7)],
                         ["true"] + ["false"] * 5)

    def test_a_typed_frequency_is_read_as_freq_reads_it(self):
        # (typed, hertz sent or None when refused, readout, what the message says)
        cases = [
            ("9000000", 8000000, "8 MHz", "clamped to 8000000 Hz"),
            ("1500", 1500, "1.5 kHz", ""),
            ("abc", None, "1.5 kHz", '"abc" is not a frequency'),
            ("2.5k", 2500, "2.5 kHz", ""),
            ("0", 1, "1 Hz", "clamped to 1 Hz"),
            ("12a", None, "1 Hz", '"12a" is not a frequency'),
            ("1e3", 1000, "1 kHz", ""),
            (" 2.5 kHz ", 2500, "2.5 kHz", ""),
            ("-5", 1, "1 Hz", "clamped to 1 Hz"),
            ("3.2MHZ", 3200000, "3.2 MHz", ""),
            ("1000.5", 1000, "1 kHz", ""),        # a half to the even neighbour, as FREQ rounds
            ("1001.5", 1002, "1.002 kHz", ""),
            ("2m", None, "1.002 kHz", '"2m" is not a frequency'),   # milli: no frequency of this generator
            ("", None, "1.002 kHz", "No frequency typed"),
            ("7.9999995 MHz", 8000000, "8 MHz", ""),
            ("8000000.5", 8000000, "8 MHz", "clamped to 8000000 Hz"),
            ("1e", None, "8 MHz", '"1e" is not a frequency'),
            (".5", 1, "1 Hz", "clamped to 1 Hz"),
            ("MAX", 8000000, "8 MHz", ""),
        ]
        sent = []
        for k, (typed, hertz, readout, message) in enumerate(cases):
            with self.subTest(typed=typed):
                field = self.element("freq")
                field.clear()
                field.send_keys(typed)
                if k % 2:
                    field.send_keys(Keys.ENTER)
                else:
                    self.element("send").click()
                if hertz is None:
                    self.assertEqual(self.sim.hertz(len(sent) + 1, timeout=0.3), sent, "nothing is sent")
                    self.assertEqual(self.value("freq"), typed, "the text stays, to be put right")
                    self.assertEqual(field.get_attribute("aria-invalid"), "true")
                else:
                    sent.append(hertz)
                    self.assertEqual(self.sim.hertz(len(sent)), sent)
                    self.assertTrue(wait_until(lambda: self.value("freq") == str(hertz)), self.value("freq"))
                    self.assertIsNone(field.get_attribute("aria-invalid"))
                self.assertEqual(self.shows("readout", readout), True)
                self.assertEqual(self.element("freq-message").get_attribute("role"), "status")
                if message:
                    self.assertIn(message, self.text("freq-message"))
                else:
                    self.assertEqual(self.text("freq-message"), "")
                if typed == "2.5k":
                    # What the generator got: the frequency as any client's FREQ 2500 sends it.
                    self.assertEqual(self.sim.commands(len(sent))[-1], "2500 Hz  (2.5 kHz)")
        self.expect_sent(sent)

    def test_the_knob_sends_once_when_released(self):
        self.element("range-1").click()  # 1..100 Hz, one hertz a step
        self.assertEqual(self.sim.hertz(1), [100])
        knob = self.element("knob")
        # Press, drag over the top to 3 o'clock (80 of 1..100), release.
        ActionChains(self.driver).move_to_element(knob).click_and_hold() \
            .move_by_offset(0, -60).move_by_offset(30, 20).move_by_offset(30, 40).pause(0.2).release().perform()
        self.expect_sent([100, 80])
        self.assertEqual(self.value("freq"), "80")
        self.assertEqual(self.shows("readout", "80 Hz"), True)
        self.assertEqual(knob.get_attribute("aria-valuenow"), "80")
        # Down to the end of the travel (7 o'clock and beyond): 1 Hz.
        ActionChains(self.driver).move_to_element(knob).click_and_hold().move_by_offset(-60, 10) \
            .move_by_offset(40, 60).release().perform()
        self.expect_sent([100, 80, 1])
        # With a finger: touch, drag over the top to 9 o'clock (21 of 1..100), lift.
        finger = ActionBuilder(self.driver, mouse=PointerInput(interaction.POINTER_TOUCH, "finger"))
        finger.pointer_action.move_to(knob, 10, 10).pointer_down().move_to(knob, 40, -30).move_to(knob, 0, -60) \
            .move_to(knob, -60, 0).pause(0.2).pointer_up()
        finger.perform()
        self.expect_sent([100, 80, 1, 21])
        self.assertEqual(self.shows("readout", "21 Hz"), True)

    def fill_sweep(self, start, stop, points, dwell, spacing):
        for id, value in (("sweep-start", start), ("sweep-stop", stop), ("sweep-points", points),
                          ("sweep-dwell", dwell)):
            field = self.element(id)
            field.clear()
            field.send_keys(value)
        self.driver.find_element(By.CSS_SELECTOR, f"#sweep-spacing option[value='{spacing}']").click()

    def test_a_sweep_runs_and_is_aborted(self):
        self.assertEqual(self.value("sweep-points"), "101")  # the form starts from the instrument's set-up
        self.fill_sweep("1000", "2000", "5", "0.05", "LIN")
        self.element("sweep-run").click()
        self.expect_sent([1000, 1250, 1500, 1750, 2000])
        self.assertEqual(self.shows("sweep-status", "idle"), True)
        self.assertEqual(self.element("sweep-progress").get_attribute("value"), "5")
        self.assertEqual(self.shows("readout", "2 kHz"), True)
        # A long one, logarithmic, aborted after a few steps.
        self.fill_sweep("100", "100000", "200", "0.1", "LOG")
        self.element("sweep-run").click()
        self.assertTrue(wait_until(lambda: self.text("sweep-status").startswith("step "), 3), self.text("sweep-status"))
        self.assertGreaterEqual(len(self.sim.hertz(8)), 8)
        self.element("sweep-abort").click()
        self.assertEqual(self.shows("sweep-status", "idle"), True)
        after = self.sim.hertz()
        time.sleep(0.4)
        self.assertEqual(self.sim.hertz(), after, "nothing is sent after the abort")
        planned = [round(100 * 1000 ** (k / 199)) for k in range(200)]
        self.assertEqual(after[5:], planned[:len(after) - 5])
        self.assertLess(len(after) - 5, 40)
        # A set-up the instrument refuses: its error shows, and the sweep is
        # not started.
        self.fill_sweep("100", "200", "1", "0.1", "LIN")
        self.element("sweep-run").click()
        self.assertEqual(self.shows("error", '-222,"Data out of range"'), True)
        self.assertEqual(self.sim.hertz(), after)

    def range_shown(self):
        """The range button checked (1..6, None for none), and the knob's position."""
        checked = [k for k in range(1, 7) if self.element(f"range-{k}").get_attribute("aria-checked") == "true"]
        return (checked[0] if len(checked) == 1 else checked or None), self.element("knob").get_attribute("aria-valuenow")

    def shows_range(self, button, position):
        return wait_until(lambda: self.range_shown() == (button, str(position))) or self.range_shown()

    def test_a_scpi_clients_change_shows_at_once(self):
        self.assertEqual(self.shows_range(2, 1000), True)  # 1 kHz: the top of 1 Hz - 1000 Hz
        scpi = Scpi(self.bridge.scpi_port)
        self.addCleanup(scpi.close)
        # Each change shows the narrowest range holding it, the knob where it
        # stands there, and its colour on the knob's face.
        for hertz, readout, button, position in [(12345, "12.345 kHz", 4, 12), (250, "250 Hz", 2, 250),
                                                  (777777, "777.777 kHz", 5, 778), (100, "100 Hz", 1, 100),
                                                  (8000000, "8 MHz", 6, 80)]:
            with self.subTest(hertz=hertz):
                scpi.write(f"FREQ {hertz}")
                self.assertEqual(self.shows("readout", readout), True)
                self.assertEqual(self.value("freq"), str(hertz))
                self.assertEqual(self.shows_range(button, position), True)
                colour = self.element(f"range-{button}").get_attribute("data-colour")
                self.assertEqual(self.driver.execute_script("return getComputedStyle(arguments[0]).fill;",
                                                            self.element("face")),
                                 "rgb({}, {}, {})".format(*(int(colour[i:i + 2], 16) for i in (1, 3, 5))))
        # A page opened now opens on the frequency in force.
        scpi.write("FREQ 50000")
        self.assertEqual(self.shows("readout", "50 kHz"), True)
        self.driver.refresh()
        self.assertTrue(wait_until(lambda: self.text("connection") == "live"))
        self.assertEqual(self.shows_range(4, 50), True)
        self.assertEqual(self.value("freq"), "50000")
        # A sweep another client runs shows its progress.
        scpi.write("FREQ:STAR 1000;STOP 1200;MODE SWE;:SWE:POIN 3;DWEL 0.3;:INIT")
        self.assertEqual(self.shows("sweep-status", "step 2 of 3"), True)
        self.assertEqual(self.shows("sweep-status", "idle"), True)
        self.assertEqual(self.text("readout"), "1.2 kHz")
        self.assertEqual(self.shows_range(3, 120), True)
        # Nothing but the raw client's commands reached the generator: the
        # pages only showed them.
        self.expect_sent([12345, 250, 777777, 100, 8000000, 50000, 1000, 1100, 1200])

    def test_its_own_knob_keeps_the_range_it_was_turned_in(self):
        self.element("range-5").click()  # 10 kHz - 1 MHz, 1 kHz a step: 1 MHz
        self.assertEqual(self.sim.hertz(1), [1000000])
        # Down to the end of the travel: 1 kHz, which 1 Hz - 1000 Hz holds
        # too; the range turned in stays, as on the desktop panel.
        ActionChains(self.driver).move_to_element(self.element("knob")).click_and_hold().move_by_offset(-60, 10) \
            .move_by_offset(40, 60).release().perform()
        self.assertEqual(self.sim.hertz(2), [1000000, 1000])
        self.assertEqual(self.shows("readout", "1 kHz"), True)
        time.sleep(0.3)
        self.assertEqual(self.range_shown(), (5, "1"))
        # Another client's frequency shows the range holding it.
        scpi = Scpi(self.bridge.scpi_port)
        self.addCleanup(scpi.close)
        scpi.write("FREQ 100")
        self.assertEqual(self.shows_range(1, 100), True)
        scpi.write("FREQ 1000")
        self.assertEqual(self.shows_range(2, 1000), True)
        self.expect_sent([1000000, 1000, 100, 1000])

    def test_another_sites_page_cannot_set_the_generator(self):
        # A page served from another origin posts to the panel's command URL,
        # as a hostile site open in the same browser could.
        target = self.bridge.url + "panel/scpi"
        page = ("<!DOCTYPE html><title>elsewhere</title><script>"
                f"fetch('{target}', {{method: 'POST', mode: 'no-cors', headers: {{'Content-Type': 'text/plain'}},"
                "  body: 'FREQ 3000'}).then(() => document.title = 'sent', () => document.title = 'failed');"
                "</script>").encode()

        class Handler(http.server.BaseHTTPRequestHandler):
            def do_GET(self):
                self.send_response(200)
                self.send_header("Content-Type", "text/html")
                self.send_header("Content-Length", str(len(page)))
                self.end_headers()
                self.wfile.write(page)

            def log_message(self, *args):
                pass
        server = http.server.HTTPServer(("127.0.0.1", 0), Handler)
        thread = threading.Thread(target=server.serve_forever, daemon=True)
        thread.start()
        self.addCleanup(server.server_close)
        self.addCleanup(server.shutdown)
        self.driver.get(f"http://127.0.0.1:{server.server_address[1]}/")
        self.assertTrue(wait_until(lambda: self.driver.title in ("sent", "failed"), 5), self.driver.title)
        self.assertEqual(self.sim.hertz(1, timeout=0.5), [])


    CONTROLS = [f"range-{k}" for k in range(1, 7)] + ["freq", "send", "sweep-start", "sweep-stop", "sweep-points",
                                                     "sweep-dwell", "sweep-spacing", "sweep-run", "sweep-abort"]

    def controls_enabled(self):
        """Whether each control may be used, as one value when they agree."""
        states = {self.element(id).is_enabled() for id in self.CONTROLS}
        states.add(self.element("knob").get_attribute("aria-disabled") != "true")
        return states.pop() if len(states) == 1 else None

    def test_the_lock_shows_who_holds_it_and_the_pages_own_holds_the_others_off(self):
        # Another client's lock: the page says whose, and its controls rest.
        holder = Scpi(self.bridge.scpi_port)
        self.addCleanup(holder.close)
        self.assertEqual(holder.query("SYST:LOCK:REQ?"), "1")
        self.assertTrue(wait_until(lambda: self.element("lock-note").is_displayed()), "a note says it is locked")
        self.assertEqual(self.text("lock-note"),
                         "Locked by a raw socket client: this page cannot set the generator until it is unlocked.")
        self.assertEqual(self.text("lock-state"), "Locked by a raw socket client")
        self.assertIs(self.controls_enabled(), False)
        self.assertFalse(self.element("lock").is_enabled())
        ActionChains(self.driver).move_to_element(self.element("knob")).click_and_hold().move_by_offset(-60, 10) \
            .release().perform()
        self.expect_sent([])
        # It closes: its lock goes with it, and the page may set the generator again.
        holder.close()
        self.assertTrue(wait_until(lambda: not self.element("lock-note").is_displayed()))
        self.assertEqual(self.shows("lock-state", "Not locked"), True)
        self.assertIs(self.controls_enabled(), True)

        # The page's own lock: its POSTs go on, every other client is held off.
        self.element("lock").click()
        self.assertEqual(self.shows("lock-state", "Locked by this page"), True)
        self.assertEqual((self.text("lock"), self.element("lock").get_attribute("aria-pressed")), ("Unlock", "true"))
        other = Scpi(self.bridge.scpi_port)
        self.addCleanup(other.close)
        self.assertEqual(other.query("FREQ 2222;SYST:ERR?"), '-203,"Command protected;locked by a web panel"')
        self.assertEqual(other.query("SYST:LOCK:REQ?;OWN?"), '0;"WEB",0')
        self.element("range-6").click()
        self.expect_sent([4000000])
        self.assertIs(self.controls_enabled(), True)
        # Opened again, the page is a new one: the old one's lock went with it.
        self.driver.refresh()
        self.assertTrue(wait_until(lambda: self.text("connection") == "live"))
        self.assertTrue(wait_until(lambda: other.query("SYST:LOCK:OWN?") == '"NONE",0'))
        self.assertEqual(self.shows("lock-state", "Not locked"), True)
        # Locked and unlocked from the page.
        self.element("lock").click()
        self.assertEqual(self.shows("lock-state", "Locked by this page"), True)
        self.element("lock").click()
        self.assertEqual(self.shows("lock-state", "Not locked"), True)
        self.assertEqual(other.query("SYST:LOCK:REQ?"), "1")
        self.assertTrue(wait_until(lambda: self.element("lock-note").is_displayed()))
        self.expect_sent([4000000])


class PanelOnScreens(PanelPage):
    """The pages on a phone and on a bench's wide screen, as Chromium lays them out."""

    def emulate(self, width, height, mobile):
        self.driver.execute_cdp_cmd("Emulation.setDeviceMetricsOverride",
                                    {"width": width, "height": height, "deviceScaleFactor": 3 if mobile else 1,
                                     "mobile": mobile})
        self.driver.execute_cdp_cmd("Emulation.setTouchEmulationEnabled", {"enabled": mobile, "maxTouchPoints": 5})
        self.addCleanup(self.driver.execute_cdp_cmd, "Emulation.clearDeviceMetricsOverride", {})
        self.addCleanup(self.driver.execute_cdp_cmd, "Emulation.setTouchEmulationEnabled", {"enabled": False})

    def open(self, path):
        self.driver.get(self.bridge.url + path)
        if path == "panel":
            self.assertTrue(wait_until(lambda: self.text("connection") == "live" and self.range_shown()[0]))

    def range_shown(self):
        return Panel.range_shown(self)

    def targets(self):
        """Every control a finger meets, as (what, height, width) in CSS pixels."""
        return self.driver.execute_script("""
            return [...document.querySelectorAll('button, input, select, summary, a')]
              .filter(e => e.getClientRects().length)
              .map(e => { const r = e.getBoundingClientRect();
                          return [e.id || e.textContent.trim(), r.height, r.width]; });""")

    def widths(self):
        return self.driver.execute_script("return [innerWidth, document.documentElement.scrollWidth];")

    def box(self, id):
        return self.driver.execute_script("const r = document.getElementById(arguments[0]).getBoundingClientRect();"
                                          "return {left: r.left, right: r.right, top: r.top, bottom: r.bottom};",
                                          self.element(id) and id)

    def test_on_a_phone_every_control_takes_a_finger_and_nothing_is_wider_than_the_screen(self):
        self.emulate(390, 844, True)
        self.open("panel")
        self.assertEqual(self.widths(), [390, 390])
        targets = self.targets()
        self.assertGreaterEqual(len(targets), 16, targets)  # six ranges, the field, Send, the sweep's, the link
        for what, height, width in targets:
            with self.subTest(control=what):
                self.assertGreaterEqual(height, 44)
                self.assertGreaterEqual(width, 44)
        # A long refusal wraps inside the screen.
        field = self.element("freq")
        field.send_keys("x" * 120, Keys.ENTER)
        self.assertIn("is not a frequency", self.text("freq-message"))
        self.assertEqual(self.widths(), [390, 390])

        self.open("")
        self.driver.find_element(By.CSS_SELECTOR, "details summary").click()
        self.assertTrue(self.element("commands").is_displayed())
        self.assertEqual(self.widths(), [390, 390], "the command list opened stays within the screen")
        for what, height, width in self.targets():
            with self.subTest(control=what):
                self.assertGreaterEqual(height, 44)
                self.assertGreaterEqual(width, 44)
        # Resource strings break only between their fields: no field is cut
        # over two lines, none reaches past the screen, even in a list made
        # narrower than any field pair.
        check = """
            const codes = [...document.querySelectorAll('#resources code')];
            return codes.map(c => { const fields = [...c.querySelectorAll('span')];
              return [c.textContent, new Set(fields.map(s => Math.round(s.getBoundingClientRect().top))).size,
                      c.getBoundingClientRect().right, fields.map(s => [s.textContent, s.getClientRects().length])]; });"""
        resources = self.driver.execute_script(check)
        self.assertEqual(len(resources), 2, resources)
        for text, _, right, fields in resources:
            self.assertEqual("".join(f for f, _ in fields), text)
            self.assertTrue(all(f.endswith("::") for f, _ in fields[:-1]), fields)
            self.assertEqual([lines for _, lines in fields], [1] * len(fields), text)
            self.assertLessEqual(right, 390, text)
        self.driver.execute_script("document.getElementById('resources').style.width = '8rem';")
        resources = self.driver.execute_script(check)
        for text, lines, _, fields in resources:
            self.assertEqual([n for _, n in fields], [1] * len(fields), text)
            self.assertEqual(lines, len(fields), text)  # one field a line

    def test_on_a_wide_screen_the_panel_is_laid_out_as_a_front_panel(self):
        self.emulate(1280, 800, False)
        self.open("panel")
        self.assertEqual(self.widths(), [1280, 1280])
        display, ranges, knob, sweep = (self.box(id) for id in ("readout", "range-1", "knob", "sweep-run"))
        # The readout over the knob on the left; the ranges over the sweep on the right.
        self.assertLess(display["right"], ranges["left"])
        self.assertLess(knob["right"], sweep["left"])
        self.assertLess(display["bottom"], knob["top"])
        self.assertLess(self.box("range-6")["bottom"], self.box("sweep-start")["top"])
        self.assertGreater(self.box("range-3")["right"] - display["left"], 1000, "the width is used")
        # All of it on the screen at once.
        self.assertLessEqual(self.driver.execute_script("return document.documentElement.scrollHeight;"), 800)
        for what, height, _ in self.targets():
            with self.subTest(control=what):
                self.assertGreaterEqual(height, 44)

    def test_the_pages_show_the_knob_as_their_icon(self):
        for path in ("", "panel"):
            with self.subTest(page=path):
                self.open(path)
                size = self.driver.execute_async_script("""
                    const done = arguments[arguments.length - 1];
                    const icon = document.querySelector('link[rel=icon]');
                    const image = new Image();
                    image.onload = () => done([icon.type, image.naturalWidth, image.naturalHeight]);
                    image.onerror = () => done('not loaded');
                    image.src = icon.href;""")
                self.assertEqual(size, ["image/svg+xml", 32, 32])
        # And for what asks for the old name.
        size = self.driver.execute_async_script("""
            const done = arguments[arguments.length - 1];
            const image = new Image();
            image.onload = () => done(image.naturalWidth);
            image.onerror = () => done('not loaded');
            image.src = '/favicon.ico';""")
        self.assertIn(size, (16, 32))


class PanelOnAFailingLine(PanelPage):
    """The generator's line hangs up after two commands, and its port goes."""
    sim_args = ("--hangup-after", "2")

    def test_a_port_gone_shows_as_the_last_error_and_a_note(self):
        self.element("range-6").click()
        self.assertEqual(self.sim.hertz(1), [4000000])
        self.element("range-1").click()
        self.assertEqual(self.sim.hertz(2), [4000000, 100])
        self.sim.process.wait(5)  # it has hung up and gone
        self.assertTrue(wait_until(lambda: self.element("port-missing").is_displayed()),
                        "the page says the port has gone")
        self.assertIn("has gone", self.text("port-missing"))
        self.element("range-3").click()
        self.assertTrue(wait_until(lambda: self.text("error").startswith('-241,"Hardware missing;')),
                        self.text("error"))
        self.assertEqual(self.text("readout"), "100 Hz")  # the frequency last sent
        # The range chosen was not set: the page shows the range of the frequency in force again.
        self.assertEqual(wait_until(lambda: self.element("range-1").get_attribute("aria-checked") == "true"), True)
        self.assertEqual(self.element("knob").get_attribute("aria-valuenow"), "100")


class PanelOnAStalledLine(PanelPage):
    """The generator never reads: every write runs out of time."""
    sim_args = ("--stall",)

    def test_a_sweep_steps_failure_reaches_every_page(self):
        # A sweep's step that fails reaches every page, not only the one that started it.
        scpi = Scpi(self.bridge.scpi_port)
        self.addCleanup(scpi.close)
        scpi.write("FREQ:STAR 1000;STOP 1200;MODE SWE;:SWE:POIN 2;DWEL 0.05;:INIT")
        self.assertTrue(wait_until(lambda: self.text("error").startswith('-240,"Hardware error;serial write failed: '),
                                   timeout=10), self.text("error"))


if __name__ == "__main__":
    unittest.main(verbosity=2)
