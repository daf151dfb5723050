"""The programs the lab-client tests drive, as those tests use them:
fgen-sim (the generator on a pseudo-terminal, printing each command it
receives) and fgen-scpi attached to it on a free port of the loopback."""
import re
import subprocess
import threading


class Sim:
    """fgen-sim: its port, and the lines it prints for each command."""

    def __init__(self, program, *args):
        self.process = subprocess.Popen([program, *args], stdout=subprocess.PIPE, text=True)
        self.port = self.process.stdout.readline().strip()
        self.lines = []
        self.changed = threading.Condition()
        self.reader = threading.Thread(target=self._read, daemon=True)
        self.reader.start()

    def _read(self):
        for line in self.process.stdout:
            with self.changed:
                self.lines.append(line.rstrip("\n")[14:])  # "HH:MM:SS.mmm  "
                self.changed.notify_all()

    def commands(self, count, timeout=3.0):
        """Waits for `count` command lines (well-formed or malformed)."""
        def found():
            return [l for l in self.lines if " Hz  (" in l or l.startswith("malformed")]
        with self.changed:
            self.changed.wait_for(lambda: len(found()) >= count, timeout)
            return found()

    def stop(self):
        self.process.terminate()
        self.process.wait(5)
        self.reader.join(5)
        self.process.stdout.close()


class Bridge:
    """fgen-scpi on a free port of the loopback, attached to `sim`: the raw
    socket's port and the VXI-11 resource string from its start line."""

    def __init__(self, program, sim, *args):
        self.process = subprocess.Popen([program, sim.port, "--listen", "127.0.0.1:0", *args],
                                        stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        self.first_line = self.process.stdout.readline().strip()
        m = re.match(r"fgen-scpi: (?:.*, )?TCPIP::127\.0\.0\.1::(\d+)::SOCKET, generator on ", self.first_line)
        self.port = int(m.group(1)) if m else 0
        v = re.search(r"(TCPIP::\S+::INSTR) \(VXI-11\)", self.first_line)
        self.instr = v.group(1) if v else ""

    def stop(self):
        self.process.terminate()
        status = self.process.wait(5)
        self.process.stdout.close()
        self.process.stderr.close()
        return status
