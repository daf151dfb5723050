// The text rule of the spin edit: what integer its text reads as. Qt Core
// only, so that it can be tested and fuzzed without widgets.
#pragma once

#include <QStringView>

#include <cstdint>
#include <optional>

// The integer a spin edit's text reads as, or nothing when it is no number:
// leading spaces, an optional sign, then decimal digits within the signed
// 32-bit range, or after "$", "x", "X", "0x" or "0X" one to eight hex digits
// taken as a 32-bit pattern (a "-" negates it modulo 2^32). Nothing may
// follow the digits. Only ASCII digits and letters count.
std::optional<std::int32_t> ParseSpinEditText(QStringView text);
