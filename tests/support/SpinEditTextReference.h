// An independent reader of the spin edit's text, for the tests and the
// fuzzer to hold the real one against: the rules written as a pattern and
// the C library's conversions, sharing no code with the reader under test.
//
// libstdc++'s regex matcher recurses once per character, so texts of tens of
// thousands of characters overflow the stack; callers keep to a few thousand.
#pragma once

#include <QString>

#include <cerrno>
#include <cstdint>
#include <cwchar>
#include <limits>
#include <optional>
#include <regex>
#include <string>

namespace testing_support {

// The longest text the reference is asked about (see above).
inline constexpr qsizetype kSpinEditReferenceMaxLength = 4096;

inline std::optional<std::int32_t> ReferenceSpinEditText(const QString& text) {
    constexpr std::int64_t kMin = std::numeric_limits<std::int32_t>::min();
    constexpr std::int64_t kMax = std::numeric_limits<std::int32_t>::max();
    static const std::wregex number(L"^ *([+-]?)(?:(\\$|0[xX]|[xX])([0-9A-Fa-f]{1,8})|([0-9]+))$");
    const std::wstring w = text.toStdWString();
    std::wsmatch m;
    if (!std::regex_match(w, m, number)) return std::nullopt;
    const bool negative = m[1] == L"-";
    if (m[3].matched) {
        const auto pattern = static_cast<std::uint32_t>(std::stoul(m[3].str(), nullptr, 16));
        const std::int64_t signedPattern = pattern > 0x7FFFFFFFu ? std::int64_t(pattern) - 0x100000000 : pattern;
        std::int64_t v = negative ? -signedPattern : signedPattern;
        if (v > kMax) v -= 0x100000000; // only -(-2^31)
        return static_cast<std::int32_t>(v);
    }
    errno = 0;
    const unsigned long long magnitude = std::wcstoull(m[4].str().c_str(), nullptr, 10);
    if (errno == ERANGE) return std::nullopt;
    const long double v = negative ? -static_cast<long double>(magnitude) : magnitude;
    if (v < kMin || v > kMax) return std::nullopt;
    return static_cast<std::int32_t>(v);
}

} // namespace testing_support
