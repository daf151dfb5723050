// Which of the six ranges the live panel shows for the frequency in force,
// and where its knob stands there: what a page shows when it opens and after
// every change it did not make itself, computed here once for every page.
#pragma once

#include <cstddef>
#include <cstdint>

struct TPanelRange {
    std::size_t Range;     // index into kFrequencyRanges
    std::int32_t Position; // the knob's position in that range, 1..KnobMax
};

// The range with the smallest knob span top (KnobMax x Step) that `hertz`
// does not exceed, the first of equals; above every top, the one reaching
// highest. With the ranges as they are, that is the narrowest range whose
// span (Step to KnobMax x Step) holds any frequency of 1 Hz to 8 MHz. The
// knob stands at hertz / Step, a half rounded up, kept within 1..KnobMax.
TPanelRange PanelRangeOf(std::int32_t hertz);
