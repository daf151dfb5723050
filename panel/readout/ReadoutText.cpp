#include "panel/readout/ReadoutText.h"

#include <array>
#include <charconv>
#include <cmath>
#include <cstring>

namespace {

constexpr int kSignificantDigits = 18;
constexpr int kDecimals = 3;

// Room for the largest finite double written out in full: 309 integer
// digits, a sign, a separator and three decimals.
constexpr std::size_t kNumberCapacity = 320;

struct NumberText {
    std::array<char, kNumberCapacity> chars;
    std::size_t length = 0;
    // Index of the '.' in `chars`, or `length` when there is no fraction.
    std::size_t separator = 0;
};

// The exponent of to_chars' scientific form; `p` is at its sign ("+05", "-300").
int ParseExponent(const char* p, const char* end) {
    const bool negative = *p == '-';
    ++p;
    int value = 0;
    std::from_chars(p, end, value);
    return negative ? -value : value;
}

void Format(double q, NumberText& out) {
    char* const o = out.chars.data();
    std::size_t n = 0;
    if (!std::isfinite(q)) {
        const char* text = std::isnan(q) ? "NAN" : q < 0 ? "-INF" : "INF";
        n = std::strlen(text);
        std::memcpy(o, text, n);
        out.length = out.separator = n;
        return;
    }

    // Step one: 18 significant digits, d.ddddddddddddddddde±X, correctly
    // rounded with ties to even and independent of the C locale.
    //
    // Why not round the double itself to three decimals: the readout rounds
    // the number as it would be written out, and the two differ on decimal
    // halves that a double cannot hold. 1058500 Hz gives the quotient
    // 1.0585, held as 1.05849999999999999645; its 18 digits read
    // 1.05850000000000000, a half, so the readout shows 1.059 MHz, where
    // rounding the binary value would give 1.058. 1.2345 is held as
    // 1.23449999999999993072, whose 18 digits stay below the half: 1.234.
    char sci[40];
    const auto result =
        std::to_chars(sci, sci + sizeof sci, q, std::chars_format::scientific, kSignificantDigits - 1);
    const char* p = sci;
    const bool negative = *p == '-';
    if (negative) ++p;
    char digits[kSignificantDigits];
    digits[0] = p[0];
    std::memcpy(digits + 1, p + 2, kSignificantDigits - 1);
    // After the digits and the point come 'e' and the exponent's sign.
    const int exponent = ParseExponent(p + 1 + kSignificantDigits + 1, result.ptr);

    // Step two: keep the digits down to the thousandths and round on the
    // first digit dropped, halves away from zero. `scaled` holds the decimal
    // digits of |q| * 1000 after rounding.
    char scaled[kNumberCapacity];
    std::size_t len = 0;
    const int keep = exponent + 1 + kDecimals;
    if (keep >= kSignificantDigits) {
        std::memcpy(scaled, digits, kSignificantDigits);
        len = kSignificantDigits;
        std::memset(scaled + len, '0', static_cast<std::size_t>(keep - kSignificantDigits));
        len = static_cast<std::size_t>(keep);
    } else if (keep >= 0) {
        len = static_cast<std::size_t>(keep);
        std::memcpy(scaled + 1, digits, len); // scaled[0] takes a carry out
        bool carry = digits[keep] >= '5';
        for (std::size_t i = len; carry && i > 0; --i) {
            if (scaled[i] == '9') {
                scaled[i] = '0';
            } else {
                ++scaled[i];
                carry = false;
            }
        }
        if (carry) {
            scaled[0] = '1';
            ++len;
        } else {
            std::memmove(scaled, scaled + 1, len);
        }
    }
    // Only zero has leading zeros here.
    std::size_t first = 0;
    while (first < len && scaled[first] == '0') ++first;
    if (first == len) {
        out.length = out.separator = 0;
        return;
    }

    if (negative) o[n++] = '-';
    const std::size_t integerDigits = len > kDecimals ? len - kDecimals : 0;
    std::memcpy(o + n, scaled, integerDigits);
    n += integerDigits;
    out.separator = n;

    char fraction[kDecimals];
    const std::size_t fractionDigits = len - integerDigits; // 1..3
    std::memset(fraction, '0', kDecimals);
    std::memcpy(fraction + (kDecimals - fractionDigits), scaled + integerDigits, fractionDigits);
    std::size_t kept = kDecimals;
    while (kept > 0 && fraction[kept - 1] == '0') --kept;
    if (kept > 0) {
        o[n++] = '.';
        std::memcpy(o + n, fraction, kept);
        n += kept;
    }
    out.length = n;
}

} // namespace

ReadoutBand ChooseReadoutBand(std::int32_t hertz) {
    if (hertz >= 1000000) return {static_cast<double>(hertz) / 1000000.0, " MHz"};
    if (hertz >= 1000) return {static_cast<double>(hertz) / 1000.0, " kHz"};
    return {static_cast<double>(hertz), " Hz"};
}

std::string FormatReadoutNumber(double q) {
    NumberText text;
    Format(q, text);
    return std::string(text.chars.data(), text.length);
}

std::string FrequencyReadoutText(std::int32_t hertz, std::string_view decimalSeparator) {
    const ReadoutBand band = ChooseReadoutBand(hertz);
    NumberText text;
    Format(band.Quotient, text);
    std::string caption;
    caption.reserve(text.length + decimalSeparator.size() + std::strlen(band.Unit));
    for (std::size_t i = 0; i < text.length; ++i) {
        if (i == text.separator)
            caption += decimalSeparator;
        else
            caption += text.chars[i];
    }
    caption += band.Unit;
    return caption;
}
