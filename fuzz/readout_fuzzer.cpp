// The readout of any 32-bit value with any separator, against the integer
// reference; and the number pattern on any double, which must stay within
// its buffer and say the number it was given to the thousandth.
#include "qt/Readout.h"
#include "tests/support/ReadoutReference.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <QChar>
#include <QString>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

[[noreturn]] void Fail(const char* what, const std::string& detail) {
    std::fprintf(stderr, "readout: %s: %s\n", what, detail.c_str());
    std::abort();
}

// The pattern's text of q: an optional "-", integer digits (none for zero),
// and at most three fraction digits after a "." with no zero at the end.
// Read back, it lies within half a thousandth of q (plus the 18-digit step
// and the double's own error on the way back).
void CheckNumberPattern(double q) {
    const std::string text = FormatReadoutNumber(q);
    char detail[64];
    std::snprintf(detail, sizeof detail, "%.17g -> \"%.40s\"", q, text.c_str());
    if (!std::isfinite(q)) return; // spelled out as NAN or INF; nothing to read back
    if (text.size() > 320) Fail("longer than any double needs", detail);
    std::size_t i = text.size() > 0 && text[0] == '-' ? 1 : 0;
    if (i == 1 && !(q < 0)) Fail("a minus sign on a number not below zero", detail);
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') ++i;
    if (i < text.size()) {
        if (text[i] != '.') Fail("a character that is no digit", detail);
        const std::size_t fraction = text.size() - i - 1;
        if (fraction < 1 || fraction > 3) Fail("a fraction of other than one to three digits", detail);
        for (std::size_t j = i + 1; j < text.size(); ++j)
            if (text[j] < '0' || text[j] > '9') Fail("a character that is no digit", detail);
        if (text.back() == '0') Fail("a zero at the end of the fraction", detail);
    }
    const std::size_t first = text.size() > 0 && text[0] == '-' ? 1 : 0;
    if (first == text.size() && first == 1) Fail("a lone minus sign", detail);
    if (first < text.size() && text[first] == '0') Fail("a leading zero", detail);
    const std::string digits = text.empty() || text == "-" ? std::string("0") : text;
    const double back = std::strtod(digits.c_str(), nullptr);
    const double slack = 0.0005 + std::abs(q) * 1e-15;
    if (!(std::abs(back - q) <= slack)) Fail("more than half a thousandth away", detail);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider input(data, size);
    const auto hertz = input.ConsumeIntegral<std::int32_t>();
    const QChar separator(input.ConsumeIntegral<char16_t>());

    // The reference writes "."; at most one separator is in the text.
    QString expected = QString::fromStdString(testing_support::ReferenceReadout(hertz, '.'));
    expected.replace(QLatin1Char('.'), separator);
    const QString actual = FrequencyReadout(hertz, separator);
    if (actual != expected)
        Fail("differs from the reference",
             std::to_string(hertz) + " U+" + std::to_string(separator.unicode()) + ": \"" + actual.toStdString() +
                 "\", want \"" + expected.toStdString() + '"');

    // Any bit pattern: subnormals, the largest doubles, infinities and NaNs.
    if (input.remaining_bytes() >= sizeof(double)) {
        const auto bits = input.ConsumeIntegral<std::uint64_t>();
        double q;
        std::memcpy(&q, &bits, sizeof q);
        CheckNumberPattern(q);
    }
    return 0;
}
