// TScpiLineAssembler: cuts one client's byte stream into lines, in whatever
// pieces the network delivers it.
//
// A line ends with a line feed; one carriage return before it is dropped too.
// Memory is bounded: a line of more than kMaxLine bytes (without its LF or
// CR LF) is reported as an overrun instead of being kept, at once when it
// grows past the bound, and the rest of it is dropped up to its line feed.
// The bytes of a line are kept as they came (NUL, a lone CR, bytes of 0x80
// and above): judging them is the instrument's business.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

class TScpiLineAssembler {
public:
    static constexpr std::size_t kMaxLine = 4096;

    // What a piece of the stream completed, in stream order: a whole line, or
    // an over-long one (Overrun, with no bytes).
    struct TLine {
        bool Overrun = false;
        std::string Bytes;

        bool operator==(const TLine&) const = default;
    };

    std::vector<TLine> Feed(std::string_view bytes);

    // The message ends here, as a line feed would end it (VXI-11's END, a
    // POSTed body's end): what it completes, and an over-long line is over.
    std::vector<TLine> End();

    // Forgets the unfinished line (the client sends no more).
    void Drop();

    // Bytes of the unfinished line held in memory: at most kMaxLine + 1 (the
    // last may be the CR of a CR LF).
    std::size_t Buffered() const { return fLine.size(); }

private:
    std::string fLine;
    bool fOverrun = false; // the line grew too long: drop it up to its LF
};
