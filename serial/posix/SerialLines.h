// What counts as a serial line on Linux: a terminal device the port list
// names, or a pseudo-terminal's slave that is no session's terminal. A
// shell's terminal, /dev/tty, the consoles and /dev/ptmx are terminals too,
// but writing a command and 9600 baud onto them is never what the user
// meant: they are refused before they are opened.
#pragma once

#include <optional>
#include <string>
#include <sys/types.h>

namespace PosixSerial {

// Whether the terminal described by sysfs folder `folder` (a name of
// /sys/class/tty, or /sys/dev/char/MAJOR:MINOR) is a serial port: bound to a
// device driver, and not a placeholder whose UART type reads 0.
bool SysfsListsAsSerialPort(const std::string& folder);

// Why the character device `device` is no serial line, in plain words, or
// nothing when it is one.
std::optional<std::string> WhyNoSerialLine(dev_t device);

// A process whose controlling terminal is `device`, and its program, if
// there is one.
struct TSessionTerminal {
    pid_t Pid = 0;
    std::string Program;
};
std::optional<TSessionTerminal> SessionOfTerminal(dev_t device);

} // namespace PosixSerial
