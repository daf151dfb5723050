// The one place where the Windows backend turns what the system said (a
// GetLastError code) into the user's message and the reason, and converts
// between the library's UTF-8 and the system's UTF-16.
#pragma once

#include "core/win32/Utf16.h"
#include "serial/EComPort.h"

#include <string>

namespace WinSerial {

// The system's own words for an error code (FormatMessageW), in UTF-8,
// without the line break it ends with.
std::string SystemWords(unsigned long error);

// What a failed open of a port (CreateFileW, GetLastError's `error`) means to
// the user: a name that leads to no device (no such file, a path or a name
// the system cannot take) is no such port; a port another handle has is held
// (access denied, a sharing violation); anything else fails the first setting.
TComPortFailure FailureOfOpen(unsigned long error);

// Raises the failure `kind` for `port`, with the system's words for `error`
// (a GetLastError code) as the reason.
[[noreturn]] void RaiseError(TComPortFailure kind, const std::string& port, unsigned long error);

} // namespace WinSerial
