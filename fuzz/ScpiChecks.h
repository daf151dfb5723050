// What the fuzz targets driving the SCPI instrument check, whichever way the
// bytes come in (a line, a VXI-11 record). Each target defines kFuzzTarget,
// the name its failures are reported under.
#pragma once

#include "core/FrequencyCommand.h"
#include "tests/support/EscapedBytes.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

extern const char* const kFuzzTarget;

[[noreturn]] inline void Fail(const char* what, std::string_view detail) {
    std::fprintf(stderr, "%s: %s\n  %s\n", kFuzzTarget, what, EscapedBytes(detail).c_str());
    std::abort();
}

// The bytes the generator would receive for `hertz`, checked byte by byte.
inline void CheckCommand(std::int32_t hertz) {
    if (hertz < kMinFrequency || hertz > kMaxFrequency)
        Fail("a send outside the generator's range", std::to_string(hertz));
    const std::string bytes = FrequencyCommand(hertz);
    const bool shape = bytes.size() >= 2 && bytes.size() <= 8 && bytes.back() == '\r' && bytes.front() != '0';
    std::int64_t value = 0;
    for (std::size_t i = 0; shape && i + 1 < bytes.size(); ++i) {
        if (bytes[i] < '0' || bytes[i] > '9') Fail("a command with a byte that is not a digit", bytes);
        value = value * 10 + (bytes[i] - '0');
    }
    if (!shape || value != hertz) Fail("a malformed command", bytes);
}

// Answers are 7-bit ASCII.
inline void CheckAscii(std::string_view answer) {
    for (unsigned char c : answer)
        if (c >= 0x80) Fail("an answer with a byte that is not 7-bit ASCII", answer);
}
