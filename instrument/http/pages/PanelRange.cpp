/*
 * Turns a frequency into the range and knob position that the pages show, in one pass over
 * kFrequencyRanges for the tightest fit and a second pass only when nothing fits.
 */
#include "instrument/http/pages/PanelRange.h"

#include "panel/FrequencyRanges.h"

#include <algorithm>

TPanelRange PanelRangeOf(std::int32_t hertz) {
    // Widened before multiplying, so the product is not limited to 32 bits.
    const auto top = [](const FrequencyRange& r) { return std::int64_t(r.KnobMax) * r.Step; };
    std::size_t chosen = kFrequencyRanges.size();
    for (std::size_t k = 0; k < kFrequencyRanges.size(); ++k) {
        const FrequencyRange& r = kFrequencyRanges[k];
        if (hertz <= top(r) && (chosen == kFrequencyRanges.size() || top(r) < top(kFrequencyRanges[chosen]))) chosen = k;
    }
    if (chosen == kFrequencyRanges.size()) { // above every range
        chosen = 0;
        for (std::size_t k = 1; k < kFrequencyRanges.size(); ++k)
            if (top(kFrequencyRanges[k]) > top(kFrequencyRanges[chosen])) chosen = k;
    }
    const FrequencyRange& r = kFrequencyRanges[chosen];
    // With a Step of 10, 25 Hz gives (25 + 5) / 10 = 3. Negative input gives 0, which the clamp
    // lifts to 1.
    const std::int64_t units = hertz < 0 ? 0 : (std::int64_t(hertz) + r.Step / 2) / r.Step;
    return {chosen, static_cast<std::int32_t>(std::clamp<std::int64_t>(units, 1, r.KnobMax))};
}
