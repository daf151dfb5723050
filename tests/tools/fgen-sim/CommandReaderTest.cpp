// The virtual generator's reader: every input is fed whole, byte by byte and
// split into two and three pieces at every place, and must give the same lines.
#include "tools/fgen-sim/CommandReader.h"

#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <vector>

namespace {

// Runs the command reader over a table of byte streams and compares the commands it yields with
// the expected ones, built by Ok and Bad. FeedPieces gives one way of cutting the input to a new
// reader, and Describe turns both lists into text, so a mismatch can be read line by line. The
// parameterized test tries the cuts on each table row. Two plain tests then cover a long flood
// into a single reader and the escaping that Describe relies on.
TSimCommand Ok(std::int32_t hertz, std::string raw) { return {true, hertz, std::move(raw), {}}; }
TSimCommand Bad(std::string raw, std::string problem) { return {false, 0, std::move(raw), std::move(problem)}; }

std::vector<TSimCommand> FeedPieces(const std::vector<std::string>& pieces) {
    TCommandReader reader;
    std::vector<TSimCommand> all;
    for (const std::string& piece : pieces) {
        for (TSimCommand& c : reader.Feed(piece)) all.push_back(std::move(c));
        // Not an ASSERT: a fatal assertion returns without a value, which does not compile in a
        // function that has a result.
        EXPECT_LE(reader.Buffered(), TCommandReader::kMaxLine);
    }
    return all;
}

// Hertz is left out for a malformed command, so a stray value there shows only in the
// field-by-field comparison. Ok(7, "7\r") becomes "7 [7\r]", with the carriage return escaped.
std::string Describe(const std::vector<TSimCommand>& commands) {
    std::string out;
    for (const TSimCommand& c : commands)
        out += (c.WellFormed ? std::to_string(c.Hertz) : c.Problem) + " [" + EscapeBytes(c.Raw) + "]\n";
    return out;
}

struct ReaderCase {
    // Also the source of the test's name, so it must stay unique once its punctuation and spaces
    // have become underscores.
    const char* Name;
    std::string Input;
    std::vector<TSimCommand> Expected;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// ReaderCase.
void PrintTo(const ReaderCase& c, std::ostream* os) { *os << c.Name; }

// Must stay above kCases, which copies it during initialization.
const std::string k32Ones(32, '1');

// With 32 digits the carriage return is byte 33 and the line is still judged by its digits; a 33rd
// digit makes it unterminated, and the rest up to the line's end is dropped. Inputs holding a zero
// byte need an explicit length.
const ReaderCase kCases[] = {
    {"shortest and longest", "1\r8000000\r", {Ok(1, "1\r"), Ok(8000000, "8000000\r")}},
    {"typical", "1000\r4000000\r", {Ok(1000, "1000\r"), Ok(4000000, "4000000\r")}},
    {"above the range", "8000001\r", {Bad("8000001\r", "outside 1..8000000")}},
    {"zero", "0\r", {Bad("0\r", "outside 1..8000000")}},
    {"leading zeros", "0100\r00\r", {Bad("0100\r", "leading zero"), Bad("00\r", "leading zero")}},
    {"eight digits", "10000000\r", {Bad("10000000\r", "more than 7 digits")}},
    {"non-digits", "12a4\r-5\r+5\r 5\r1.5\r",
     {Bad("12a4\r", "not a digit"), Bad("-5\r", "not a digit"), Bad("+5\r", "not a digit"),
      Bad(" 5\r", "not a digit"), Bad("1.5\r", "not a digit")}},
    {"binary bytes", std::string("\x00\xFF\x7F\r", 4), {Bad(std::string("\x00\xFF\x7F\r", 4), "not a digit")}},
    {"empty line", "\r\r7\r", {Bad("\r", "empty line"), Bad("\r", "empty line"), Ok(7, "7\r")}},
    {"line feed ends a line", "1000\n", {Bad("1000\n", "line feed")}},
    {"CR LF", "1000\r\n2000\r", {Ok(1000, "1000\r"), Bad("\n", "line feed"), Ok(2000, "2000\r")}},
    {"recovers after garbage", "x\r1000\r", {Bad("x\r", "not a digit"), Ok(1000, "1000\r")}},
    {"line of exactly the bound", k32Ones + "\r5\r", {Bad(k32Ones + "\r", "more than 7 digits"), Ok(5, "5\r")}},
    {"one byte past the bound", k32Ones + "1\r5\r",
     {Bad(k32Ones, "no carriage return within 32 bytes"), Ok(5, "5\r")}},
    {"over-long line ended by a line feed", std::string(40, 'x') + "\n6\r",
     {Bad(std::string(32, 'x'), "no carriage return within 32 bytes"), Ok(6, "6\r")}},
    {"unfinished line yields nothing", "1000", {}},
};

class ReaderTable : public ::testing::TestWithParam<ReaderCase> {};

TEST_P(ReaderTable, SameLinesHoweverTheBytesAreSplit) {
    const ReaderCase& c = GetParam();
    const std::string expected = Describe(c.Expected);
    const std::string& in = c.Input;

    ASSERT_EQ(Describe(FeedPieces({in})), expected);
    std::vector<std::string> bytes;
    for (char ch : in) bytes.emplace_back(1, ch);
    ASSERT_EQ(Describe(FeedPieces(bytes)), expected) << "byte by byte";
    // Equal or outermost cuts give empty pieces, so two-piece splits and empty feeds are covered
    // too: "0\r" has 6 pairs.
    for (std::size_t i = 0; i <= in.size(); ++i) {
        for (std::size_t j = i; j <= in.size(); ++j) {
            const auto got = FeedPieces({in.substr(0, i), in.substr(i, j - i), in.substr(j)});
            ASSERT_EQ(Describe(got), expected) << "split at " << i << " and " << j;
        }
    }
    EXPECT_EQ(FeedPieces({in}), c.Expected); // every field, not just the summary
}

INSTANTIATE_TEST_SUITE_P(Inputs, ReaderTable, ::testing::ValuesIn(kCases), [](const auto& info) {
    std::string name;
    // The cast matters because isalnum is undefined for negative char values.
    for (const char* p = info.param.Name; *p; ++p) name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
    return name;
});

TEST(CommandReader, FloodWithoutCarriageReturnIsReportedOnceAndStaysBounded) {
    TCommandReader reader;
    std::vector<TSimCommand> seen;
    const std::string chunk(4093, '9'); // an odd size, so the bound falls mid-chunk
    for (int i = 0; i < 256; ++i) {
        for (TSimCommand& c : reader.Feed(chunk)) seen.push_back(std::move(c));
        ASSERT_LE(reader.Buffered(), TCommandReader::kMaxLine);
    }
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_FALSE(seen[0].WellFormed);
    EXPECT_EQ(seen[0].Raw, std::string(TCommandReader::kMaxLine, '9'));

    // The flood's end is skipped; the next command is read as usual.
    const auto after = reader.Feed("99\r42\r");
    // "99\r" still belongs to the flood, so it yields no command of its own.
    ASSERT_EQ(after.size(), 1u);
    EXPECT_EQ(after[0], Ok(42, "42\r"));
    EXPECT_EQ(reader.Buffered(), 0u);
}

TEST(CommandReader, EscapesEverythingThatIsNotPlainPrintable) {
    EXPECT_EQ(EscapeBytes("1000\r"), "1000\\r");
    EXPECT_EQ(EscapeBytes("\n\t\\\""), "\\n\\t\\\\\\\"");
    EXPECT_EQ(EscapeBytes(std::string("\x00\x1F\x7F\x80\xFF", 5)), "\\x00\\x1F\\x7F\\x80\\xFF");
    // Space and tilde are the two ends of printable ASCII.
    EXPECT_EQ(EscapeBytes(" ~"), " ~");
}

} // namespace
