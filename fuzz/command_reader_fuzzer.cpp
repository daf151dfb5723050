// The virtual generator's command reader on any byte stream, cut into pieces
// where the input says. The lines it reports must be those a plain reading of
// the whole stream finds, and it never holds more than one bounded line.
#include "tools/fgen-sim/CommandReader.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

[[noreturn]] void Fail(const char* what, const std::string& stream) {
    std::fprintf(stderr, "command reader: %s\nstream: \"%s\"\n", what, EscapeBytes(stream).c_str());
    std::abort();
}

// A line as the plain reading sees it.
struct Line {
    bool Accepted = false;
    std::int32_t Hertz = 0;
    std::string Raw; // what the reader keeps of it
};

// The whole stream at once: lines end at a carriage return or a line feed;
// an unfinished last line is no line yet, unless it is already longer than
// the reader's bound. A line longer than the bound is kept only up to the
// bound and is never a command. A command is 1 to 7 digits, the first not a
// zero, worth at most 8000000, ended by a carriage return.
std::vector<Line> ReadWhole(const std::string& stream) {
    std::vector<Line> lines;
    std::size_t start = 0;
    for (std::size_t i = 0; i < stream.size(); ++i) {
        const char c = stream[i];
        if (c != '\r' && c != '\n') continue;
        const std::string body = stream.substr(start, i - start);
        Line line;
        if (body.size() > TCommandReader::kMaxLine) {
            line.Raw = body.substr(0, TCommandReader::kMaxLine);
        } else {
            line.Raw = body + c;
            bool digits = !body.empty() && body.size() <= 7 && body[0] != '0';
            for (char d : body) digits = digits && d >= '0' && d <= '9';
            if (c == '\r' && digits) {
                const long value = std::strtol(body.c_str(), nullptr, 10);
                if (value <= 8000000) {
                    line.Accepted = true;
                    line.Hertz = static_cast<std::int32_t>(value);
                }
            }
        }
        lines.push_back(line);
        start = i + 1;
    }
    if (stream.size() - start > TCommandReader::kMaxLine)
        lines.push_back({false, 0, stream.substr(start, TCommandReader::kMaxLine)});
    return lines;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider input(data, size);
    TCommandReader reader;
    std::string stream;
    std::vector<TSimCommand> reported;
    // Each piece's length comes from the end of the input, its bytes from the
    // front, so the fuzzer chooses both the stream and where it is cut.
    while (input.remaining_bytes() > 0) {
        const std::size_t length = input.ConsumeIntegralInRange<std::size_t>(0, 80);
        const std::string piece = input.ConsumeBytesAsString(length);
        stream += piece;
        for (TSimCommand& c : reader.Feed(piece)) reported.push_back(std::move(c));
        if (reader.Buffered() > TCommandReader::kMaxLine) Fail("holds more than one bounded line", stream);
    }

    const std::vector<Line> expected = ReadWhole(stream);
    if (reported.size() != expected.size()) Fail("a different number of lines", stream);
    for (std::size_t i = 0; i < expected.size(); ++i) {
        const TSimCommand& got = reported[i];
        const Line& want = expected[i];
        if (got.WellFormed != want.Accepted) Fail(want.Accepted ? "a command refused" : "a bad line accepted", stream);
        if (got.WellFormed && got.Hertz != want.Hertz) Fail("a command read as another frequency", stream);
        if (got.Raw != want.Raw) Fail("a line's bytes differ", stream);
        if (got.WellFormed != got.Problem.empty())
            Fail("a problem named for a command, or none for a bad line", stream);
    }
    return 0;
}
