// The one place where the POSIX backend turns what the system said (errno,
// or a finding of its own) into the user's message and the reason.
#pragma once

#include "serial/EComPort.h"

#include <string>

namespace PosixSerial {

// What was being done when the system refused: it decides what an errno
// means to the user.
enum class TStep {
    LookUp,       // stat() of the path, before anything is opened
    Open,         // open() of the device
    LineSettings, // tcgetattr/tcsetattr
    DiscardInput, // tcflush of the input
    Write,        // write, poll, tcdrain
};

// The failure an errno means at `step`.
TComPortFailure FailureOf(TStep step, int err);

// The system's own words for an errno.
std::string SystemWords(int err);

// Raises what `err` means at `step` for `port`, with the system's words as the reason.
[[noreturn]] void RaiseErrno(TStep step, const std::string& port, int err);

} // namespace PosixSerial
