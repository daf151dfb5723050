/*
 * Reads an edit's text as a 32-bit integer, clamps, steps and writes such values, and filters
 * typing. ValueText, Stepped and FocusOutValue all rest on Clamp, so the range is applied in one
 * place. Typing is judged one character at a time, apart from parsing: with "." as the separator,
 * 1.5 can be typed yet reads as no number.
 */
#include "spinedit/SpinEditRules.h"

#include <limits>

namespace {

int HexDigit(char16_t c) {
    if (c >= u'0' && c <= u'9') return c - u'0';
    if (c >= u'a' && c <= u'f') return c - u'a' + 10;
    if (c >= u'A' && c <= u'F') return c - u'A' + 10;
    return -1;
}

} // namespace

std::optional<std::int32_t> ParseSpinEditText(std::u16string_view text) {
    const std::size_t n = text.size();
    std::size_t i = 0;
    while (i < n && text[i] == u' ') ++i;
    bool negative = false;
    if (i < n && (text[i] == u'+' || text[i] == u'-')) {
        negative = text[i] == u'-';
        ++i;
    }
    bool hex = false;
    // "$" or "x" is a prefix by itself, but "0" only with an x after it, so a plain 0 goes on as a
    // decimal digit.
    if (i < n && (text[i] == u'$' || text[i] == u'x' || text[i] == u'X')) {
        hex = true;
        ++i;
    } else if (i + 1 < n && text[i] == u'0' && (text[i + 1] == u'x' || text[i + 1] == u'X')) {
        hex = true;
        i += 2;
    }
    if (i == n) return std::nullopt; // no digit

    if (hex) {
        // Leading zeros count, so $000000001 is refused. Eight digits fill the pattern exactly:
        // $FFFFFFFF reads as -1.
        if (n - i > 8) return std::nullopt;
        std::uint32_t pattern = 0;
        for (; i < n; ++i) {
            const int d = HexDigit(text[i]);
            if (d < 0) return std::nullopt;
            pattern = (pattern << 4) | static_cast<std::uint32_t>(d);
        }
        // Unsigned arithmetic wraps: "-$80000000" is the pattern itself.
        return static_cast<std::int32_t>(negative ? 0u - pattern : pattern);
    }

    // The magnitude stops growing once it is out of range, so any length of
    // digits is read without overflow.
    const std::uint64_t limit = negative ? 2147483648u : 2147483647u;
    std::uint64_t magnitude = 0;
    for (; i < n; ++i) {
        const char16_t c = text[i];
        if (c < u'0' || c > u'9') return std::nullopt;
        magnitude = magnitude * 10 + (c - u'0');
        if (magnitude > limit) return std::nullopt;
    }
    const auto value = static_cast<std::int64_t>(magnitude);
    // Negated in 64 bits, because the magnitude of -2147483648 does not fit a signed 32-bit
    // integer.
    return static_cast<std::int32_t>(negative ? -value : value);
}

char16_t SpinEditDecimalSeparator(std::u16string_view localeSeparator) {
    return localeSeparator.size() == 1 ? localeSeparator.front() : u'.';
}

std::int32_t TSpinEditRules::Clamp(std::int64_t value) const {
    if (MinValue != MaxValue) {
        if (value < MinValue) return MinValue;
        if (value > MaxValue) return MaxValue;
    }
    // Without a range a step may leave 32 bits; it stops at their ends.
    if (value < std::numeric_limits<std::int32_t>::min()) return std::numeric_limits<std::int32_t>::min();
    if (value > std::numeric_limits<std::int32_t>::max()) return std::numeric_limits<std::int32_t>::max();
    return static_cast<std::int32_t>(value);
}

std::u16string TSpinEditRules::ValueText(std::int32_t value) const {
    const std::string digits = std::to_string(Clamp(value));
    return std::u16string(digits.begin(), digits.end());
}

std::int32_t TSpinEditRules::Stepped(std::int32_t value, int steps) const {
    if (steps == 0) return value;
    // Widened before negating and adding, so 2147483647 plus 1 reaches Clamp as 2147483648 instead
    // of overflowing.
    const std::int64_t delta = steps > 0 ? std::int64_t(Increment) : -std::int64_t(Increment);
    return Clamp(std::int64_t(value) + delta);
}

std::optional<std::int32_t> TSpinEditRules::FocusOutValue(std::u16string_view text) const {
    const std::int32_t value = Value(text);
    // With a range of 0 to 100, "250" gives 250, not 100. Text that is no number reads as
    // MinValue, which is in range, so nothing is written.
    if (Clamp(value) != value) return value;
    return std::nullopt;
}

bool TSpinEditRules::AcceptsTyped(char16_t c) const {
    // Must come before the next test, which would accept Enter as a control character.
    if (c == u'\r') return false; // Enter
    if (c < 0x20) return true;    // other control characters: editing commands
    if (c >= u'0' && c <= u'9') return true;
    return c == u'+' || c == u'-' || c == DecimalSeparator;
}

// Appends to kept without clearing it. Control characters are dropped without counting as refused,
// except Enter: "1a2" adds "12" and answers true.
bool TSpinEditRules::FilterTyped(std::u16string_view typed, std::u16string& kept) const {
    bool refused = false;
    for (char16_t c : typed) {
        if (!AcceptsTyped(c))
            refused = true;
        else if (c >= 0x20)
            kept += c;
    }
    return refused;
}
