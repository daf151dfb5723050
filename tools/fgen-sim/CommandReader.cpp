/*
 * Splits a byte stream into lines and judges each one, keeping the unfinished line between calls
 * so that a command may arrive in any number of pieces. Feed collects bytes up to a terminator and
 * passes the line to Judge, or gives up on a line that grows too long and drops bytes until it
 * ends. EscapeBytes uses none of this state and makes raw bytes printable.
 */
#include "tools/fgen-sim/CommandReader.h"

#include "core/FrequencyCommand.h"

#include <algorithm>
#include <cstdio>

namespace {

constexpr char kCR = '\r';
constexpr char kLF = '\n';
constexpr std::size_t kMaxDigits = 7;

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Judges one finished line; `line` ends with its terminator.
TSimCommand Judge(std::string line) {
    TSimCommand result;
    const char terminator = line.back();
    const std::string_view body(line.data(), line.size() - 1);
    // The first test that fails names the problem. "1000\r\n" gives a well-formed 1000 and then a
    // second line, the lone "\n", refused as "line feed".
    if (terminator == kLF) {
        result.Problem = "line feed";
    } else if (body.empty()) {
        result.Problem = "empty line";
    } else if (!std::all_of(body.begin(), body.end(), IsDigit)) {
        result.Problem = "not a digit";
    } else if (body.size() > 1 && body.front() == '0') {
        result.Problem = "leading zero";
    } else if (body.size() > kMaxDigits) {
        result.Problem = "more than 7 digits";
    } else {
        std::int32_t value = 0;
        for (char c : body) value = value * 10 + (c - '0'); // at most 7 digits: no overflow
        if (value < kMinFrequency || value > kMaxFrequency) {
            result.Problem = "outside 1..8000000";
        } else {
            result.WellFormed = true;
            result.Hertz = value;
        }
    }
    result.Raw = std::move(line);
    return result;
}

} // namespace

std::vector<TSimCommand> TCommandReader::Feed(std::string_view bytes) {
    std::vector<TSimCommand> done;
    for (const char c : bytes) {
        const bool terminator = c == kCR || c == kLF;
        if (fSkipping) {
            // The over-long line was reported when it passed the bound.
            if (terminator) fSkipping = false;
            continue;
        }
        fLine.push_back(c);
        if (terminator) {
            done.push_back(Judge(std::move(fLine)));
            // A moved-from string has an unspecified value, so it is emptied before the next line.
            fLine.clear();
        } else if (fLine.size() > kMaxLine) {
            // The 33rd byte is taken off again, so Raw holds 32; a terminator in that place goes
            // to Judge instead.
            fLine.pop_back();
            TSimCommand overlong;
            overlong.Raw = std::move(fLine);
            overlong.Problem = "no carriage return within " + std::to_string(kMaxLine) + " bytes";
            done.push_back(std::move(overlong));
            fLine.clear();
            fSkipping = true;
        }
    }
    return done;
}

std::string EscapeBytes(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    for (const char ch : bytes) {
        // Without the cast a byte such as 0xE9 could be negative and print as more than two hex
        // digits.
        const auto c = static_cast<unsigned char>(ch);
        switch (c) {
        case '\r': out += "\\r"; break;
        case '\n': out += "\\n"; break;
        case '\t': out += "\\t"; break;
        case '\\': out += "\\\\"; break;
        case '"': out += "\\\""; break;
        default:
            if (c >= 0x20 && c < 0x7F) {
                out.push_back(ch);
            } else {
                char hex[5];
                std::snprintf(hex, sizeof hex, "\\x%02X", c);
                out += hex;
            }
        }
    }
    return out;
}
