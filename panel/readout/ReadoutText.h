// The frequency readout's text in plain C++: a value in hertz as the label
// shows it, with the unit chosen by its size (" Hz", " kHz", " MHz").
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// The number and unit a value in hertz is shown with: hertz up to 999
// (zero and negative values included), kilohertz from 1000 to 999999,
// megahertz from 1000000 on. The quotient is the exact integer divided in
// double precision.
struct ReadoutBand {
    double Quotient;
    const char* Unit;
};
ReadoutBand ChooseReadoutBand(std::int32_t hertz);

// `q` with at most three decimals, "." as the separator. The double is first
// written with 18 significant digits (nearest, ties to even), that decimal is
// then rounded to three decimals with halves away from zero. Trailing zeros
// of the fraction are dropped, and the separator with them when none remain;
// an integer part of zero writes no digit, so zero is the empty string. A
// negative number starts with "-".
std::string FormatReadoutNumber(double q);

// The label's text in UTF-8: the formatted quotient, `decimalSeparator`
// (one character, UTF-8) in place of the ".", then the unit.
std::string FrequencyReadoutText(std::int32_t hertz, std::string_view decimalSeparator);
