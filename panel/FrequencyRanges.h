// The six frequency ranges, one per radio button rb1..rb6. Choosing one sets
// the knob to 1..KnobMax at Position, and every knob unit is Step hertz.
#pragma once

#include "core/Graphics.h"

#include <array>
#include <cstdint>

struct FrequencyRange {
    const char* Caption;   // the radio button's caption, as the window shows it
    std::int32_t KnobMax;  // the knob runs 1..KnobMax
    std::int32_t Step;     // hertz per knob unit
    std::int32_t Position; // where the knob is set when the range is chosen
    TColor FaceColor;
};

// The knob's span (1 x Step to KnobMax x Step) is not always the caption's:
// the fifth reaches down to 1 kHz, and the sixth runs 100 kHz to 8 MHz with
// the knob set to the middle.
inline constexpr std::array<FrequencyRange, 6> kFrequencyRanges{{
    {"1 Hz - 100 Hz", 100, 1, 100, 0x004040FF},
    {"1 Hz - 1000 Hz", 1000, 1, 1000, 0x0033A6FB},
    {"10 Hz - 10000 Hz", 1000, 10, 1000, 0x0010DEFC},
    {"1 kHz - 100 kHz", 100, 1000, 100, 0x001BEF0A},
    {"10 kHz - 1 MHz", 1000, 1000, 1000, 0x00FAA783},
    {"100 000kHz - 8 000 000 MHz", 80, 100000, 40, 0x00FA1616},
}};

// The range whose button is checked when the window is created; the knob's
// face colour in the window's layout is this range's.
inline constexpr std::size_t kInitialRange = 1;
