#!/usr/bin/python3
"""fgen-scpi driven by a real VISA client: PyVISA with its pure-Python
backend (Debian's python3-pyvisa and python3-pyvisa-py), as a lab script would
drive it, against the bridge attached to fgen-sim.

    /usr/bin/python3 scpi_visa_test.py FGEN_SIM FGEN_SCPI VERSION

Run it with Debian's own Python, which sees Debian's packages.
"""
import os
import subprocess
import sys
import unittest

import pyvisa

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "support"))
import fgen_web  # noqa: E402

FGEN_SIM, FGEN_SCPI, VERSION = sys.argv[1:4]
del sys.argv[1:4]


def hz(hertz, readout):
    return f"{hertz} Hz  ({readout})"


class Session:
    """A VISA session on the bridge attached to fgen-sim started with `sim_args`."""
    sim_args = ()

    def setUp(self):
        self.sim = fgen_web.Sim(FGEN_SIM, *self.sim_args)
        self.addCleanup(self.sim.stop)
        self.assertTrue(self.sim.port.startswith("/dev/pts/"), self.sim.port)
        self.bridge = fgen_web.LabBridge(FGEN_SCPI, self.sim)
        self.addCleanup(self.bridge.stop)
        self.assertNotEqual(self.bridge.port, 0, self.bridge.first_line)
        self.rm = pyvisa.ResourceManager("@py")
        self.addCleanup(self.rm.close)
        self.inst = self.rm.open_resource(f"TCPIP::127.0.0.1::{self.bridge.port}::SOCKET",
                                          read_termination="\n", write_termination="\n", timeout=5000)
        self.addCleanup(self.inst.close)

    def expect_commands(self, expected):
        """Exactly these commands reached the line, and nothing else."""
        self.assertEqual(self.sim.commands(len(expected)), expected)
        self.assertEqual(len(self.sim.commands(len(expected) + 1, timeout=0.3)), len(expected))


class VisaClient(Session, unittest.TestCase):
    def test_identification(self):
        self.assertEqual(self.inst.query("*IDN?"), fgen_web.identity(self.sim.port, VERSION))
        maker, model, serial, version = self.inst.query("*IDN?").split(",")
        self.assertEqual((maker, model, serial, version), tuple(fgen_web.identity(self.sim.port, VERSION).split(",")))

    def test_writes_with_every_unit_and_form_reach_the_line_as_the_panel_sends(self):
        cases = [
            ("FREQ 1500", 1500, "1.5 kHz"),
            ("FREQuency 1.5E3", 1500, "1.5 kHz"),
            ("SOUR:FREQ +2.5e6", 2500000, "2.5 MHz"),
            ("SOURce:FREQuency:CW .5e1", 5, "5 Hz"),
            (":SOURCE1:FREQUENCY:FIXED 750HZ", 750, "750 Hz"),
            ("freq:fix 12.5 kHz", 12500, "12.5 kHz"),
            ("FREQ 1.25khz", 1250, "1.25 kHz"),
            ("FREQ 4 MHZ", 4000000, "4 MHz"),
            ("FREQ 0.0015MHz", 1500, "1.5 kHz"),
            ("FREQ 1000.5", 1000, "1 kHz"),
            ("FREQ 1001.5 Hz", 1002, "1.002 kHz"),
            ("FREQ MIN", 1, "1 Hz"),
            ("FREQ MAXimum", 8000000, "8 MHz"),
            ("FREQ DEF", 1000, "1 kHz"),
        ]
        for command, hertz, _ in cases:
            with self.subTest(command=command):
                self.inst.write(command)
                self.assertEqual(int(self.inst.query("FREQ?")), hertz)
        self.expect_commands([hz(h, r) for _, h, r in cases])
        self.assertEqual(self.inst.query("SYST:ERR?"), '0,"No error"')

    def test_queries(self):
        self.assertEqual(self.inst.query("FREQ?"), "1000")  # before any write, and nothing sent
        self.assertEqual(self.inst.query_ascii_values("FREQ? MIN;FREQ? MAX;FREQ? DEF", separator=";"),
                         [1.0, 8000000.0, 1000.0])
        self.assertEqual(self.inst.query("*OPC?"), "1")
        self.assertEqual(self.inst.query("SYST:VERS?"), "1999.0")
        self.inst.write("FREQ 2.5 kHz;*WAI")
        self.assertEqual(self.inst.query("SOURce:FREQuency:CW?;*OPC?"), "2500;1")
        # *RST returns the generator to the panel's start frequency, on the line too.
        self.inst.write("*RST")
        self.assertEqual(self.inst.query("FREQ?"), "1000")
        self.expect_commands([hz(2500, "2.5 kHz"), hz(1000, "1 kHz")])

    def test_error_queue(self):
        self.inst.write("FREQ 9 MHz")
        self.inst.write("FREQ 12abc")
        self.inst.write("FREQ")
        self.inst.write("FREQ:BOGUS 5")
        self.inst.write("FREQ 0;FREQ 6")  # a range error does not stop the line
        self.assertEqual([self.inst.query("SYST:ERR?") for _ in range(6)], [
            '-222,"Data out of range"',
            '-131,"Invalid suffix"',
            '-109,"Missing parameter"',
            '-113,"Undefined header"',
            '-222,"Data out of range"',
            '0,"No error"',
        ])
        # Ten places: nine errors and the overflow, the oldest kept.
        for k in range(12):
            self.inst.write(f"FREQ {9000000 + k}")
        errors = [self.inst.query("SYSTem:ERRor:NEXT?") for _ in range(11)]
        self.assertEqual(errors, ['-222,"Data out of range"'] * 9 + ['-350,"Queue overflow"', '0,"No error"'])
        self.inst.write("BOGUS")
        self.inst.write("*CLS")
        self.assertEqual(self.inst.query("SYST:ERR?"), '0,"No error"')
        self.expect_commands([hz(6, "6 Hz")])


class VisaSweep(Session, unittest.TestCase):
    def test_the_readmes_sweep(self):
        # As the README shows it, with a shorter dwell.
        self.inst.write("FREQ:STAR 1 kHz;STOP 10 kHz;MODE SWE;:SWE:POIN 10;SPAC LOG;DWEL 0.02")
        self.inst.write("INIT")
        self.assertEqual(self.inst.query("*OPC?"), "1")
        self.assertEqual(self.inst.query("FREQ?;STAT:OPER:COND?;SYST:ERR?"), '10000;0;0,"No error"')
        steps = [1000, 1292, 1668, 2154, 2783, 3594, 4642, 5995, 7743, 10000]
        self.assertEqual([c.split(" ")[0] for c in self.sim.commands(10)], [str(f) for f in steps])


class VisaClientsOnAStalledLine(Session, unittest.TestCase):
    """The generator's line is held: writes wait for their time-out."""
    sim_args = ("--stall",)

    def test_other_sessions_are_answered_and_the_waiting_one_stays_in_step(self):
        other = self.rm.open_resource(f"TCPIP::127.0.0.1::{self.bridge.port}::SOCKET",
                                      read_termination="\n", write_termination="\n")
        self.addCleanup(other.close)
        self.assertEqual(other.timeout, 2000)  # PyVISA's default, as lab scripts keep it
        self.inst.timeout = 2000
        self.inst.write("FREQ 2000")  # waits for the line, 1000 + 100 x 5 ms
        self.assertEqual(other.query("*IDN?"), fgen_web.identity(self.sim.port, VERSION))
        self.assertEqual(other.query("FREQ?"), "1000")
        # The waiting session's query comes after its write, within its time-out,
        # and every answer after it belongs to its own query.
        self.assertEqual(self.inst.query("FREQ?"), "1000")
        self.assertRegex(self.inst.query("SYST:ERR?"), r'^-240,"Hardware error;serial write failed: .*time-out"$')
        self.assertEqual(self.inst.query("*IDN?"), fgen_web.identity(self.sim.port, VERSION))


class VisaClientOnAFailingLine(Session, unittest.TestCase):
    """The generator's line hangs up after one command."""
    sim_args = ("--hangup-after", "1")

    def test_a_serial_failure_reaches_the_error_queue_in_ascii(self):
        # The session keeps PyVISA's default encoding, ASCII: the answer must
        # decode, so that the error is not lost when it is read.
        self.assertEqual(self.inst.encoding, "ascii")
        self.inst.write("FREQ 1500")
        self.expect_commands([hz(1500, "1.5 kHz")])
        self.assertEqual(self.inst.query("SYST:ERR?"), '0,"No error"')
        self.sim.process.wait(5)  # it has hung up and gone
        self.inst.write("FREQ 2500")
        # The generator's port went with it: its commands fail as missing.
        self.assertRegex(self.inst.query("SYST:ERR?"), r'^-241,"Hardware missing;[ -~]+"$')
        # The bridge keeps serving, and keeps the frequency last sent.
        self.assertEqual(self.inst.query("FREQ?"), "1500")
        self.assertEqual(self.inst.query("*IDN?").split(",")[1], "fgen-scpi")


class PyMeasureClient(unittest.TestCase):
    """PyMeasure's ready-made driver for a generic 33500-class generator, as
    a lab script uses it: set and read the frequency, then check_errors()."""
    sim_args = ("--hangup-after", "2")

    def setUp(self):
        from pymeasure.instruments.agilent import Agilent33500
        self.sim = fgen_web.Sim(FGEN_SIM, *self.sim_args)
        self.addCleanup(self.sim.stop)
        self.bridge = fgen_web.LabBridge(FGEN_SCPI, self.sim)
        self.addCleanup(self.bridge.stop)
        self.assertNotEqual(self.bridge.port, 0, self.bridge.first_line)
        self.gen = Agilent33500(f"TCPIP::127.0.0.1::{self.bridge.port}::SOCKET", visa_library="@py",
                                read_termination="\n", write_termination="\n", timeout=5000)
        self.addCleanup(self.gen.adapter.connection.close)

    def test_set_read_and_check_errors_after_a_serial_failure(self):
        self.gen.frequency = 2500
        self.assertEqual(self.gen.frequency, 2500.0)
        self.assertEqual(self.gen.check_errors(), [])
        self.gen.write("FUNC SQU;OUTP ON")
        self.gen.frequency = 1500
        self.assertEqual(self.sim.commands(2), [hz(2500, "2.5 kHz"), hz(1500, "1.5 kHz")])
        self.sim.process.wait(5)  # it has hung up and gone
        # The line hangs up after two commands: the third set fails, and the
        # error reads in ASCII, so that check_errors() returns it.
        self.gen.frequency = 3500
        errors = self.gen.check_errors()
        self.assertEqual(len(errors), 1, errors)
        self.assertRegex(errors[0], r'-241(\.0)?: "Hardware missing;[ -~]+"$')
        self.assertEqual(self.gen.frequency, 1500.0)


class LxiClient(unittest.TestCase):
    """lxi-tools' `lxi scpi` in raw-socket mode, one command per run."""

    def setUp(self):
        self.sim = fgen_web.Sim(FGEN_SIM)
        self.addCleanup(self.sim.stop)
        self.bridge = fgen_web.LabBridge(FGEN_SCPI, self.sim)
        self.addCleanup(self.bridge.stop)
        self.assertNotEqual(self.bridge.port, 0, self.bridge.first_line)

    def lxi(self, command):
        r = subprocess.run(["lxi", "scpi", "--address", "127.0.0.1", "--port", str(self.bridge.port), "--raw",
                            "--timeout", "5", command], capture_output=True, text=True, timeout=30)
        return r.returncode, r.stdout.strip()

    def test_queries_and_a_set(self):
        self.assertEqual(self.lxi("*IDN?"), (0, fgen_web.identity(self.sim.port, VERSION)))
        self.assertEqual(self.lxi("*STB?"), (0, "0"))
        self.assertEqual(self.lxi("FREQ 2 kHz")[0], 0)
        self.assertEqual(self.sim.commands(1), [hz(2000, "2 kHz")])
        self.assertEqual(self.lxi("FREQ?"), (0, "2000"))
        self.assertEqual(self.lxi("SYST:ERR?"), (0, '0,"No error"'))


if __name__ == "__main__":
    unittest.main(verbosity=2)
