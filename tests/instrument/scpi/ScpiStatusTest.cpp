// The instrument's status model, the mandatory common commands, what generic
// generator scripts send first, ASCII answers, and a line run step by step as
// the bridge runs it (a send that the caller finishes later).
#include "instrument/scpi/ScpiInstrument.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace {

struct Bench {
    std::vector<std::int32_t> Sent;
    // Left empty by default, which means that sends succeed; unlike a single failing frequency, it
    // applies to every send.
    std::string Failure; // when set, every send throws it
    TScpiGenerator Generator{"1.2.3", [this](std::int32_t hertz) {
                                 // Tested before the push, so a failed send is not recorded.
                                 if (!Failure.empty()) throw std::runtime_error(Failure);
                                 Sent.push_back(hertz);
                             }};
    TScpiInstrument Instrument{Generator};
    std::string Ask(const std::string& line) { return Instrument.Execute(line); }
};

// Errors have no field here: a case that cares about them asks SYST:ERR? or *ESR? in its own line.
struct Case {
    std::string Line;
    std::string Answer;
    std::vector<std::int32_t> Sent;
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.Line; }

class ScpiStatusLines : public ::testing::TestWithParam<Case> {};

TEST_P(ScpiStatusLines, AnswerAndSendExactly) {
    Bench b;
    EXPECT_EQ(b.Ask(GetParam().Line), GetParam().Answer);
    EXPECT_EQ(b.Sent, GetParam().Sent);
}

// The sums are bit values. 254.6 rounds to 255, and *SRE 255 reads back as 191 because bit 6,
// worth 64, is dropped. After FREQ 0 the status byte has 4 for the error queue; with *ESE 16 the
// event summary adds 32, giving 36. With *SRE 4 the service request bit adds 64, giving 68, and an
// enabled summary from *OPC gives 32 + 64 = 96.
INSTANTIATE_TEST_SUITE_P(
    CommonCommands, ScpiStatusLines,
    ::testing::Values(
        Case{"*ESE 36;*ESE?", "36\n", {}}, Case{"*ESE 254.6;*ESE?", "255\n", {}},
        Case{"*ESE 256;*ESE?;SYST:ERR?", "0;-222,\"Data out of range\"\n", {}},
        Case{"*SRE 48;*SRE?", "48\n", {}}, Case{"*SRE 255;*SRE?", "191\n", {}}, // bit 6 cannot be enabled
        Case{"*STB?", "0\n", {}}, Case{"*TST?", "0\n", {}},
        // Error queue bit, then event status summary once enabled.
        Case{"FREQ 0;*STB?", "4\n", {}}, Case{"*ESE 16;FREQ 0;*STB?", "36\n", {}},
        // Message available: an answer is waiting before *STB?'s own.
        Case{"*IDN?;*STB?", "fgen-panel,fgen-scpi,0,1.2.3;16\n", {}},
        // Service request summary follows the enabled bits.
        Case{"*SRE 4;FREQ 0;*STB?", "68\n", {}}, Case{"*SRE 32;*ESE 1;*OPC;*STB?", "96\n", {}},
        Case{"*ESE", "", {}}, Case{"*STB", "", {}}, Case{"*TST? 1", "", {}}));

// The two enable registers are separate, and STAT:PRES sets both to 0. A value out of range,
// 40000, is refused.
INSTANTIATE_TEST_SUITE_P(
    StatusSubsystem, ScpiStatusLines,
    ::testing::Values(Case{"STAT:OPER?;STAT:OPER:COND?;STAT:OPER:ENAB?", "0;0;0\n", {}},
                      Case{"STATus:OPERation:EVENt?;:STAT:QUES:EVEN?;COND?", "0;0;0\n", {}},
                      Case{"STAT:OPER:ENAB 8;ENAB?;:STAT:QUES:ENAB 512;ENAB?", "8;512\n", {}},
                      Case{"STAT:OPER:ENAB 40000;SYST:ERR?", "-222,\"Data out of range\"\n", {}},
                      Case{"STAT:OPER:ENAB 8;STAT:QUES:ENAB 1;STAT:PRES;STAT:OPER:ENAB?;:STAT:QUES:ENAB?", "0;0\n",
                           {}}));

// Settings that match the fixed output are accepted, so common scripts run without errors, and
// others raise -221. In APPL the extra parameters are checked before anything is sent: with an
// amplitude of 1.5 the frequency stays at 1000.
INSTANTIATE_TEST_SUITE_P(
    GenericScripts, ScpiStatusLines,
    ::testing::Values(
        Case{"FUNC SQU;FUNC?;SYST:ERR?", "SQU;0,\"No error\"\n", {}},
        Case{"SOUR:FUNC:SHAP SQUARE;OUTP ON;OUTP?;OUTP:STAT 1;SYST:ERR?", "1;0,\"No error\"\n", {}},
        Case{"FUNC SIN;SYST:ERR?", "-221,\"Settings conflict;the generator makes square waves only\"\n", {}},
        Case{"OUTP OFF;SYST:ERR?", "-221,\"Settings conflict;the output cannot be switched off\"\n", {}},
        Case{"OUTP 0;*ESR?", "16\n", {}}, Case{"OUTP MAYBE;SYST:ERR?", "-224,\"Illegal parameter value\"\n", {}},
        Case{"APPL:SQU 2 KHZ;FREQ?;APPL?", "2000;\"SQU 2000\"\n", {2000}},
        Case{"APPL:SQU 2 KHZ,DEF,DEF;FREQ?", "2000\n", {2000}},
        Case{"APPLy:SQUare MAX;FREQ?", "8000000\n", {8000000}},
        Case{"APPL:SQU 2000,1.5;FREQ?;SYST:ERR?",
             "1000;-221,\"Settings conflict;amplitude and offset are fixed; give DEF\"\n", {}},
        Case{"APPL:SQU 2000,DEF,0.5;FREQ?", "1000\n", {}},
        Case{"APPL:SIN 2000;FREQ?;*ESR?", "1000;16\n", {}}, Case{"APPL:SQU 9 MHZ;*ESR?", "16\n", {}}));

TEST(ScpiStatus, ClsClearsEventRegistersButNotEnables) {
    Bench b;
    // 100 is 64 + 32 + 4: FREQ 0 queues an error (4) and sets event bit 16, which is within the
    // mask 60 (4 + 8 + 16 + 32), so the summary 32 is set, and *SRE 32 turns that into a service
    // request.
    EXPECT_EQ(b.Ask("*ESE 60;*SRE 32;FREQ 0;*STB?"), "100\n");
    EXPECT_EQ(b.Ask("*CLS;*STB?;*ESR?;*ESE?;*SRE?"), "0;0;60;32\n");
}

TEST(ScpiStatus, EsrIsReadOnceAndCommandErrorsEndTheLine) {
    Bench b;
    EXPECT_EQ(b.Ask("BOGUS;FREQ 5"), "");
    EXPECT_EQ(b.Ask("*ESR?;*ESR?"), "32;0\n");
    EXPECT_TRUE(b.Sent.empty());
}

TEST(ScpiStatus, AnswersAreAsciiWhateverTheFailureSays) {
    Bench b;
    b.Failure = "Ошибка записи в порт\t\x01 (x)";
    // One question mark stands for each character and not for each byte: the first word has six
    // letters in twelve UTF-8 bytes. The last group is also six, four letters plus the tab and the
    // \x01.
    EXPECT_EQ(b.Ask("FREQ 5;SYST:ERR?"), "-240,\"Hardware error;?????? ?????? ? ?????? (x)\"\n");
    for (const char* line : {"*IDN?", "FREQ?", "SYST:ERR?", "APPL?", "*STB?"})
        for (char c : b.Ask(line)) EXPECT_LT(static_cast<unsigned char>(c), 0x80u) << line;
}

TEST(ScpiStatus, StepsStopAtEverySendAndGoOnWhenTheCallerSaysItEnded) {
    Bench b;
    TScpiInstrument& in = b.Instrument;
    // Begin only takes the line in; each Run then goes on to the next send or to the end, and
    // SendDone must report a send before the following Run.
    in.Begin("FREQ?;FREQ 1500;FREQ?;FREQ 2500;*OPC?;FREQ?;SYST:ERR?");
    TScpiInstrument::TStep step = in.Run();
    ASSERT_EQ(step.Kind, TScpiInstrument::TStep::EKind::Send);
    EXPECT_EQ(step.Hertz, 1500);
    // Until the send ends, the frequency read back is the one before.
    EXPECT_EQ(b.Generator.Frequency(), 1000);
    // An empty text reports success, and only now does the frequency become 1500.
    in.SendDone({});
    step = in.Run();
    ASSERT_EQ(step.Kind, TScpiInstrument::TStep::EKind::Send);
    EXPECT_EQ(step.Hertz, 2500);
    // A text reports failure: the frequency stays 1500, the error is queued and the line goes on.
    in.SendDone("serial write failed: write time-out");
    EXPECT_EQ(in.Run().Kind, TScpiInstrument::TStep::EKind::Done);
    // The answers collected over all three runs come out together: 1000 before the first send,
    // 1500 after it, 1 from *OPC?, 1500 again after the failed send, then the queued error.
    EXPECT_EQ(in.TakeAnswer(), "1000;1500;1;1500;-240,\"Hardware error;serial write failed: write time-out\"\n");
    EXPECT_TRUE(b.Sent.empty()) << "the instrument itself sent nothing: the caller did";
}

} // namespace
