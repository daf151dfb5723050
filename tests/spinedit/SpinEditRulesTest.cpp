// The numeric edit's rules without any toolkit: what both front-ends share.
// The reading rule's full table runs through the Qt edit in
// tests/qt/SpinEditTest.cpp; here the rules each front-end applies
// around it, on the panel's own range and on the edges of 32 bits.
#include "spinedit/SpinEditRules.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <optional>
#include <string>

namespace {

constexpr std::int32_t kIntMin = std::numeric_limits<std::int32_t>::min();
constexpr std::int32_t kIntMax = std::numeric_limits<std::int32_t>::max();

// Range 1 to 8000000, step 1, comma as the decimal separator.
TSpinEditRules Panel() { return {1, 8000000, 1, u','}; }

} // namespace

// Value() reads without clamping: "-$1" gives -1 although the range starts at 1. Text that is no
// 32-bit number gives the minimum instead, such as 2147483648, which is one above the largest
// value, or "12 " with its trailing space.
TEST(SpinEditRules, ReadsTextsAndFallsBackToMinValue) {
    const TSpinEditRules r = Panel();
    struct Case {
        std::u16string text;
        std::int32_t value;
    } const cases[] = {
        {u"  +42", 42}, {u"-$1", -1}, {u"0x7FFFFFFF", kIntMax}, {u"-2147483648", kIntMin},
        {u"2147483648", 1}, {u"1,5", 1}, {u"", 1}, {u"12 ", 1}, {u"\uFF11", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.text.begin(), c.text.end()));
        EXPECT_EQ(r.Value(c.text), c.value);
    }
}

TEST(SpinEditRules, ClampsStepsAndWritesDecimalText) {
    const TSpinEditRules r = Panel();
    EXPECT_EQ(r.ValueText(0), u"1");
    EXPECT_EQ(r.ValueText(9000000), u"8000000");
    EXPECT_EQ(r.ValueText(-5), u"1");
    EXPECT_EQ(r.Stepped(8000000, 3), 8000000) << "one step whatever the count, then clamped";
    // Only the sign of the count matters: -10 takes 5 down to 4, and 0 leaves it alone.
    EXPECT_EQ(r.Stepped(5, -10), 4);
    EXPECT_EQ(r.Stepped(5, 0), 5);

    // Without a range only the 32 bits bound a value.
    const TSpinEditRules open{7, 7, 1000, u'.'};
    // Equal limits switch the range off, so -12 is not pulled to 7.
    EXPECT_EQ(open.ValueText(-12), u"-12");
    EXPECT_EQ(open.ValueText(kIntMin), u"-2147483648");
    // The step of 1000 would pass the 32-bit limit from here, so the result must stop at the limit
    // and not wrap round.
    EXPECT_EQ(open.Stepped(kIntMax - 1, 1), kIntMax);
    EXPECT_EQ(open.Stepped(kIntMin + 1, -1), kIntMin);
}

// A result means the number read lies outside the range, and it comes back as read: 99999999, not
// 8000000. An empty result means there is nothing to correct.
TEST(SpinEditRules, LeavingClampsOnlyANumberOutsideTheRange) {
    const TSpinEditRules r = Panel();
    EXPECT_EQ(r.FocusOutValue(u"0"), std::optional<std::int32_t>(0));
    EXPECT_EQ(r.FocusOutValue(u"99999999"), std::optional<std::int32_t>(99999999));
    EXPECT_EQ(r.FocusOutValue(u"-$1"), std::optional<std::int32_t>(-1));
    EXPECT_EQ(r.FocusOutValue(u"500"), std::nullopt);
    EXPECT_EQ(r.FocusOutValue(u"abc"), std::nullopt) << "no number reads as MinValue, which is in range";
    EXPECT_EQ((TSpinEditRules{5, 5, 1, u'.'}.FocusOutValue(u"-9")), std::nullopt) << "no range, nothing to clamp";
}

TEST(SpinEditRules, TypingTakesDigitsSignsTheSeparatorAndEditingKeys) {
    const TSpinEditRules r = Panel();
    std::u16string kept;
    // The return value tells whether a character was refused; kept receives the accepted ones, and
    // is cleared between cases so that each check sees one call's output.
    EXPECT_FALSE(r.FilterTyped(u"0123456789+-,", kept));
    EXPECT_EQ(kept, u"0123456789+-,");

    kept.clear();
    EXPECT_TRUE(r.FilterTyped(u"1.5e\u0661", kept)) << "the other separator, letters, other digits";
    // One refused character does not discard the rest: 1 and 5 survive from the same text.
    EXPECT_EQ(kept, u"15");

    kept.clear();
    // Control characters that edit are not refused, yet they stay out of kept because they are not
    // text.
    EXPECT_FALSE(r.FilterTyped(u"\b\x01\x16", kept)) << "Backspace, Ctrl+A, Ctrl+V edit";
    EXPECT_EQ(kept, u"");
    EXPECT_TRUE(r.FilterTyped(u"\r", kept)) << "Enter is refused";
    EXPECT_FALSE(r.AcceptsTyped(u'.'));
    EXPECT_TRUE((TSpinEditRules{1, 2, 1, u'.'}.AcceptsTyped(u'.')));
}

TEST(SpinEditRules, TheSeparatorIsTheLocalesOneCharacterOrAFullStop) {
    EXPECT_EQ(SpinEditDecimalSeparator(u","), u',');
    EXPECT_EQ(SpinEditDecimalSeparator(u"\u066B"), u'\u066B');
    EXPECT_EQ(SpinEditDecimalSeparator(u""), u'.');
    // Two characters cannot serve as a separator compared with one typed character, so the full
    // stop stands in.
    EXPECT_EQ(SpinEditDecimalSeparator(u"::"), u'.');
}
