// The six frequency ranges, one per radio button rb1..rb6.
#pragma once

#include "platform/Graphics.h"

#include <array>
#include <cstdint>

struct FrequencyRange {
    std::int32_t KnobMax;  // the knob runs 1..KnobMax
    std::int32_t Step;     // hertz per knob unit
    std::int32_t Position; // where the knob is set when the range is chosen
    TColor FaceColor;
};

inline constexpr std::array<FrequencyRange, 6> kFrequencyRanges{{
    {100, 1, 100, 0x004040FF},         // 1 Hz - 100 Hz
    {1000, 1, 1000, 0x0033A6FB},       // 1 Hz - 1000 Hz
    {1000, 10, 1000, 0x0010DEFC},      // 10 Hz - 10000 Hz
    {100, 1000, 100, 0x001BEF0A},      // 1 kHz - 100 kHz
    {1000, 1000, 1000, 0x00FAA783},    // 1 kHz - 1 MHz
    {80, 100000, 40, 0x00FA1616},      // 100 kHz - 8 MHz, knob in the middle
}};

// The frequencies the generator accepts.
inline constexpr std::int32_t kMinFrequency = 1;
inline constexpr std::int32_t kMaxFrequency = 8000000;
