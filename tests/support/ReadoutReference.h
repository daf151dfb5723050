// The reference readout, in integer arithmetic only: the tests and the
// fuzzer hold the real readout, which formats a double, against it.
//
// The readout rounds the 18-digit form of q = fl(v / d) to thousandths. That
// form lies within 1e-11 of v / d, so only an exact decimal half can come
// out differently from rounding v / d itself: v / 1000000 with v ending in
// 500. There the double q = m * 2^k is compared exactly with the half x: the
// 18 digits fall below x (and the readout rounds down) only when q lies more
// than half a unit of the 18th digit below x; otherwise they read x or more
// and the half goes away from zero. No tie is possible at the 18th digit,
// since x - q would then need a factor 5^-17 that neither side has.
#pragma once

#include <cmath>
#include <cstdint>
#include <string>

namespace testing_support {

// Thousandths shown by the MHz band for a positive v >= 1000000.
inline std::int64_t ReferenceMegahertzThousandths(std::int32_t v) {
    const std::int64_t below = v / 1000;
    const std::int64_t rest = v % 1000;
    if (rest < 500) return below;
    if (rest > 500) return below + 1;

    const double q = static_cast<double>(v) / 1000000.0;
    int binaryExponent = 0;
    const double fraction = std::frexp(q, &binaryExponent);
    const auto m = static_cast<std::int64_t>(std::ldexp(fraction, 53));
    const int shift = 53 - binaryExponent; // q = m / 2^shift, shift in 41..52
    const std::int64_t scale = std::int64_t(1) << shift;
    // q - x = diff / (2^shift * 10^6). q is the double nearest x, within
    // half a unit of its last place, 2^-(shift + 1): so |diff| <= 10^6 / 2,
    // though both products run to 2^83. Their difference is exact in
    // arithmetic modulo 2^64 (unsigned, which wraps by definition), and
    // small enough to be read back as signed: no wider type is needed (32-bit
    // targets have none).
    const std::uint64_t product = static_cast<std::uint64_t>(m) * 1000000u;
    const std::uint64_t halfTimesScale = static_cast<std::uint64_t>(v) << shift;
    const auto diff = static_cast<std::int64_t>(product - halfTimesScale);
    if (diff >= 0) return below + 1;
    // Unit of the 18th digit: 10^(e - 17) with e the decimal exponent of x.
    const int e = v >= 1000000000 ? 3 : v >= 100000000 ? 2 : v >= 10000000 ? 1 : 0;
    std::int64_t tenPower = 1;
    for (int i = 0; i < 11 - e; ++i) tenPower *= 10;
    // |q - x| > unit / 2  <=>  2 * |diff| * 10^(11 - e) > 2^shift, where the
    // left side stays below 10^6 * 10^11 < 2^63.
    const bool visibleBelow = 2 * (-diff) * tenPower > scale;
    return visibleBelow ? below : below + 1;
}

inline std::string ReferenceThousandthsText(std::int64_t thousandths, char separator) {
    std::string text = std::to_string(thousandths / 1000);
    std::int64_t fraction = thousandths % 1000;
    if (fraction == 0) return text;
    std::string f = std::to_string(fraction + 1000).substr(1);
    while (f.back() == '0') f.pop_back();
    return text + separator + f;
}

inline std::string ReferenceReadout(std::int32_t v, char separator) {
    if (v <= 999) return (v == 0 ? std::string() : std::to_string(v)) + " Hz";
    if (v <= 999999) return ReferenceThousandthsText(v, separator) + " kHz";
    return ReferenceThousandthsText(ReferenceMegahertzThousandths(v), separator) + " MHz";
}

} // namespace testing_support
