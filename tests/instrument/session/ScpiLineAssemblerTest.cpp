// A client's byte stream cut into lines, in the pieces the network delivers.
#include "instrument/session/ScpiLineAssembler.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace std::string_literals;
using TLine = TScpiLineAssembler::TLine;
constexpr std::size_t kMax = TScpiLineAssembler::kMaxLine;

} // namespace

void PrintTo(const TScpiLineAssembler::TLine& line, std::ostream* os) {
    if (line.Overrun) *os << "(overrun)";
    else *os << ::testing::PrintToString(line.Bytes);
}

namespace {

TLine Line(std::string bytes) { return {false, std::move(bytes)}; }
const TLine kOverrun{true, {}};

// The stream fed in pieces of `piece` bytes, all that came out.
std::vector<TLine> FeedInPieces(const std::string& stream, std::size_t piece) {
    TScpiLineAssembler assembler;
    std::vector<TLine> out;
    for (std::size_t at = 0; at < stream.size(); at += piece) {
        for (TLine& l : assembler.Feed(std::string_view(stream).substr(at, piece))) out.push_back(std::move(l));
        EXPECT_LE(assembler.Buffered(), kMax + 1);
    }
    return out;
}

TEST(ScpiLineAssembler, SameLinesWhereverTheStreamIsCut) {
    const std::string stream = "FREQ 1\r\nFREQ?\n\n\r\nA\rB\nN\0L\nunfinished"s;
    const std::vector<TLine> expected{Line("FREQ 1"), Line("FREQ?"), Line(""), Line(""), Line("A\rB"), Line("N\0L"s)};
    for (std::size_t piece : {1, 2, 3, 7, 64})
        EXPECT_EQ(FeedInPieces(stream, piece), expected) << "pieces of " << piece;
}

TEST(ScpiLineAssembler, BoundIsOnTheLineWithoutItsTerminator) {
    const std::string longest(kMax, 'x');
    for (std::size_t piece : {1, 1000, 10000}) {
        SCOPED_TRACE(piece);
        EXPECT_EQ(FeedInPieces(longest + "\n" + longest + "\r\n", piece), (std::vector<TLine>{Line(longest), Line(longest)}));
        // One byte more is an overrun, with or without CR; a lone CR is no terminator.
        EXPECT_EQ(FeedInPieces(longest + "y\n" + longest + "y\r\n" + longest + "\r\r\n", piece),
                  (std::vector<TLine>{kOverrun, kOverrun, kOverrun}));
        // A huge line is reported once, and the next line is whole again.
        EXPECT_EQ(FeedInPieces(std::string(100000, 'z') + "\nFREQ 2\n", piece), (std::vector<TLine>{kOverrun, Line("FREQ 2")}));
    }
}

TEST(ScpiLineAssembler, OverrunIsReportedBeforeItsLineFeedArrives) {
    TScpiLineAssembler assembler;
    EXPECT_EQ(assembler.Feed("FREQ 1\n" + std::string(kMax + 1, 'x')), std::vector<TLine>{Line("FREQ 1")});
    EXPECT_EQ(assembler.Feed("x"), std::vector<TLine>{kOverrun});
    EXPECT_EQ(assembler.Buffered(), 0u);
    EXPECT_EQ(assembler.Feed(std::string(kMax, 'x')), std::vector<TLine>{});
    EXPECT_EQ(assembler.Feed("\nok\n"), std::vector<TLine>{Line("ok")});
}

TEST(ScpiLineAssembler, DropForgetsTheUnfinishedLine) {
    TScpiLineAssembler assembler;
    EXPECT_EQ(assembler.Feed("FREQ 1"), std::vector<TLine>{});
    assembler.Drop();
    EXPECT_EQ(assembler.Feed("2\n"), std::vector<TLine>{Line("2")});
    EXPECT_EQ(assembler.Feed(std::string(kMax + 2, 'x')), std::vector<TLine>{kOverrun});
    assembler.Drop();
    EXPECT_EQ(assembler.Feed("3\n"), std::vector<TLine>{Line("3")});
}

} // namespace
