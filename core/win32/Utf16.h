// Text between the program's UTF-8 and Windows's UTF-16, the one pair of
// conversions of the Windows build (the serial library and the front-end).
// A byte sequence that is no UTF-8 becomes U+FFFD.
#pragma once

#include <string>
#include <string_view>

std::wstring Widen(std::string_view utf8);
std::string Narrow(std::wstring_view utf16);
