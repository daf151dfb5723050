#!/usr/bin/env bash
# A screenshot of fgen-scpi's live panel, taken as the browser tests see it
# (Debian's headless Chromium through chromium-driver), with fgen-sim as the
# generator and a logarithmic sweep running, for the README.
#
#   scripts/web-screenshot.sh [OUT.png]   (default docs/fgen-scpi-panel.png)
#
# Needs the build/ tree's fgen-sim and fgen-scpi.
set -euo pipefail
cd "$(dirname "$0")/.."
out=${1:-docs/fgen-scpi-panel.png}
mkdir -p "$(dirname "$out")"
tests/support/netns.sh /usr/bin/python3 - "$PWD/build/tools/fgen-sim" "$PWD/build/tools/fgen-scpi" "$out" <<'PY'
import os, sys, time
sys.path.insert(0, "tests/support")
from fgen_web import Bridge, Sim, chromium, wait_until
from selenium.webdriver.common.by import By
sim_program, scpi_program, out = sys.argv[1:4]
sim = Sim(sim_program)
bridge = Bridge(scpi_program, sim)
driver = chromium()
try:
    driver.set_window_size(820, 1040)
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
    wait_until(lambda: driver.find_element(By.ID, "sweep-status").text == "step 26 of 40", 15)
    driver.save_screenshot(out)
    print(out)
finally:
    driver.quit()
    bridge.stop()
    sim.stop()
PY
