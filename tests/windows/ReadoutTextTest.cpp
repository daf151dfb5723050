// The readout's text as the Windows build computes it (MinGW's C++ library
// formats the double), held against the integer reference over every
// frequency of the panel and the typed values outside it. The Linux build
// checks the same text through its Qt form (tests/panel/ReadoutTest.cpp),
// where the reference is also checked against a table.
#include "panel/readout/ReadoutText.h"
#include "tests/support/ReadoutReference.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>

namespace {

using testing_support::ReferenceReadout;

std::int64_t Differences(std::int64_t from, std::int64_t to, int& reported) {
    std::int64_t differences = 0;
    for (std::int64_t w = from; w <= to; ++w) {
        const auto v = static_cast<std::int32_t>(w);
        const std::string actual = FrequencyReadoutText(v, ".");
        const std::string expected = ReferenceReadout(v, '.');
        if (actual == expected) continue;
        ++differences;
        if (reported++ < 10) ADD_FAILURE() << v << ": got \"" << actual << "\", want \"" << expected << '"';
    }
    return differences;
}

TEST(ReadoutText, AnchorsAndSeparators) {
    EXPECT_EQ(FrequencyReadoutText(1500, "."), "1.5 kHz");
    EXPECT_EQ(FrequencyReadoutText(1234567, ","), "1,235 MHz");
    EXPECT_EQ(FrequencyReadoutText(1000, ","), "1 kHz") << "no separator without a fraction";
    EXPECT_EQ(FrequencyReadoutText(12345, "\xD9\xAB"), "12\xD9\xAB" "345 kHz") << "a separator of two bytes";
    EXPECT_EQ(FrequencyReadoutText(1062500, "."), "1.063 MHz");
    EXPECT_EQ(FrequencyReadoutText(1234500, "."), "1.234 MHz");
    EXPECT_EQ(FormatReadoutNumber(std::numeric_limits<double>::max()).size(), 309u);
}

TEST(ReadoutText, EveryFrequencyOfThePanelMatchesTheReference) {
    int reported = 0;
    EXPECT_EQ(Differences(1, 8000000, reported), 0);
}

TEST(ReadoutText, TypedValuesOutsideThePanelRangeMatchTheReference) {
    constexpr std::int64_t kMax = std::numeric_limits<std::int32_t>::max();
    constexpr std::int64_t kMin = std::numeric_limits<std::int32_t>::min();
    int reported = 0;
    EXPECT_EQ(Differences(-100000, 0, reported), 0);
    EXPECT_EQ(Differences(8000001, 9000000, reported), 0);
    EXPECT_EQ(Differences(kMax - 1000000, kMax, reported), 0);
    EXPECT_EQ(Differences(kMin, kMin + 1000, reported), 0);
}

} // namespace
