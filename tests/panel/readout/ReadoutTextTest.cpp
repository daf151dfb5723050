// The readout text of a frequency: band, unit and the rounding of the
// quotient, checked against a reference that never formats a double. Run in
// the Linux build and, under Wine, in the Windows build, whose C++ library
// formats the double its own way.
#include "panel/readout/ReadoutText.h"
#include "tests/support/ReadoutReference.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

namespace {

struct Row {
    std::int32_t hertz;
    const char* readout;
};

// Values that sit on the edges of the bands, the exact decimal halves (some
// held a little below the half, some not), and values outside 1..8000000
// that a typed text can read as.
const Row kTable[] = {
    {1, "1 Hz"},
    {999, "999 Hz"},
    {1000, "1 kHz"},
    {1001, "1.001 kHz"},
    {1500, "1.5 kHz"},
    {12345, "12.345 kHz"},
    {100000, "100 kHz"},
    {999999, "999.999 kHz"},
    {1000000, "1 MHz"},
    {1000500, "1 MHz"},
    {1001500, "1.002 MHz"},
    {1058500, "1.059 MHz"},
    {1062500, "1.063 MHz"},
    {1234500, "1.234 MHz"},
    {1234567, "1.235 MHz"},
    {1999999, "2 MHz"},
    {4000000, "4 MHz"},
    {8000000, "8 MHz"},
    {9999999, "10 MHz"},
    {0, " Hz"},
    {-5, "-5 Hz"},
    {-1000000, "-1000000 Hz"},
    {2147483647, "2147.484 MHz"},
    {std::numeric_limits<std::int32_t>::min(), "-2147483648 Hz"},
};

TEST(Readout, TableWithFullStop) {
    for (const Row& r : kTable) EXPECT_EQ(FrequencyReadoutText(r.hertz, "."), r.readout) << r.hertz;
}

TEST(Readout, TableWithCommaAndOtherSeparators) {
    EXPECT_EQ(FrequencyReadoutText(1500, ","), "1,5 kHz");
    EXPECT_EQ(FrequencyReadoutText(1234567, ","), "1,235 MHz");
    EXPECT_EQ(FrequencyReadoutText(1000, ","), "1 kHz") << "no separator without a fraction";
    // A separator of two bytes in UTF-8 (the Arabic decimal separator) is kept as it is.
    EXPECT_EQ(FrequencyReadoutText(12345, "\xD9\xAB"), "12\xD9\xAB" "345 kHz");
    for (const Row& r : kTable) {
        std::string expected = r.readout;
        for (char& c : expected)
            if (c == '.') c = ',';
        EXPECT_EQ(FrequencyReadoutText(r.hertz, ","), expected) << r.hertz;
    }
}

// The number pattern on quotients that no frequency produces: fractions
// below one, carries through every digit, the 18-digit step deciding a half,
// and values far from the panel's.
TEST(Readout, NumberPatternOnOtherQuotients) {
    struct Case {
        double q;
        const char* text;
    } const cases[] = {
        {0.0, ""},
        {-0.0, ""},
        {0.0004, ""},
        {-0.0004, ""},
        {0.0005, ".001"},
        {0.25, ".25"},
        {-0.5, "-.5"},
        {1.0625, "1.063"},  // exactly halfway in binary: away from zero
        {-1.0625, "-1.063"},
        {1.2345, "1.234"},  // held below the half, and the 18 digits show it
        {1.0585, "1.059"},  // held below the half, but the 18 digits round up to it
        {9.9995, "9.999"},  // held below the half
        {9.9996, "10"},     // the carry runs through every digit
        {999.9999, "1000"},
        {0.9995, "1"},
        {123456789012345678.0, "123456789012345680"},
        {1e21, "1000000000000000000000"},
        {1e-300, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.q);
        EXPECT_EQ(FormatReadoutNumber(c.q), c.text);
    }
    EXPECT_EQ(FormatReadoutNumber(std::numeric_limits<double>::max()).size(), 309u);
}

using testing_support::ReferenceReadout;

// Compares the readout of v with the reference; returns false on a difference
// and reports the first few.
bool Matches(std::int32_t v, int& reported) {
    const std::string actual = FrequencyReadoutText(v, ".");
    const std::string expected = ReferenceReadout(v, '.');
    if (actual == expected) return true;
    if (reported++ < 10) ADD_FAILURE() << v << ": got \"" << actual << "\", want \"" << expected << '"';
    return false;
}

TEST(Readout, ReferenceAgreesWithTheTable) {
    for (const Row& r : kTable) EXPECT_EQ(ReferenceReadout(r.hertz, '.'), r.readout) << r.hertz;
}

TEST(Readout, EveryFrequencyOfThePanelMatchesTheReference) {
    int reported = 0;
    std::int64_t differences = 0;
    for (std::int32_t v = 1; v <= 8000000; ++v) differences += !Matches(v, reported);
    EXPECT_EQ(differences, 0);
}

TEST(Readout, TypedValuesOutsideThePanelRangeMatchTheReference) {
    constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();
    constexpr std::int32_t kMin = std::numeric_limits<std::int32_t>::min();
    int reported = 0;
    std::int64_t differences = 0;
    // Every negative band value near zero, the stretch above 8000000 and
    // the top of the 32-bit range in full.
    for (std::int32_t v = -100000; v <= 0; ++v) differences += !Matches(v, reported);
    for (std::int32_t v = 8000001; v <= 9000000; ++v) differences += !Matches(v, reported);
    for (std::int32_t v = kMax - 1000000; v < kMax; ++v) differences += !Matches(v, reported);
    differences += !Matches(kMax, reported);
    // A spread over the whole range, and every decimal half in it.
    for (std::int64_t v = kMin; v <= kMax; v += 7919) differences += !Matches(static_cast<std::int32_t>(v), reported);
    for (std::int64_t v = 9000500; v <= kMax; v += 1000) {
        differences += !Matches(static_cast<std::int32_t>(v), reported);
    }
    EXPECT_EQ(differences, 0);
}

} // namespace
