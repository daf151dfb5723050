// One parameter of an SCPI command as the parser reads it: a decimal number
// (with an optional unit), a word (character data such as MAXimum), a quoted
// string, or something malformed with the standard error code that says why.
//
// Numbers are kept as their exact decimal digits, so that range checks and
// rounding to whole hertz are exact: 8000000.0000001 is above 8 MHz, and
// 1000.5 Hz is a tie, whatever a binary floating-point value would make of it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

struct TScpiDecimal {
    bool Negative = false;
    std::string Digits; // significant digits, no leading or trailing zeros; empty for zero
    std::int64_t Exponent = 0; // the value is Digits x 10^Exponent
};

struct TScpiParameter {
    enum class EKind { Number, Word, String, Error };
    EKind Kind = EKind::Error;
    TScpiDecimal Number;  // Number: the value, its unit already applied
    std::string Word;     // Word: the characters in upper case
    int ErrorCode = 0;    // Error: why the text is no valid parameter
};

// Reads one parameter (surrounding white space already removed). A number may
// carry a frequency unit: HZ, KHZ or MHZ in any case (MHZ is megahertz, as
// SCPI reads it for frequencies), with or without a space before it.
TScpiParameter ParseScpiParameter(std::string_view text);

// The whole number of hertz nearest to `value` (a half goes to the even
// neighbour), or nothing when `value` lies outside [minimum, maximum].
std::optional<std::int32_t> RoundToHertz(const TScpiDecimal& value, std::int32_t minimum, std::int32_t maximum);
