// The virtual generator's command reader: takes the bytes that arrive on the
// line, in whatever pieces the line delivers them, and tells well-formed
// frequency commands (1 to 7 ASCII digits without leading zeros, a value in
// 1..8000000, ended by one carriage return) from everything else.
//
// Memory is bounded: at most kMaxLine bytes of a line are kept. A line that
// grows past that without a terminator is reported once, and the rest of it
// is skipped up to the next carriage return or line feed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

struct TSimCommand {
    bool WellFormed = false;
    std::int32_t Hertz = 0; // the frequency of a well-formed command
    std::string Raw;        // the bytes of the line as received, terminator included (at most kMaxLine + 1)
    std::string Problem;    // why a line is malformed; empty for a well-formed one

    bool operator==(const TSimCommand&) const = default;
};

class TCommandReader {
public:
    // The longest line kept: far above the 8 bytes of the longest command.
    static constexpr std::size_t kMaxLine = 32;

    // Feeds the next piece of the byte stream; returns the lines it completed.
    std::vector<TSimCommand> Feed(std::string_view bytes);

    // Bytes of the current, unfinished line held in memory.
    std::size_t Buffered() const { return fLine.size(); }

private:
    std::string fLine;
    bool fSkipping = false; // an over-long line was reported; drop up to its end
};

// `bytes` as one printable ASCII line: \r, \n, \t, \\ and \xNN for the rest.
std::string EscapeBytes(std::string_view bytes);
