// What counts as a serial line on Linux: a terminal device the port list
// names, or a pseudo-terminal's slave that is no session's terminal. A
// shell's terminal, /dev/tty, the consoles and /dev/ptmx are terminals too,
// but writing a command and 9600 baud onto them is never what the user
// meant: they are refused before anything is put on them (all but a
// pseudo-terminal's slave before they are opened).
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
// nothing when it is one, as far as it can be told without opening it: a
// pseudo-terminal's slave is told once it is open.
std::optional<std::string> WhyNoSerialLine(dev_t device);

// Why the pseudo-terminal's slave `device`, open on `fd`, is no serial line
// (it is a session's terminal), or nothing when it is one or no slave. The
// terminal is left as it was.
std::optional<std::string> WhyOpenTerminalIsNoSerialLine(int fd, dev_t device);

// Whether the terminal open on `fd` is some session's controlling terminal;
// nothing when that cannot be asked.
std::optional<bool> IsSomeSessionsTerminal(int fd);

// A process whose controlling terminal is `device` (its session's leader),
// and its program, if there is one: read from /proc.
struct TSessionTerminal {
    pid_t Pid = 0;
    std::string Program;
};
std::optional<TSessionTerminal> SessionOfTerminal(dev_t device);

} // namespace PosixSerial
