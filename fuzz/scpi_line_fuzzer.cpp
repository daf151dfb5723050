// fgen-scpi's line assembler on any byte stream, cut into pieces where the
// input says, with long runs of one byte (so that over-long lines are cheap to
// reach) and the odd client that goes away mid-line (Drop). What it reports
// must be what a plain reading of the whole stream finds, and it never holds
// more than one bounded line.
#include "instrument/session/ScpiLineAssembler.h"
#include "tests/support/EscapedBytes.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

namespace {

using TLine = TScpiLineAssembler::TLine;
constexpr std::size_t kMax = TScpiLineAssembler::kMaxLine;

std::string Escaped(std::string_view bytes) {
    const std::string out = EscapedBytes(bytes);
    return out.size() > 400 ? out.substr(0, 400) + "..." : out;
}

[[noreturn]] void Fail(const char* what, std::string_view stream) {
    std::fprintf(stderr, "scpi line assembler: %s\nstream (%zu bytes): \"%s\"\n", what, stream.size(),
                 Escaped(stream).c_str());
    std::abort();
}

// One stretch of the stream between two drops, read at once: a line ends at
// a line feed, one carriage return before it is not part of it, and a line
// longer than the bound is an overrun. The unfinished rest is no line; it is
// an overrun already when it cannot be a line any more (one byte more than
// the bound may still be the CR of a CR LF).
void ReadWhole(std::string_view stretch, std::vector<TLine>& out) {
    for (;;) {
        const std::size_t lf = stretch.find('\n');
        if (lf == std::string_view::npos) break;
        std::string_view line = stretch.substr(0, lf);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (line.size() > kMax) out.push_back({true, {}});
        else out.push_back({false, std::string(line)});
        stretch.remove_prefix(lf + 1);
    }
    if (stretch.size() > kMax + 1) out.push_back({true, {}});
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider input(data, size);
    TScpiLineAssembler assembler;
    std::string stream;  // everything fed, for the report
    std::string stretch; // since the last drop
    std::vector<TLine> reported;
    std::vector<TLine> expected;
    std::size_t tail = 0; // bytes of the stretch after its last line feed
    // Each step's kind and length come from the end of the input, the bytes
    // of a piece from the front.
    while (input.remaining_bytes() > 0) {
        const int kind = input.ConsumeIntegralInRange(0, 15);
        std::string piece;
        if (kind == 0) {
            assembler.Drop();
            ReadWhole(stretch, expected);
            stretch.clear();
            tail = 0;
            if (assembler.Buffered() != 0) Fail("holds bytes after a drop", stream);
            continue;
        }
        if (kind == 1) {
            const std::size_t count = input.ConsumeIntegralInRange<std::size_t>(0, 3 * kMax);
            piece.assign(count, static_cast<char>(input.ConsumeIntegral<std::uint8_t>()));
        } else {
            piece = input.ConsumeBytesAsString(input.ConsumeIntegralInRange<std::size_t>(0, 64));
        }
        stream += piece;
        stretch += piece;
        const std::size_t lf = piece.rfind('\n');
        tail = lf == std::string::npos ? tail + piece.size() : piece.size() - lf - 1;
        for (TLine& line : assembler.Feed(piece)) reported.push_back(std::move(line));
        if (assembler.Buffered() > kMax + 1) Fail("holds more than one bounded line", stream);
        // The unfinished line, unless it has already overrun.
        if (assembler.Buffered() != (tail > kMax + 1 ? 0 : tail)) Fail("holds other than the unfinished line", stream);
    }
    ReadWhole(stretch, expected);

    if (reported.size() != expected.size()) Fail("a different number of lines", stream);
    for (std::size_t i = 0; i < expected.size(); ++i) {
        if (reported[i].Overrun != expected[i].Overrun)
            Fail(expected[i].Overrun ? "an over-long line taken" : "a line taken for over-long", stream);
        if (reported[i].Bytes != expected[i].Bytes) Fail("a line's bytes differ", stream);
    }
    return 0;
}
