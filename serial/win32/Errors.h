// The one place where the Windows backend turns what the system said (a
// GetLastError code) into the user's message and the reason, and converts
// between the library's UTF-8 and the system's UTF-16.
#pragma once

#include "serial/EComPort.h"

#include <string>

namespace WinSerial {

// UTF-8 to UTF-16 and back; a byte sequence that is no UTF-8 becomes U+FFFD.
std::wstring Wide(const std::string& text);
std::string Utf8(const std::wstring& text);

// The system's own words for an error code (FormatMessageW), in UTF-8,
// without the line break it ends with.
std::string SystemWords(unsigned long error);

// Raises the failure `kind` for `port`, with `why` as the reason.
[[noreturn]] void Raise(TComPortFailure kind, const std::string& port, const std::string& why);

// Raises the failure `kind` for `port`, with the system's words for `error`
// (a GetLastError code) as the reason.
[[noreturn]] void RaiseError(TComPortFailure kind, const std::string& port, unsigned long error);

} // namespace WinSerial
