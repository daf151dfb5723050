// The SCPI instrument without a network or a line: each case feeds lines and
// checks what was sent to the generator, the answers, and the error queue.
#include "instrument/scpi/ScpiInstrument.h"
#include "tests/support/EscapedBytes.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// A line as a test's name: printable ASCII, other bytes as \xNN.
std::string Printable(const std::string& line) {
    const std::string out = EscapedBytes(line);
    // The query table has an empty line among its cases, and blank text would leave nothing to
    // recognise in a report.
    return out.empty() ? "(empty)" : out;
}

// A generator whose sends are recorded; a send of `failAt` hertz throws.
struct Bench {
    std::vector<std::int32_t> Sent;
    // The accepted range starts at 1 Hz, so the default of -1 matches no send and nothing fails
    // until a test sets this.
    std::int32_t FailAt = -1;
    std::string FailMessage = "serial write failed: write time-out";
    // The lambda keeps `this`, so a Bench must stay where it was built. It reads members declared
    // above Generator, which are therefore constructed before it and destroyed after it. The throw
    // comes before push_back, so a failed send leaves no entry in Sent.
    TScpiGenerator Generator{"9.8.7", [this](std::int32_t hertz) {
                                 if (hertz == FailAt) throw std::runtime_error(FailMessage);
                                 Sent.push_back(hertz);
                             }};
    // Must stay below Generator: members are initialised in the order of their declaration, and
    // the instrument is built from the generator.
    TScpiInstrument Instrument{Generator};

    // Every entry of the error queue, oldest first, emptying it.
    std::vector<std::string> DrainErrors() {
        // Each SYST:ERR? takes the oldest entry off the queue, so asking until the "No error"
        // answer both lists and empties it. The reads go through Execute like a client's, which
        // means a second call returns an empty list.
        std::vector<std::string> errors;
        for (;;) {
            std::string e = Instrument.Execute("SYST:ERR?");
            // Relies on the answer ending in its newline; with that removed, the entries compare
            // directly with the bare texts in the tables.
            e.pop_back(); // "\n"
            if (e == "0,\"No error\"") return errors;
            errors.push_back(e);
            // A bound on the loop: after 21 entries it gives up, so a queue that never ran empty
            // would fail the comparison instead of hanging the test.
            if (errors.size() > 20) return errors;
        }
    }
};

// Sent lists the sends in order and must hold at least one frequency, because the test calls
// back() on it. Lines that send nothing belong in one of the other tables.
struct WriteCase {
    std::string Line;
    std::vector<std::int32_t> Sent;
};

// GoogleTest finds this by argument type and uses it to show the parameter. Escaping keeps tabs
// and raw bytes readable in the output.
void PrintTo(const WriteCase& c, std::ostream* os) { *os << Printable(c.Line); }

class ScpiWrites : public ::testing::TestWithParam<WriteCase> {};

TEST_P(ScpiWrites, SendExactlyTheseFrequenciesWithoutError) {
    // Each case gets a new Bench, so neither a frequency nor a queued error carries over from the
    // case before.
    Bench bench;
    EXPECT_EQ(bench.Instrument.Execute(GetParam().Line), "") << "a line without a query has no answer";
    // Compares the whole list, so an extra, missing or reordered send fails as well as a wrong
    // value.
    EXPECT_EQ(bench.Sent, GetParam().Sent);
    EXPECT_EQ(bench.DrainErrors(), std::vector<std::string>{});
    // The frequency read back is the last one sent: "FREQ 1;FREQ 2" sends 1 and 2, and FREQ? then
    // answers "2" and a newline.
    EXPECT_EQ(bench.Instrument.Execute("FREQ?"), std::to_string(GetParam().Sent.back()) + "\n");
}

// All of these must come to the same send of 1500. They vary the letter case, the short and long
// forms, the optional SOURce with or without its suffix 1, the optional last node CW or FIXed, a
// leading colon, and blanks or tabs around the header and value.
INSTANTIATE_TEST_SUITE_P(
    HeaderForms, ScpiWrites,
    ::testing::Values(WriteCase{"FREQ 1500", {1500}}, WriteCase{"FREQUENCY 1500", {1500}},
                      WriteCase{"freq 1500", {1500}}, WriteCase{"FrEqUeNcY 1500", {1500}},
                      WriteCase{"SOUR:FREQ 1500", {1500}}, WriteCase{"source:frequency:cw 1500", {1500}},
                      WriteCase{":SOUR1:FREQ:FIX 1500", {1500}}, WriteCase{"FREQ:FIXED 1500", {1500}},
                      WriteCase{"FREQ:CW 1500", {1500}}, WriteCase{"SOURce:FREQuency:FIXed 1500", {1500}},
                      WriteCase{"  FREQ\t 1500 \t", {1500}}));

// The exponent shifts the decimal point before the value is judged: .5e1 is 5 and 150000e-2 is
// 1500. The last case is 1e-20 times 1e20, exactly 1, so a small mantissa must not be taken for
// zero before its exponent is applied. Both ends of the range, 1 and 8000000, are accepted.
INSTANTIATE_TEST_SUITE_P(
    Numbers, ScpiWrites,
    ::testing::Values(WriteCase{"FREQ 1.5E3", {1500}}, WriteCase{"FREQ +2.5e6", {2500000}},
                      WriteCase{"FREQ .5e1", {5}}, WriteCase{"FREQ 1.", {1}}, WriteCase{"FREQ 0001500", {1500}},
                      WriteCase{"FREQ 1500.000", {1500}}, WriteCase{"FREQ 15E+2", {1500}},
                      WriteCase{"FREQ 150000e-2", {1500}}, WriteCase{"FREQ 8E6", {8000000}},
                      WriteCase{"FREQ 1", {1}}, WriteCase{"FREQ 8000000", {8000000}},
                      WriteCase{"FREQ 0.00000000000000000001e20", {1}}));

// A unit multiplies the number after its own exponent: 1.5e-3MHz is 0.0015 times 1000000, which is
// 1500. M means mega in any letter case, so "2.5 mhz" is 2500000. The blank before the unit is
// optional.
INSTANTIATE_TEST_SUITE_P(
    Units, ScpiWrites,
    ::testing::Values(WriteCase{"FREQ 1500HZ", {1500}}, WriteCase{"FREQ 1500 hz", {1500}},
                      WriteCase{"FREQ 1.5KHZ", {1500}}, WriteCase{"FREQ 1.5 kHz", {1500}},
                      WriteCase{"FREQ 2.5MHZ", {2500000}}, WriteCase{"FREQ 2.5 mhz", {2500000}},
                      WriteCase{"FREQ 0.001 MHz", {1000}}, WriteCase{"FREQ 8 MHZ", {8000000}},
                      WriteCase{"FREQ 1e-3 khz", {1}}, WriteCase{"FREQ 1.5e-3MHz", {1500}}));

// Rounding to the nearest hertz, a half to the even neighbour, decided on the
// exact decimal value.
INSTANTIATE_TEST_SUITE_P(
    Rounding, ScpiWrites,
    ::testing::Values(WriteCase{"FREQ 1000.4", {1000}}, WriteCase{"FREQ 1000.6", {1001}},
                      WriteCase{"FREQ 1000.5", {1000}}, WriteCase{"FREQ 1001.5", {1002}},
                      WriteCase{"FREQ 1000.500000000000000000001", {1001}},
                      WriteCase{"FREQ 1.0005 kHz", {1000}}, WriteCase{"FREQ 1.0015 kHz", {1002}},
                      WriteCase{"FREQ 1.4", {1}}, WriteCase{"FREQ 1.000000000000000000001", {1}},
                      WriteCase{"FREQ 7999999.5", {8000000}}, WriteCase{"FREQ 7.9999994 MHZ", {7999999}}));

// DEF and *RST both send 1000, the frequency a new generator also reports. Empty commands between
// or after semicolons are skipped without an error. *WAI and *CLS send nothing, so the last case
// expects only the 7.
INSTANTIATE_TEST_SUITE_P(
    WordsAndLines, ScpiWrites,
    ::testing::Values(WriteCase{"FREQ MIN", {1}}, WriteCase{"FREQ minimum", {1}}, WriteCase{"FREQ MAX", {8000000}},
                      WriteCase{"FREQ Maximum", {8000000}}, WriteCase{"FREQ DEF", {1000}},
                      WriteCase{"FREQ default", {1000}}, WriteCase{"FREQ 1;FREQ 2", {1, 2}},
                      // After SOUR:FREQ:CW the path is FREQ, so FIX means FREQ:FIX; a
                      // leading colon starts from the root again.
                      WriteCase{"FREQ 1;:FREQ 2;SOUR:FREQ:CW 3;FIX 4;:SOUR:FREQ 5", {1, 2, 3, 4, 5}},
                      WriteCase{"FREQ 5;", {5}}, WriteCase{";;FREQ 5", {5}}, WriteCase{"*RST", {1000}},
                      WriteCase{"FREQ 5;*RST", {5, 1000}}, WriteCase{"*WAI;FREQ 7;*CLS", {7}}));

// Errors are full queue entries, oldest first, without the newline. Sent may be non-empty, because
// one line can hold good commands beside the bad one.
struct ErrorCase {
    std::string Line;
    std::vector<std::string> Errors;
    std::vector<std::int32_t> Sent; // what was sent before the error, or beside it
};

void PrintTo(const ErrorCase& c, std::ostream* os) { *os << Printable(c.Line); }

class ScpiFaults : public ::testing::TestWithParam<ErrorCase> {};

// The answer is expected to be empty in all these cases: errors go to the queue and are not
// returned as text, and a refused query such as "FREQ? 5" gives no answer either.
TEST_P(ScpiFaults, AreQueuedAndSendNothingWrong) {
    Bench bench;
    EXPECT_EQ(bench.Instrument.Execute(GetParam().Line), "");
    // Checked before the queue is drained, so it shows what the line itself sent.
    EXPECT_EQ(bench.Sent, GetParam().Sent);
    EXPECT_EQ(bench.DrainErrors(), GetParam().Errors);
}

const std::string kRange = "-222,\"Data out of range\"";

INSTANTIATE_TEST_SUITE_P(
    OutOfRange, ScpiFaults,
    ::testing::Values(ErrorCase{"FREQ 0", {kRange}, {}}, ErrorCase{"FREQ 8000001", {kRange}, {}},
                      ErrorCase{"FREQ 8000000.1", {kRange}, {}}, ErrorCase{"FREQ 8.0000000000001 MHZ", {kRange}, {}},
                      ErrorCase{"FREQ 0.9", {kRange}, {}}, ErrorCase{"FREQ 0.5", {kRange}, {}},
                      ErrorCase{"FREQ -5", {kRange}, {}}, ErrorCase{"FREQ -0", {kRange}, {}},
                      ErrorCase{"FREQ 9 MHZ", {kRange}, {}}, ErrorCase{"FREQ 1e32000", {kRange}, {}},
                      ErrorCase{"FREQ 1e-32000", {kRange}, {}}, ErrorCase{"FREQ 99999999999999999999", {kRange}, {}},
                      // An execution error does not stop the line.
                      ErrorCase{"FREQ 0;FREQ 6", {kRange}, {6}}));

// Neighbouring cases fix which error wins. After digits a letter starts a suffix, so "12a4" and
// "1e" are -131, but "1e+" has begun an exponent and is -121. ABCDEFGHIJKLM has 13 letters, too
// long both as a suffix (-134) and as a word (-144). A 1 with 255 zeros makes 256 digits, which is
// -124 and not a range error. MINI is neither the short nor the long form of MINimum, so it is
// refused.
INSTANTIATE_TEST_SUITE_P(
    MalformedValues, ScpiFaults,
    ::testing::Values(ErrorCase{"FREQ", {"-109,\"Missing parameter\""}, {}},
                      ErrorCase{"FREQ   ", {"-109,\"Missing parameter\""}, {}},
                      ErrorCase{"FREQ 1,2", {"-108,\"Parameter not allowed\""}, {}},
                      ErrorCase{"FREQ 12a4", {"-131,\"Invalid suffix\""}, {}},
                      ErrorCase{"FREQ 1500 GHZ", {"-131,\"Invalid suffix\""}, {}},
                      ErrorCase{"FREQ 1500 HZ HZ", {"-131,\"Invalid suffix\""}, {}},
                      ErrorCase{"FREQ 1e", {"-131,\"Invalid suffix\""}, {}},
                      ErrorCase{"FREQ 1500 ABCDEFGHIJKLM", {"-134,\"Suffix too long\""}, {}},
                      ErrorCase{"FREQ 1.5.3", {"-121,\"Invalid character in number\""}, {}},
                      ErrorCase{"FREQ 1 000", {"-121,\"Invalid character in number\""}, {}},
                      ErrorCase{"FREQ 1e+", {"-121,\"Invalid character in number\""}, {}},
                      ErrorCase{"FREQ 1_000", {"-121,\"Invalid character in number\""}, {}},
                      ErrorCase{"FREQ +", {"-120,\"Numeric data error\""}, {}},
                      ErrorCase{"FREQ .", {"-120,\"Numeric data error\""}, {}},
                      ErrorCase{"FREQ 1e32001", {"-123,\"Exponent too large\""}, {}},
                      ErrorCase{"FREQ 1" + std::string(255, '0'), {"-124,\"Too many digits\""}, {}},
                      ErrorCase{"FREQ FOO", {"-224,\"Illegal parameter value\""}, {}},
                      ErrorCase{"FREQ MINI", {"-224,\"Illegal parameter value\""}, {}},
                      ErrorCase{"FREQ ABCDEFGHIJKLM", {"-144,\"Character data too long\""}, {}},
                      ErrorCase{"FREQ MIN$", {"-141,\"Invalid character data\""}, {}},
                      ErrorCase{"FREQ \"1000\"", {"-158,\"String data not allowed\""}, {}},
                      ErrorCase{"FREQ 'abc", {"-151,\"Invalid string data\""}, {}},
                      ErrorCase{"FREQ #H3E8", {"-104,\"Data type error\""}, {}},
                      ErrorCase{"FREQ @", {"-102,\"Syntax error\""}, {}},
                      ErrorCase{"FREQ? 5", {"-128,\"Numeric data not allowed\""}, {}},
                      ErrorCase{"FREQ? FOO", {"-224,\"Illegal parameter value\""}, {}},
                      ErrorCase{"FREQ? MIN,MAX", {"-108,\"Parameter not allowed\""}, {}}));

const std::string kUndefined = "-113,\"Undefined header\"";

// A header must match a whole short or long form, so FREQU and FRE are both unknown. The command
// and the query are separate entries: SYST:ERR without its question mark and *RST with one are
// undefined. SOUR2 gets -114 since SOURce may carry a suffix, whereas FREQ2 is undefined.
// FREQUENCYFREQ has 13 letters and is refused for its length.
INSTANTIATE_TEST_SUITE_P(
    Headers, ScpiFaults,
    ::testing::Values(ErrorCase{"FREQX 1000", {kUndefined}, {}}, ErrorCase{"FREQU 1000", {kUndefined}, {}},
                      ErrorCase{"FRE 1000", {kUndefined}, {}}, ErrorCase{"FREQ2 5", {kUndefined}, {}},
                      ErrorCase{"SOUR 5", {kUndefined}, {}}, ErrorCase{"SYST:ERR", {kUndefined}, {}},
                      ErrorCase{"*IDN", {kUndefined}, {}}, ErrorCase{"*RST?", {kUndefined}, {}},
                      ErrorCase{"*FOO", {kUndefined}, {}}, ErrorCase{"FREQ:CW:FIX 5", {kUndefined}, {}},
                      ErrorCase{"SOUR2:FREQ 5", {"-114,\"Header suffix out of range\""}, {}},
                      ErrorCase{"FREQUENCYFREQ 5", {"-112,\"Program mnemonic too long\""}, {}},
                      ErrorCase{"FREQ:", {"-102,\"Syntax error\""}, {}},
                      ErrorCase{"FREQ::CW 1", {"-102,\"Syntax error\""}, {}},
                      ErrorCase{"1FREQ", {"-102,\"Syntax error\""}, {}},
                      ErrorCase{"FREQ?X", {"-111,\"Header separator error\""}, {}},
                      ErrorCase{"FREQ$ 5", {"-111,\"Header separator error\""}, {}},
                      ErrorCase{"*IDN? 1", {"-108,\"Parameter not allowed\""}, {}},
                      ErrorCase{"SYST:ERR? 1", {"-108,\"Parameter not allowed\""}, {}},
                      // A command error ends the line: FREQ 6 is never run.
                      ErrorCase{"FREQ 5;BOGUS;FREQ 6", {kUndefined}, {5}}));

// Used by the table below, where Sent stays empty even if a good FREQ 5 comes before the bad byte.
// Its NUL case passes the length 7 explicitly, because a string built from the bare literal would
// stop at the NUL and lose it.
const std::string kInvalidCharacter = "-101,\"Invalid character\"";

// Bytes that are not text refuse the whole line before any of it runs.
INSTANTIATE_TEST_SUITE_P(
    NotText, ScpiFaults,
    ::testing::Values(ErrorCase{std::string("FREQ 5\0", 7), {kInvalidCharacter}, {}},
                      ErrorCase{"FREQ 5;FREQ 6\x01", {kInvalidCharacter}, {}},
                      ErrorCase{"FREQ 5;FREQ \xC3\xA9", {kInvalidCharacter}, {}},
                      ErrorCase{"FREQ 5\rFREQ 6", {kInvalidCharacter}, {}},
                      ErrorCase{"FREQ 5\x7F", {kInvalidCharacter}, {}},
                      ErrorCase{"\xFF\xFE", {kInvalidCharacter}, {}},
                      // Inside a quoted string UTF-8 is text; the string is still no frequency.
                      ErrorCase{"FREQ 5;FREQ \"\xC3\xA9\"", {"-158,\"String data not allowed\""}, {5}}));

// Answer holds the complete text with its closing newline, and is empty when nothing in the line
// answered.
struct QueryCase {
    std::string Line;
    std::string Answer;
};

void PrintTo(const QueryCase& c, std::ostream* os) { *os << Printable(c.Line); }

class ScpiQueries : public ::testing::TestWithParam<QueryCase> {};

// Compares the answer only; errors the line leaves in the queue, as BOGUS? does, are not looked at
// here.
TEST_P(ScpiQueries, AnswerOnOneLine) {
    Bench bench;
    EXPECT_EQ(bench.Instrument.Execute(GetParam().Line), GetParam().Answer);
}

// Answers within a line are joined by semicolons and closed by a single newline. A query sees what
// ran before it: "FREQ 1;FREQ?;FREQ 2 kHz;FREQ?" gives 1 and then 2000. *ESR? clears what it
// reads, so after the execution error of FREQ 0 it gives 16 and then 0.
INSTANTIATE_TEST_SUITE_P(
    Cases, ScpiQueries,
    ::testing::Values(
        QueryCase{"FREQ?", "1000\n"}, QueryCase{"SOUR:FREQ:CW?", "1000\n"}, QueryCase{"FREQ? MIN", "1\n"},
        QueryCase{"FREQ? MAXIMUM", "8000000\n"}, QueryCase{"freq:fix? def", "1000\n"},
        QueryCase{"*IDN?", "fgen-panel,fgen-scpi,0,9.8.7\n"}, QueryCase{"*idn?", "fgen-panel,fgen-scpi,0,9.8.7\n"},
        QueryCase{"*OPC?", "1\n"}, QueryCase{"SYST:VERS?", "1999.0\n"},
        QueryCase{"SYST:ERR?", "0,\"No error\"\n"}, QueryCase{"system:error:next?", "0,\"No error\"\n"},
        QueryCase{"FREQ 1500;FREQ?", "1500\n"}, QueryCase{"*IDN?;FREQ?;*OPC?", "fgen-panel,fgen-scpi,0,9.8.7;1000;1\n"},
        QueryCase{"FREQ 1;FREQ?;FREQ 2 kHz;FREQ?", "1;2000\n"},
        QueryCase{"FREQ 0;SYST:ERR?;SYST:ERR?", "-222,\"Data out of range\";0,\"No error\"\n"},
        // After SYST:ERR? the path is SYST; FREQ? is not there and is found from the root.
        QueryCase{"SYST:ERR?;FREQ?", "0,\"No error\";1000\n"},
        // Answers given before a command error are kept; nothing after it runs.
        QueryCase{"FREQ?;BOGUS?;*IDN?", "1000\n"},
        QueryCase{"FREQ 0;*ESR?;*ESR?", "16;0\n"}, QueryCase{"*OPC;*ESR?", "1\n"}, QueryCase{"", ""},
        QueryCase{"FREQ 5", ""}));

TEST(ScpiInstrument, QueryBeforeAnyWriteSendsNothing) {
    Bench bench;
    EXPECT_EQ(bench.Instrument.Execute("FREQ?;FREQ? MAX;*IDN?;SYST:ERR?"),
              "1000;8000000;fgen-panel,fgen-scpi,0,9.8.7;0,\"No error\"\n");
    // The 1000 answered above is the generator's starting value, reported without having been
    // sent.
    EXPECT_TRUE(bench.Sent.empty());
}

TEST(ScpiInstrument, FullQueueKeepsTheOldestAndEndsInOverflow) {
    Bench bench;
    // Twelve values from 9000000 to 9000011, all above the maximum, queue twelve range errors;
    // BOGUS makes thirteen. That total must stay above kCapacity for an overflow to occur, so a
    // larger queue needs a longer loop.
    for (int i = 0; i < 12; ++i) bench.Instrument.Execute("FREQ " + std::to_string(9000000 + i));
    bench.Instrument.Execute("BOGUS");
    // On overflow the newest place is given to -350, so one entry fewer than the capacity survives
    // from the range errors. BOGUS itself is lost, which is why kUndefined is not expected.
    std::vector<std::string> expected(TScpiErrorQueue::kCapacity - 1, kRange);
    expected.push_back("-350,\"Queue overflow\"");
    EXPECT_EQ(bench.DrainErrors(), expected);
    // Once read, the queue takes errors again.
    bench.Instrument.Execute("BOGUS");
    EXPECT_EQ(bench.DrainErrors(), std::vector<std::string>{kUndefined});
}

TEST(ScpiInstrument, ClsEmptiesTheQueueAndTheEventStatus) {
    Bench bench;
    bench.Instrument.Execute("FREQ 0");
    bench.Instrument.Execute("BOGUS");
    // Without *CLS the register would read 48: 16 for the execution error of FREQ 0 plus 32 for
    // the command error of BOGUS.
    EXPECT_EQ(bench.Instrument.Execute("*CLS;SYST:ERR?;*ESR?"), "0,\"No error\";0\n");
}

TEST(ScpiInstrument, LineFailureIsReportedWithTheMessageAndServingGoesOn) {
    Bench bench;
    bench.FailAt = 666;
    // The failed send of 666 leaves the frequency at 1500. A hardware error is an execution error,
    // so the line goes on to its query.
    EXPECT_EQ(bench.Instrument.Execute("FREQ 1500;FREQ 666;FREQ?"), "1500\n");
    EXPECT_EQ(bench.DrainErrors(),
              std::vector<std::string>{"-240,\"Hardware error;serial write failed: write time-out\""});
    bench.FailMessage = "a \"quoted\" word";
    EXPECT_EQ(bench.Instrument.Execute("FREQ 666;FREQ 7;FREQ?"), "7\n");
    // A double quote inside a quoted SCPI string is written twice; otherwise the entry would seem
    // to end in the middle of the message.
    EXPECT_EQ(bench.DrainErrors(), std::vector<std::string>{"-240,\"Hardware error;a \"\"quoted\"\" word\""});
    // Covers both lines above: 666 was tried twice and recorded neither time.
    EXPECT_EQ(bench.Sent, (std::vector<std::int32_t>{1500, 7}));
    // *RST reports a failure the same way.
    bench.FailAt = 1000;
    // *RST tries to send 1000, which now fails, so the earlier 7 is still the frequency read back.
    EXPECT_EQ(bench.Instrument.Execute("*RST;FREQ?"), "7\n");
    EXPECT_EQ(bench.DrainErrors().size(), 1u);
}

// A failure whose exception says nothing is still a failure: the frequency
// read back stays the one sent before.
TEST(ScpiInstrument, LineFailureWithoutAMessageIsStillAFailure) {
    Bench bench;
    bench.FailAt = 666;
    // In the stepwise interface an empty text given to SendDone means success. An exception with
    // an empty message therefore needs a text of its own, or the failed send would count as done
    // and 666 would be read back.
    bench.FailMessage = "";
    // FREQ? and APPL? must agree on 1500, as both report the last frequency that was sent
    // successfully.
    EXPECT_EQ(bench.Instrument.Execute("FREQ 1500;FREQ 666;FREQ?;APPL?"), "1500;\"SQU 1500\"\n");
    EXPECT_EQ(bench.DrainErrors(), std::vector<std::string>{"-240,\"Hardware error;the line failed\""});
}

// A sweep that keeps running (the bridge times it; Execute cannot wait for
// it): the line stops at *OPC?, and nothing that was not asked for is sent.
TEST(ScpiInstrument, ExecuteStopsAtAWaitForARunningSweepAndSendsNothing) {
    struct RunningSweep : TScpiSequencer {
        bool Running = true;
        int Asked = 0;
        void Start(std::vector<TScpiPoint>, bool, bool, std::function<void(const std::string&)>) override {}
        void SetContinuous(bool) override {}
        void Abort() override {}
        bool Trigger() override { return false; }
        // Counts the questions and says no at the hundredth, so an Execute that polled in a loop
        // would come out of it, run FREQ 5 and fail the test instead of hanging. The method is
        // const, hence the cast; the object itself is not const, so changing Asked is well
        // defined.
        bool Busy() const override { return Running && ++const_cast<RunningSweep*>(this)->Asked < 100; }
        bool Sweeping() const override { return Running; }
        std::uint64_t Starts() const override { return 1; }
    } sweep;
    Bench bench;
    // The generator is given a pointer, so the sweep must outlive its use. It is declared before
    // the bench and is destroyed after it.
    bench.Generator.SetSequencer(&sweep);
    // What was answered before the wait is returned. *OPC? has no answer yet, and FREQ 5 stays
    // pending behind it.
    EXPECT_EQ(bench.Instrument.Execute("FREQ?;*OPC?;FREQ 5"), "1000\n");
    EXPECT_EQ(bench.Sent, std::vector<std::int32_t>{});
    // Once the sweep has ended, Run goes on with the line.
    sweep.Running = false;
    // Run hands the send to its caller as a step instead of performing it, as Execute would. A
    // step of kind Send with 5 shows that the rest of the line was kept.
    const TScpiInstrument::TStep step = bench.Instrument.Run();
    EXPECT_EQ(step.Kind, TScpiInstrument::TStep::EKind::Send);
    EXPECT_EQ(step.Hertz, 5);
}

TEST(ScpiInstrument, ClientsShareTheGeneratorButNotTheirErrors) {
    Bench bench;
    // A second instrument on the same generator, as a second client would have.
    TScpiInstrument other(bench.Generator);
    bench.Instrument.Execute("FREQ 5000;FREQ 0");
    // The 5000 set through the first instrument is visible here, but the range error from the same
    // line is not.
    EXPECT_EQ(other.Execute("FREQ?;SYST:ERR?"), "5000;0,\"No error\"\n");
    EXPECT_EQ(bench.DrainErrors(), std::vector<std::string>{kRange});
}

TEST(ScpiInstrument, ErrorsFoundOutsideTheLineAreQueuedToo) {
    Bench bench;
    bench.Instrument.ReportError(ScpiErrors::kInputBufferOverrun);
    // -363 sets the device error bit, worth 8, in the event status. Reading that register leaves
    // the error queue alone, so the entry is still there for SYST:ERR?.
    EXPECT_EQ(bench.Instrument.Execute("*ESR?;SYST:ERR?"), "8;-363,\"Input buffer overrun\"\n");
}

} // namespace
