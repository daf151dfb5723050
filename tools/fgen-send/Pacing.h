// What fgen-send waits for between two commands: the next command's time and
// the next line of standard input. A stop signal (SIGINT, SIGTERM, SIGHUP)
// ends either wait at once; while a command is being written it waits, so
// that the command reaches the line whole and the port is then closed as at
// a normal end (lock files removed, the line's settings given back).
#pragma once

#include <chrono>
#include <optional>
#include <string>

class TPacing {
public:
    using Clock = std::chrono::steady_clock;

    // Takes the stop signals over from here on.
    TPacing();
    ~TPacing();
    TPacing(const TPacing&) = delete;
    TPacing& operator=(const TPacing&) = delete;

    // Waits until `when`; false when a stop signal came first (or had come).
    bool WaitUntil(Clock::time_point when);
    // The next line of standard input without its line feed; nothing at the
    // end of the input or when a stop signal came first.
    std::optional<std::string> NextLine();
    // Whether a stop signal has come.
    bool Stopped();
    // After a stop, once the port is closed: ends the program by the signal
    // that stopped it, as the shell expects of a program stopped by one.
    [[noreturn]] void EndBySignal();

private:
    int fSignals = -1;  // the stop signals, as a descriptor (POSIX)
    int fSignal = 0;    // the stop signal that came
    std::string fInput; // read and not yet handed out
    bool fInputEnded = false;
};
