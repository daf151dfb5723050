#include "instrument/scpi/ScpiParameter.h"

#include "instrument/scpi/ScpiErrorQueue.h"
#include "instrument/scpi/ScpiText.h"

#include <algorithm>
#include <cmath>

namespace {

using namespace ScpiText;

// Limits of IEEE 488.2 decimal numeric data.
constexpr std::size_t kMaxMantissaDigits = 255;
constexpr std::int64_t kMaxExponent = 32000;
constexpr std::size_t kMaxWord = kMaxMnemonic;

TScpiParameter Fail(int code) {
    TScpiParameter p;
    p.Kind = TScpiParameter::EKind::Error;
    p.ErrorCode = code;
    return p;
}

// A quoted string: "..." or '...', the quote doubled inside.
TScpiParameter ParseString(std::string_view text) {
    // The caller has seen the opening quote, so the text is never empty here. The result carries
    // only the kind String, not the contents, since the resolvers below refuse every string.
    const char quote = text.front();
    std::size_t i = 1;
    for (;;) {
        if (i >= text.size()) return Fail(ScpiErrors::kInvalidStringData); // never closed
        if (text[i] == quote) {
            if (i + 1 < text.size() && text[i + 1] == quote) {
                // Steps over both quotes of a doubled pair, so that the second is not taken for
                // the closing one: "a""b" is one string, while "a"b" ends at its second quote and
                // fails the check after the loop.
                i += 2;
                continue;
            }
            break;
        }
        ++i;
    }
    if (i + 1 != text.size()) return Fail(ScpiErrors::kInvalidStringData); // text after the closing quote
    TScpiParameter p;
    p.Kind = TScpiParameter::EKind::String;
    return p;
}

TScpiParameter ParseWord(std::string_view text) {
    // Characters are checked before length, so a word that is both malformed and too long reports
    // the bad character.
    for (char c : text)
        if (!IsLetter(c) && !IsDigit(c) && c != '_') return Fail(ScpiErrors::kInvalidCharacterData);
    if (text.size() > kMaxWord) return Fail(ScpiErrors::kCharacterDataTooLong);
    TScpiParameter p;
    p.Kind = TScpiParameter::EKind::Word;
    p.Word = Upper(text);
    return p;
}

// [+-] (digits [. [digits]] | . digits) [(e|E) [+-] digits] [blanks] [unit]
TScpiParameter ParseNumber(std::string_view text) {
    std::size_t i = 0;
    TScpiDecimal value;
    // Reading text[0] relies on the dispatcher, which calls this only for text starting with a
    // digit, a sign or a point.
    if (text[i] == '+' || text[i] == '-') value.Negative = text[i++] == '-';

    std::string mantissa; // every digit as written, without the point
    std::int64_t fractionDigits = 0;
    while (i < text.size() && IsDigit(text[i])) mantissa += text[i++];
    if (i < text.size() && text[i] == '.') {
        ++i;
        while (i < text.size() && IsDigit(text[i])) {
            mantissa += text[i++];
            ++fractionDigits;
        }
    }
    if (mantissa.empty()) return Fail(ScpiErrors::kNumericDataError); // "+", ".", "-.5e" ...

    std::int64_t exponent = 0;
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        std::size_t j = i + 1;
        bool negative = false;
        if (j < text.size() && (text[j] == '+' || text[j] == '-')) negative = text[j++] == '-';
        if (j < text.size() && IsDigit(text[j])) {
            std::int64_t magnitude = 0;
            for (; j < text.size() && IsDigit(text[j]); ++j) {
                magnitude = magnitude * 10 + (text[j] - '0');
                // Testing after every digit keeps the magnitude small, so a very long exponent
                // cannot overflow the integer. Leading zeros do no harm: "1e0003" is still 3.
                if (magnitude > kMaxExponent) return Fail(ScpiErrors::kExponentTooLarge);
            }
            exponent = negative ? -magnitude : magnitude;
            i = j;
        } else if (j != i + 1) {
            return Fail(ScpiErrors::kInvalidCharacterInNumber); // "1e+" with no digits
        }
        // Otherwise the letter E begins a unit, and the unit check refuses it.
    }

    const std::size_t numberEnd = i;
    while (i < text.size() && IsBlank(text[i])) ++i;
    const std::string_view unit = text.substr(i);
    if (!unit.empty() && !IsLetter(unit.front())) return Fail(ScpiErrors::kInvalidCharacterInNumber);
    // Blanks are allowed only between number and unit. With no unit after them they are refused,
    // which is why the text must arrive trimmed.
    if (unit.empty() && numberEnd != text.size()) return Fail(ScpiErrors::kInvalidCharacterInNumber);
    int unitPower = 0;
    TScpiParameter::EUnit unitKind = TScpiParameter::EUnit::None;
    if (!unit.empty()) {
        if (!std::all_of(unit.begin(), unit.end(), IsLetter)) return Fail(ScpiErrors::kInvalidSuffix);
        if (unit.size() > kMaxWord) return Fail(ScpiErrors::kSuffixTooLong);
        const std::string u = Upper(unit);
        struct TUnit {
            std::string_view Name;
            TScpiParameter::EUnit Unit;
            int Power;
        };
        // Whole unit names are matched instead of a prefix and a base, because M means 10^6 before
        // HZ but 10^-3 before S.
        static constexpr TUnit kUnits[] = {
            {"HZ", TScpiParameter::EUnit::Hertz, 0},  {"KHZ", TScpiParameter::EUnit::Hertz, 3},
            {"MHZ", TScpiParameter::EUnit::Hertz, 6}, {"S", TScpiParameter::EUnit::Second, 0},
            {"MS", TScpiParameter::EUnit::Second, -3}, {"US", TScpiParameter::EUnit::Second, -6},
        };
        const TUnit* found = nullptr;
        for (const TUnit& k : kUnits)
            if (k.Name == u) found = &k;
        if (!found) return Fail(ScpiErrors::kInvalidSuffix);
        unitPower = found->Power;
        unitKind = found->Unit;
    }

    // Leading zeros do not count towards the digit limit, trailing ones do. When all digits are
    // zero, first is npos and Digits stays empty, which is how the functions below recognise zero.
    const std::size_t first = mantissa.find_first_not_of('0');
    if (first != std::string::npos && mantissa.size() - first > kMaxMantissaDigits)
        return Fail(ScpiErrors::kTooManyDigits);
    if (first != std::string::npos) {
        const std::size_t last = mantissa.find_last_not_of('0');
        value.Digits = mantissa.substr(first, last - first + 1);
        // Each trailing zero cut from the digits raises the exponent by one. For "12.50kHz" the
        // mantissa is 1250 with two fraction digits; Digits becomes 125 and the exponent 0 - 2 + 1
        // + 3 = 2, giving 12500.
        value.Exponent = exponent - fractionDigits + static_cast<std::int64_t>(mantissa.size() - 1 - last) + unitPower;
    }

    TScpiParameter p;
    p.Kind = TScpiParameter::EKind::Number;
    p.Number = std::move(value);
    p.Unit = unitKind;
    return p;
}

} // namespace

TScpiParameter ParseScpiParameter(std::string_view text) {
    if (text.empty()) return Fail(ScpiErrors::kMissingParameter);
    const char c = text.front();
    if (c == '"' || c == '\'') return ParseString(text);
    if (c == '#') return Fail(ScpiErrors::kDataTypeError); // block or non-decimal data
    if (IsLetter(c)) return ParseWord(text);
    if (IsDigit(c) || c == '+' || c == '-' || c == '.') return ParseNumber(text);
    return Fail(ScpiErrors::kSyntaxError);
}

std::optional<std::int32_t> RoundToHertz(const TScpiDecimal& value, std::int32_t minimum, std::int32_t maximum) {
    // Zero is tested before the sign, so "-0" counts as zero and is not refused as negative.
    if (value.Digits.empty()) { // zero
        if (minimum <= 0 && maximum >= 0) return 0;
        return std::nullopt;
    }
    if (value.Negative) return std::nullopt; // the generator has no negative frequencies
    // Digits before the decimal point; more than ten can only be out of range.
    const std::int64_t size = static_cast<std::int64_t>(value.Digits.size());
    // Can be zero or negative for values below one: 0.05 is Digits 5 with exponent -2, giving -1.
    const std::int64_t integerDigits = size + value.Exponent;
    if (integerDigits > 10) return std::nullopt;

    std::int64_t whole = 0;
    // Places past the stored digits are filled with zeros, so 125 x 10^2 yields 12500.
    for (std::int64_t k = 0; k < integerDigits; ++k) whole = whole * 10 + (k < size ? value.Digits[k] - '0' : 0);
    // The fraction's digits: leading zeros (when the value is below 0.1) are
    // implied, and the last digit is never zero.
    const bool hasFraction = integerDigits < size;
    // The range is checked on the exact value before rounding: with a minimum of 1, 0.9 is refused
    // although it would round to 1. A fraction on top of the maximum is refused too, so rounding
    // up below can never pass the maximum.
    if (whole < minimum || whole > maximum || (whole == maximum && hasFraction)) return std::nullopt;
    if (!hasFraction) return static_cast<std::int32_t>(whole);

    const int firstFraction = integerDigits >= 0 ? value.Digits[integerDigits] - '0' : 0;
    const bool moreAfterFirst = integerDigits < 0 || integerDigits + 1 < size;
    // 1000.5 has 5 as its only fraction digit and an even whole part, so it stays 1000; 1001.5
    // goes to 1002, and 1000.51 to 1001 because a digit follows the 5.
    const bool up = firstFraction > 5 || (firstFraction == 5 && (moreAfterFirst || whole % 2 == 1));
    return static_cast<std::int32_t>(whole + (up ? 1 : 0));
}

double ToDouble(const TScpiDecimal& value) {
    if (value.Digits.empty()) return 0.0;
    // Far beyond any limit a command has: saturate rather than overflow.
    const std::int64_t magnitude = static_cast<std::int64_t>(value.Digits.size()) + value.Exponent;
    // These two bounds also keep std::stod within the range of a double; it throws on overflow.
    if (magnitude > 300) return value.Negative ? -HUGE_VAL : HUGE_VAL;
    if (magnitude < -300) return 0.0;
    // Only the first 30 digits are converted, more than a double can hold, and the exponent grows
    // by the number dropped: 32 digits with exponent -32 become 30 digits with e-30. The text has
    // no decimal point, so the locale's choice of one does not matter.
    const double v = std::stod(value.Digits.substr(0, 30) + "e" +
                               std::to_string(value.Exponent + static_cast<std::int64_t>(value.Digits.size()) -
                                              static_cast<std::int64_t>(std::min<std::size_t>(value.Digits.size(), 30))));
    return value.Negative ? -v : v;
}

namespace {

// MINimum, MAXimum and DEFault name a parameter's limits; false for any other
// word.
template <typename TLimits, typename TValue>
bool NamedLimit(std::string_view word, const TLimits& limits, TValue& value) {
    // The word arrives in upper case from ParseWord. When no name matches, the value is left
    // untouched.
    if (IsKeyword(word, "MINimum")) value = limits.Min;
    else if (IsKeyword(word, "MAXimum")) value = limits.Max;
    else if (IsKeyword(word, "DEFault")) value = limits.Default;
    else return false;
    return true;
}

} // namespace

namespace {

// What every numeric parameter shares: an error, a string or a word (one of
// the limits' names) is settled here; a number in the limits' unit, or in
// none, is taken by `inRange`, which answers nothing when it lies outside.
template <typename TLimits, typename TValue, typename TInRange>
int ResolveNumeric(std::string_view text, const TLimits& limits, TValue& value, TInRange inRange) {
    const TScpiParameter p = ParseScpiParameter(text);
    switch (p.Kind) {
    case TScpiParameter::EKind::Error: return p.ErrorCode;
    case TScpiParameter::EKind::String: return ScpiErrors::kStringDataNotAllowed;
    case TScpiParameter::EKind::Word:
        return NamedLimit(p.Word, limits, value) ? ScpiErrors::kNoError : ScpiErrors::kIllegalParameterValue;
    case TScpiParameter::EKind::Number: break;
    }
    // A bare number is taken in the base unit, hertz or seconds. Where the limits name no unit,
    // any suffix is refused.
    if (p.Unit != limits.Unit && p.Unit != TScpiParameter::EUnit::None) return ScpiErrors::kInvalidSuffix;
    const std::optional<TValue> inside = inRange(p.Number);
    if (!inside) return ScpiErrors::kDataOutOfRange;
    value = *inside;
    return ScpiErrors::kNoError;
}

} // namespace

int ResolveInteger(std::string_view text, const TScpiLimits& limits, std::int32_t& value) {
    return ResolveNumeric(text, limits, value,
                          [&](const TScpiDecimal& number) { return RoundToHertz(number, limits.Min, limits.Max); });
}

int ResolveReal(std::string_view text, const TScpiRealLimits& limits, double& value) {
    return ResolveNumeric(text, limits, value, [&](const TScpiDecimal& number) -> std::optional<double> {
        const double v = ToDouble(number);
        if (!(v >= limits.Min && v <= limits.Max)) return std::nullopt;
        return v;
    });
}

int ResolveLimitWord(std::string_view text, const TScpiLimits& limits, std::int32_t& value) {
    // Empty text comes back as kMissingParameter, so a caller whose parameter is optional must
    // handle its absence before calling.
    const TScpiParameter p = ParseScpiParameter(text);
    switch (p.Kind) {
    case TScpiParameter::EKind::Error: return p.ErrorCode;
    case TScpiParameter::EKind::Number: return ScpiErrors::kNumericDataNotAllowed;
    case TScpiParameter::EKind::String: return ScpiErrors::kStringDataNotAllowed;
    case TScpiParameter::EKind::Word: break;
    }
    return NamedLimit(p.Word, limits, value) ? ScpiErrors::kNoError : ScpiErrors::kIllegalParameterValue;
}
