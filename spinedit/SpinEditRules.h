// The numeric edit's rules, the same for every front-end: how its text reads
// as a number, which typed characters it takes, and how a value is clamped,
// stepped and written. Texts are UTF-16, as both toolkits keep them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// The integer a spin edit's text reads as, or nothing when it is no number:
// leading spaces, an optional sign, then decimal digits within the signed
// 32-bit range, or after "$", "x", "X", "0x" or "0X" one to eight hex digits
// taken as a 32-bit pattern (a "-" negates it modulo 2^32). Nothing may
// follow the digits. Only ASCII digits and letters count.
std::optional<std::int32_t> ParseSpinEditText(std::u16string_view text);

// The decimal separator of the user's regional settings as the edit keeps
// it: their one character, or "." when they name none or more than one.
char16_t SpinEditDecimalSeparator(std::u16string_view localeSeparator);

// An edit's range, step and separator, and what follows from them.
struct TSpinEditRules {
    std::int32_t MinValue = 0;
    std::int32_t MaxValue = 100;
    std::int32_t Increment = 1;
    char16_t DecimalSeparator = u'.';

    // What the text reads as: its number, MinValue when it is no number.
    std::int32_t Value(std::u16string_view text) const { return ParseSpinEditText(text).value_or(MinValue); }

    // Into MinValue..MaxValue, unless the two are equal (no range); always
    // into the signed 32 bits.
    std::int32_t Clamp(std::int64_t value) const;

    // The text a write of `value` shows: the clamped value in decimal.
    std::u16string ValueText(std::int32_t value) const;

    // The value after one step up (steps > 0) or down (steps < 0) from the
    // text's value, by Increment whatever the count; `value` itself for 0.
    std::int32_t Stepped(std::int32_t value, int steps) const;

    // Leaving the edit: the value to write when the text reads as a number
    // outside the range (the write clamps it), nothing otherwise.
    std::optional<std::int32_t> FocusOutValue(std::u16string_view text) const;

    // Whether typing may enter `c`: digits, "+", "-" and the decimal
    // separator; control characters (editing commands) too, except Enter.
    bool AcceptsTyped(char16_t c) const;

    // The characters of `typed` that may be entered, in `kept` (control
    // characters, which edit rather than insert, left out); answers whether
    // any was refused, which the edit signals audibly.
    bool FilterTyped(std::u16string_view typed, std::u16string& kept) const;
};
