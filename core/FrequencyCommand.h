// The one command the generator understands: a frequency in hertz, brought
// into the range the generator can make, written as decimal ASCII digits
// (no sign, no leading zeros) followed by one carriage return. 1000 Hz is
// "1000\r", 8 MHz is "8000000\r". The panel, fgen-send and the virtual
// generator's reader all take the rule from here.
#pragma once

#include <cstdint>
#include <string>

inline constexpr std::int32_t kMinFrequency = 1;
inline constexpr std::int32_t kMaxFrequency = 8000000;

// Above the range gives its top, below it (zero and negative values
// included) its bottom.
constexpr std::int32_t ClampFrequency(std::int64_t hertz) {
    if (hertz > kMaxFrequency) return kMaxFrequency;
    if (hertz < kMinFrequency) return kMinFrequency;
    return static_cast<std::int32_t>(hertz);
}

// The bytes that set the generator to `hertz`, clamped first.
inline std::string FrequencyCommand(std::int64_t hertz) { return std::to_string(ClampFrequency(hertz)) + '\r'; }
