"""fgen-sim at the far end of a COM port mapped into a Wine prefix: started
with its pseudo-terminal linked where the prefix's dosdevices/comN goes, its
lines read as they come. Shared by the Windows end-to-end tests."""

import os
import re
import subprocess
import threading
import time


class SimOnLink:
    def __init__(self, sim, link, timeout, fail):
        self.timeout = timeout
        self.fail = fail
        self.proc = subprocess.Popen([sim, "--link", link], stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                                     text=True, bufsize=1)
        self.port = self.proc.stdout.readline().strip()
        self.lines = []
        self.cond = threading.Condition()
        threading.Thread(target=self._read, daemon=True).start()
        deadline = time.monotonic() + timeout
        while not os.path.islink(link):
            if time.monotonic() > deadline:
                fail("fgen-sim made no link " + link)
            time.sleep(0.05)

    def _read(self):
        for line in self.proc.stdout:
            with self.cond:
                self.lines.append(line.rstrip("\n"))
                self.cond.notify_all()

    @staticmethod
    def frequency(line):
        """The frequency a line of fgen-sim reports, or None."""
        m = re.search(r"\s(\d+) Hz\s", line)
        return int(m.group(1)) if m else None

    def stop(self):
        self.proc.terminate()
        self.proc.wait(10)
