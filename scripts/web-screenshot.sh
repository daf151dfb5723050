#!/usr/bin/env bash
# Screenshots of fgen-scpi's live panel, taken as the browser tests see it
# (Debian's headless Chromium through chromium-driver), with fgen-sim as the
# generator and a logarithmic sweep running: on a phone (390x844, touch) and
# on a bench's wide screen (1280x800), for the documentation.
#
#   scripts/web-screenshot.sh [DIR]   (default docs/)
# writes DIR/fgen-scpi-panel-phone.png and DIR/fgen-scpi-panel-desktop.png.
#
# Needs the build/ tree's fgen-sim and fgen-scpi.
set -euo pipefail
cd "$(dirname "$0")/.."
dir=${1:-docs}
mkdir -p "$dir"
tests/support/netns.sh /usr/bin/python3 - "$PWD/build/tools/fgen-sim" "$PWD/build/tools/fgen-scpi" "$dir" <<'PY'
import os, sys, time
sys.path.insert(0, "tests/support")
from fgen_web import Bridge, Sim, chromium, wait_until
from selenium.webdriver.common.by import By
sim_program, scpi_program, out = sys.argv[1:4]
sim = Sim(sim_program)
bridge = Bridge(scpi_program, sim)
driver = chromium()
try:
    def screen(width, height, mobile):
        driver.execute_cdp_cmd("Emulation.setDeviceMetricsOverride",
                               {"width": width, "height": height, "deviceScaleFactor": 1, "mobile": mobile})
        driver.execute_cdp_cmd("Emulation.setTouchEmulationEnabled", {"enabled": mobile, "maxTouchPoints": 5})
    def status(text):
        return wait_until(lambda: driver.find_element(By.ID, "sweep-status").text == text, 15)
    screen(390, 844, True)
    driver.get(bridge.url + "panel")
    wait_until(lambda: driver.find_element(By.ID, "connection").text == "live", 10)
    driver.find_element(By.ID, "range-4").click()
    for id, value in (("sweep-start", "1000"), ("sweep-stop", "100000"), ("sweep-points", "40"),
                      ("sweep-dwell", "0.25")):
        field = driver.find_element(By.ID, id)
        field.clear()
        field.send_keys(value)
    driver.find_element(By.CSS_SELECTOR, "#sweep-spacing option[value='LOG']").click()
    driver.find_element(By.ID, "sweep-run").click()
    for name, width, height, mobile, step in (("phone", 390, 844, True, 20), ("desktop", 1280, 800, False, 26)):
        screen(width, height, mobile)
        status(f"step {step} of 40")
        driver.execute_script("window.scrollTo(0, 0);")
        path = os.path.join(out, f"fgen-scpi-panel-{name}.png")
        driver.save_screenshot(path)
        print(path)
finally:
    driver.quit()
    bridge.stop()
    sim.stop()
PY
