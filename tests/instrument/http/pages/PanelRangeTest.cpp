// The range and knob position the live panel shows for the frequency in
// force, and that the state every page follows carries them.
#include "instrument/http/pages/PanelRange.h"
#include "instrument/http/pages/WebPages.h"
#include "panel/FrequencyRanges.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

TEST(PanelRange, TheNarrowestRangeHoldingTheFrequencyAndTheKnobWhereItStands) {
    struct Case {
        std::int32_t Hertz;
        std::size_t Button; // range-1..range-6
        std::int32_t Position;
    };
    const Case cases[] = {
        {1, 1, 1},          {100, 1, 100},      {101, 2, 101},      {1000, 2, 1000},    {1001, 3, 100},
        {1005, 3, 101},     {1004, 3, 100},     {10000, 3, 1000},   {10001, 4, 10},     {12345, 4, 12},
        {99999, 4, 100},    {100000, 4, 100},   {100001, 5, 100},   {777777, 5, 778},   {1000000, 5, 1000},
        {1000001, 6, 10},   {1049999, 6, 10},   {1050000, 6, 11},   {4000000, 6, 40},   {8000000, 6, 80},
        // Outside the generator's limits (never in force, but kept in bounds).
        {0, 1, 1},          {-5, 1, 1},         {9000000, 6, 80},   {INT32_MAX, 6, 80}, {INT32_MIN, 1, 1},
    };
    for (const Case& c : cases) {
        const TPanelRange shown = PanelRangeOf(c.Hertz);
        EXPECT_EQ(shown.Range + 1, c.Button) << c.Hertz;
        EXPECT_EQ(shown.Position, c.Position) << c.Hertz;
    }
}

TEST(PanelRange, EachButtonsOwnFrequencyShowsThatButton) {
    // Choosing a range sends Position x Step: the page then shows the range
    // chosen, with the knob where the button set it.
    for (std::size_t k = 0; k < kFrequencyRanges.size(); ++k) {
        const FrequencyRange& r = kFrequencyRanges[k];
        const TPanelRange shown = PanelRangeOf(r.Position * r.Step);
        EXPECT_EQ(shown.Range, k) << r.Caption;
        EXPECT_EQ(shown.Position, r.Position) << r.Caption;
    }
}

TEST(PanelRange, EveryFrequencyOfTheGeneratorLiesInTheSpanShownAndInNoNarrowerOne) {
    for (std::int32_t hertz = 1; hertz <= 8000000; ++hertz) {
        const TPanelRange shown = PanelRangeOf(hertz);
        const FrequencyRange& r = kFrequencyRanges[shown.Range];
        const std::int64_t top = std::int64_t(r.KnobMax) * r.Step;
        ASSERT_TRUE(hertz >= r.Step && hertz <= top) << hertz;
        for (const FrequencyRange& other : kFrequencyRanges)
            ASSERT_FALSE(hertz >= other.Step && std::int64_t(other.KnobMax) * other.Step < top &&
                         hertz <= std::int64_t(other.KnobMax) * other.Step)
                << hertz << " is in the narrower " << other.Caption;
        ASSERT_LE(std::abs(std::int64_t(shown.Position) * r.Step - hertz), r.Step / 2) << hertz;
    }
}

TEST(PanelRange, TheStateCarriesTheRangeAndThePosition) {
    TWebState state;
    state.Hertz = 777777;
    state.Readout = "777.777 kHz";
    const std::string json = WebPages::StateJson(state);
    EXPECT_EQ(json.rfind("{\"hertz\":777777,\"range\":5,\"position\":778,\"readout\":\"777.777 kHz\",", 0), 0u) << json;
}
