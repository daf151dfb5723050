/*
 * One index moves forward past spaces, sign and prefix, and whatever is left must be digits to the
 * end, so the first character that does not fit rejects the whole text. The prefix chooses between
 * two readings: hex builds a bit pattern, decimal a magnitude held to a limit that depends on the
 * sign. Both apply the sign last.
 */
#include "platform/SpinEditText.h"

namespace {

int HexDigit(char16_t c) {
    if (c >= u'0' && c <= u'9') return c - u'0';
    if (c >= u'a' && c <= u'f') return c - u'a' + 10;
    if (c >= u'A' && c <= u'F') return c - u'A' + 10;
    return -1;
}

} // namespace

std::optional<std::int32_t> ParseSpinEditText(QStringView text) {
    const qsizetype n = text.size();
    qsizetype i = 0;
    while (i < n && text[i] == u' ') ++i;
    bool negative = false;
    if (i < n && (text[i] == u'+' || text[i] == u'-')) {
        negative = text[i] == u'-';
        ++i;
    }
    bool hex = false;
    if (i < n && (text[i] == u'$' || text[i] == u'x' || text[i] == u'X')) {
        hex = true;
        ++i;
    } else if (i + 1 < n && text[i] == u'0' && (text[i + 1] == u'x' || text[i + 1] == u'X')) {
        hex = true;
        i += 2;
    }
    // Catches empty text, a lone sign and a bare "0x", which the loops below would read as 0.
    if (i == n) return std::nullopt; // no digit

    if (hex) {
        // Leading zeros count too: "$000000001" is refused.
        if (n - i > 8) return std::nullopt;
        std::uint32_t pattern = 0;
        for (; i < n; ++i) {
            const int d = HexDigit(text[i].unicode());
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
        const char16_t c = text[i].unicode();
        if (c < u'0' || c > u'9') return std::nullopt;
        magnitude = magnitude * 10 + (c - u'0');
        if (magnitude > limit) return std::nullopt;
    }
    // Negated in 64 bits, since the magnitude of "-2147483648" does not fit a signed 32-bit
    // integer.
    const auto value = static_cast<std::int64_t>(magnitude);
    return static_cast<std::int32_t>(negative ? -value : value);
}
