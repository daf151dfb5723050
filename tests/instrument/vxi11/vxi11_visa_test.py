#!/usr/bin/python3
"""fgen-scpi over VXI-11, driven by the lab's own clients: lxi-tools (`lxi
discover`, `lxi scpi`) and PyVISA with its pure-Python backend opening
TCPIP::host::INSTR through the portmapper. Run inside a private network
namespace with only the loopback (tests/support/netns.sh --private-run), so
that port 111 and the discovery broadcast stay inside it.

    /usr/bin/python3 vxi11_visa_test.py FGEN_SIM FGEN_SCPI VERSION
"""
import os
import shutil
import socket
import subprocess
import sys
import time
import unittest

import pyvisa
from pyvisa import constants
from pyvisa.errors import VisaIOError

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "support"))
import fgen_web  # noqa: E402

FGEN_SIM, FGEN_SCPI, VERSION = sys.argv[1:4]
del sys.argv[1:4]
INSTR = "TCPIP::127.0.0.1::INSTR"


def hz(hertz, readout):
    return f"{hertz} Hz  ({readout})"


class Bench:
    """fgen-sim and fgen-scpi, found as TCPIP::127.0.0.1::INSTR."""
    sim_args = ()

    def setUp(self):
        self.sim = fgen_web.Sim(FGEN_SIM, *self.sim_args)
        self.addCleanup(self.sim.stop)
        self.idn = fgen_web.identity(self.sim.port, VERSION)
        self.bridge = fgen_web.LabBridge(FGEN_SCPI, self.sim)
        self.addCleanup(self.bridge.stop)
        self.assertEqual(self.bridge.instr, INSTR, self.bridge.first_line)
        self.rm = pyvisa.ResourceManager("@py")
        self.addCleanup(self.rm.close)

    def open(self, timeout=3000):
        inst = self.rm.open_resource(INSTR, read_termination="\n", write_termination="\n", timeout=timeout)
        self.addCleanup(inst.close)
        return inst

    def raw_query(self, line):
        with socket.create_connection(("127.0.0.1", self.bridge.port), timeout=3) as s:
            s.sendall(line.encode() + b"\n")
            return s.makefile().readline().rstrip("\n")


class LxiTools(Bench, unittest.TestCase):
    def lxi(self, *args):
        r = subprocess.run(["lxi", *args], capture_output=True, text=True, timeout=30)
        return r.returncode, r.stdout

    def test_discovery_finds_it_and_lxi_scpi_drives_it(self):
        rc, out = self.lxi("discover", "--timeout", "1")
        self.assertEqual(rc, 0, out)
        self.assertIn(f'Found "{self.idn}" on address 127.0.0.1', out)
        self.assertEqual(self.lxi("scpi", "--address", "127.0.0.1", "*IDN?"), (0, self.idn + "\n"))
        self.assertEqual(self.lxi("scpi", "--address", "127.0.0.1", "FREQ 1234")[0], 0)
        self.assertEqual(self.sim.commands(1), [hz(1234, "1.234 kHz")])
        self.assertEqual(self.lxi("scpi", "--address", "127.0.0.1", "FREQ?;SYST:ERR?"), (0, '1234;0,"No error"\n'))


class PyVisaInstr(Bench, unittest.TestCase):
    def test_write_query_status_byte_and_clear(self):
        inst = self.open()
        self.assertEqual(inst.query("*IDN?"), self.idn)
        inst.write("FREQ 1500")
        self.assertEqual(inst.query("FREQ?"), "1500")
        self.assertEqual(self.sim.commands(1), [hz(1500, "1.5 kHz")])
        self.assertEqual(inst.read_stb(), 0)
        inst.write("*SRE 16;*IDN?")  # an answer waits: MAV, and RQS through *SRE
        self.assertEqual(inst.read_stb(), 0x10 | 0x40)
        inst.clear()  # drops it
        self.assertEqual(inst.read_stb(), 0)
        inst.write("FREQ")  # a command error, which device clear leaves in the queue
        inst.clear()
        self.assertEqual(inst.query("SYST:ERR?"), '-109,"Missing parameter"')
        # A read with nothing asked times out at once and says why.
        with self.assertRaises(VisaIOError) as caught:
            inst.read()
        self.assertEqual(caught.exception.error_code, constants.StatusCode.error_timeout)
        self.assertEqual(inst.query("SYST:ERR?"), '-420,"Query UNTERMINATED"')

    def test_a_trigger_runs_a_sweep_waiting_for_it(self):
        inst = self.open()
        inst.write("FREQ:STAR 100;STOP 300;MODE SWE;:SWE:POIN 3;DWEL 0.01;:TRIG:SOUR BUS;:INIT")
        self.assertEqual(len(self.sim.commands(1, timeout=0.3)), 0)
        inst.assert_trigger()
        self.assertEqual(inst.query("*OPC?"), "1")
        self.assertEqual(self.sim.commands(3), [hz(100, "100 Hz"), hz(200, "200 Hz"), hz(300, "300 Hz")])

    def test_a_lock_holds_the_other_link_off_until_it_is_released(self):
        a, b = self.open(), self.open(timeout=300)
        a.lock_excl()
        with self.assertRaises(VisaIOError) as caught:
            b.read_stb()
        self.assertEqual(caught.exception.error_code, constants.StatusCode.error_resource_locked)
        with self.assertRaises(VisaIOError):  # pyvisa-py calls any refused write an I/O error
            b.write("FREQ 2000")
        self.assertEqual(a.query("FREQ 3000;FREQ?"), "3000")  # the holder goes on
        with self.assertRaises(VisaIOError):  # pyvisa-py asks for a lock without waiting
            b.lock_excl()
        a.unlock()
        b.lock_excl()
        with self.assertRaises(VisaIOError):
            a.write("FREQ 4000")
        b.write("FREQ 2000")
        b.unlock()
        self.assertEqual(a.query("FREQ?"), "2000")
        self.assertEqual(self.sim.commands(2), [hz(3000, "3 kHz"), hz(2000, "2 kHz")])


class StalledLine(Bench, unittest.TestCase):
    """The generator's line is held: a write waits for it up to its time-out."""
    sim_args = ("--stall",)

    def test_a_timed_out_write_holds_up_nobody_else(self):
        inst, other = self.open(timeout=400), self.open()
        with self.assertRaises(VisaIOError) as caught:
            inst.write("FREQ 2000")
        self.assertEqual(caught.exception.error_code, constants.StatusCode.error_timeout)
        # Meanwhile (the serial write has not yet failed) the others are served.
        self.assertEqual(self.raw_query("*IDN?"), self.idn)
        self.assertEqual(other.query("*IDN?"), self.idn)
        self.assertEqual(other.query("FREQ?"), "1000")
        # The write stays in its link's order: its failure comes first.
        inst.timeout = 5000
        self.assertRegex(inst.query("SYST:ERR?"), r'^-240,"Hardware error;serial write failed: .*"$')


@unittest.skipUnless(shutil.which("rpcbind"), "Debian's rpcbind is not installed")
class Rpcbind(unittest.TestCase):
    """The machine's rpcbind answers on port 111: the bridge registers with
    it, and takes the registration back when it is stopped."""

    def rpcinfo(self):
        return subprocess.run(["rpcinfo", "-p", "127.0.0.1"], capture_output=True, text=True, timeout=10).stdout

    def test_registered_while_it_runs(self):
        os.makedirs("/run/rpcbind", exist_ok=True)
        rpcbind = subprocess.Popen(["rpcbind", "-f", "-w"])
        self.addCleanup(rpcbind.wait, 5)
        self.addCleanup(rpcbind.terminate)
        deadline = time.monotonic() + 5
        while "portmapper" not in self.rpcinfo() and time.monotonic() < deadline:
            time.sleep(0.05)
        sim = fgen_web.Sim(FGEN_SIM)
        self.addCleanup(sim.stop)
        bridge = fgen_web.LabBridge(FGEN_SCPI, sim)
        self.assertEqual(bridge.instr, INSTR, bridge.first_line)
        self.assertRegex(self.rpcinfo(), r"395183\s+1\s+tcp")  # 0x0607AF, the core channel
        rm = pyvisa.ResourceManager("@py")
        inst = rm.open_resource(INSTR, read_termination="\n", timeout=3000)
        self.assertEqual(inst.query("*IDN?"), fgen_web.identity(sim.port, VERSION))
        inst.close()
        rm.close()
        self.assertEqual(bridge.stop(), 0)
        self.assertNotRegex(self.rpcinfo(), r"395183")


if __name__ == "__main__":
    unittest.main(verbosity=2)
