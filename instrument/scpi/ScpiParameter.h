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
    enum class EUnit { None, Hertz, Second };
    EKind Kind = EKind::Error;
    TScpiDecimal Number;  // Number: the value, its unit already applied
    EUnit Unit = EUnit::None; // Number: the kind of unit it carried
    std::string Word;     // Word: the characters in upper case
    int ErrorCode = 0;    // Error: why the text is no valid parameter
};

// Reads one parameter (surrounding white space already removed). A number may
// carry a unit, with or without a space before it, in any case: HZ, KHZ or
// MHZ (megahertz, as SCPI reads it for frequencies), or S, MS or US.
TScpiParameter ParseScpiParameter(std::string_view text);

// The whole number of hertz nearest to `value` (a half goes to the even
// neighbour), or nothing when `value` lies outside [minimum, maximum].
std::optional<std::int32_t> RoundToHertz(const TScpiDecimal& value, std::int32_t minimum, std::int32_t maximum);

// The value as a double (for times, where whole units are no limit).
double ToDouble(const TScpiDecimal& value);

// What a whole-number parameter may be: its range, the value DEFault means,
// and the unit a number may carry besides none.
struct TScpiLimits {
    std::int32_t Min = 0;
    std::int32_t Max = 0;
    std::int32_t Default = 0;
    TScpiParameter::EUnit Unit = TScpiParameter::EUnit::None;
};

// A setting's value: a number rounded to the nearest whole unit within the
// limits, or MINimum, MAXimum or DEFault. Returns 0 and stores the value, or
// the error code that refuses `text`.
int ResolveInteger(std::string_view text, const TScpiLimits& limits, std::int32_t& value);
// A query's optional parameter: MINimum, MAXimum or DEFault only.
int ResolveLimitWord(std::string_view text, const TScpiLimits& limits, std::int32_t& value);

// The same for a setting that need not be whole (a time in seconds).
struct TScpiRealLimits {
    double Min = 0;
    double Max = 0;
    double Default = 0;
    TScpiParameter::EUnit Unit = TScpiParameter::EUnit::None;
};
int ResolveReal(std::string_view text, const TScpiRealLimits& limits, double& value);
