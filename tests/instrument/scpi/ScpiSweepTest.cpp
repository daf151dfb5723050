// Sweeps and lists as the instrument sets them up: the planned steps, the
// coupled settings, what is refused, and how *OPC?, *WAI, *TRG and the
// operation status follow a sequencer. The sequencer here only records what
// it is asked to run; timing the steps is the bridge's, tested there.
#include "instrument/scpi/ScpiInstrument.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// A run begins in Start, or in Trigger when Start was told to wait for one, and nothing here ends
// it by itself: a test clears Running by hand to play the sweep's end, or calls Abort.
struct RecordingSequencer : TScpiSequencer {
    std::vector<TScpiPoint> Points;
    bool Continuous = false, WaitsForTrigger = false, Armed = false, Running = false;
    int Runs = 0, Aborts = 0;
    // Counts runs that began, where Runs counts calls of Start: a run armed for a trigger adds to
    // Runs at once but to this only in Trigger. Abort leaves both as they are.
    std::uint64_t StartCount = 0;
    std::function<void(const std::string&)> OnFailure;

    void Start(std::vector<TScpiPoint> points, bool continuous, bool waitForTrigger,
               std::function<void(const std::string&)> onFailure) override {
        Points = std::move(points);
        Continuous = continuous;
        WaitsForTrigger = waitForTrigger;
        OnFailure = std::move(onFailure);
        ++Runs;
        if (waitForTrigger) {
            Armed = true;
        } else {
            Running = true;
            ++StartCount;
        }
    }
    void SetContinuous(bool continuous) override { Continuous = continuous; }
    void Abort() override {
        ++Aborts;
        Armed = Running = false;
    }
    bool Trigger() override {
        if (!Armed) return false;
        Armed = false;
        Running = true;
        ++StartCount;
        return true;
    }
    // An armed run is busy but not yet sweeping. The trigger test relies on the difference: while
    // armed, a second INIT is refused although the operation condition still reads 0.
    bool Busy() const override { return Armed || Running; }
    bool Sweeping() const override { return Running; }
    std::uint64_t Starts() const override { return StartCount; }
};

// The generator's send captures this, so a Bench must stay where it was built. Generator comes
// before Instrument because Instrument is constructed from it.
struct Bench {
    std::vector<std::int32_t> Sent;
    TScpiGenerator Generator{"1", [this](std::int32_t hertz) { Sent.push_back(hertz); }};
    RecordingSequencer Sequencer;
    TScpiInstrument Instrument{Generator};
    Bench() { Generator.SetSequencer(&Sequencer); }
    std::string Ask(const std::string& line) { return Instrument.Execute(line); }
    std::vector<std::int32_t> Steps() const {
        std::vector<std::int32_t> out;
        for (const TScpiPoint& p : Sequencer.Points) out.push_back(p.Hertz);
        return out;
    }
};

struct PlanCase {
    std::string Setup;
    std::vector<std::int32_t> Steps;
    double Dwell;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in PlanCase's namespace; a
// failing case is then named by its setup line.
void PrintTo(const PlanCase& c, std::ostream* os) { *os << c.Setup; }

class ScpiSweepPlans : public ::testing::TestWithParam<PlanCase> {};

// SYST:ERR? runs in the same line as the setup and INIT, so the one expected answer also proves
// that no part of the setup was refused.
TEST_P(ScpiSweepPlans, InitiateRunsTheseStepsRoundedToWholeHertz) {
    Bench b;
    EXPECT_EQ(b.Ask(GetParam().Setup + ";:INIT;:SYST:ERR?"), "0,\"No error\"\n");
    EXPECT_EQ(b.Steps(), GetParam().Steps);
    for (const TScpiPoint& p : b.Sequencer.Points) EXPECT_DOUBLE_EQ(p.Dwell, GetParam().Dwell);
    EXPECT_TRUE(b.Sent.empty()) << "the steps are the sequencer's to send";
}

// Worked cases: TIME 1 over 2 points leaves a dwell of 0.5 s each. CENT 1000 with the earlier span
// of 10000 would start at -4000, so the span drops to 1998 and the steps run from 1 to 1999. A
// list with a single dwell uses it for all three frequencies.
INSTANTIATE_TEST_SUITE_P(
    Cases, ScpiSweepPlans,
    ::testing::Values(
        PlanCase{"FREQ:MODE SWE;STAR 1000;STOP 5000;:SWE:POIN 5;DWEL 0.05", {1000, 2000, 3000, 4000, 5000}, 0.05},
        PlanCase{"FREQ:MODE SWE;STAR 5 kHz;STOP 1 kHz;:SWE:POIN 3;DWEL 20 ms", {5000, 3000, 1000}, 0.02},
        // Linear steps of 2.5 Hz: each rounded to the nearest hertz, a half to the even one.
        PlanCase{"FREQ:MODE SWE;STAR 1;STOP 11;:SWE:POIN 5;DWEL 0.01", {1, 4, 6, 8, 11}, 0.01},
        PlanCase{"FREQ:MODE SWE;STAR 10;STOP 10000;:SWE:POIN 4;SPAC LOG;DWEL 0.01", {10, 100, 1000, 10000}, 0.01},
        PlanCase{"FREQ:MODE SWE;STAR 1;STOP 8 MHZ;:SWE:POIN 2;TIME 1", {1, 8000000}, 0.5},
        PlanCase{"FREQ:CENT 2000;SPAN 1000;MODE SWE;:SWE:POIN 3;DWEL 0.01", {1500, 2000, 2500}, 0.01},
        // The span shrinks to keep start and stop within the range.
        PlanCase{"FREQ:STAR 100;STOP 10100;CENT 1000;MODE SWE;:SWE:POIN 3;DWEL 0.01", {1, 1000, 1999}, 0.01},
        PlanCase{"LIST:FREQ 10,2 kHz,30;DWEL 0.02;:FREQ:MODE LIST", {10, 2000, 30}, 0.02}));

TEST(ScpiSweep, ListDwellsOnePerFrequencyAndListsOfOtherLengthsAreRefused) {
    Bench b;
    b.Ask("LIST:FREQ 10,20,30;DWEL 0.01,0.02,0.03;:FREQ:MODE LIST;:INIT");
    ASSERT_EQ(b.Sequencer.Points.size(), 3u);
    EXPECT_DOUBLE_EQ(b.Sequencer.Points[2].Dwell, 0.03);
    // Ends the first run, so that the next INIT is judged by its lists and not by a run still in
    // progress.
    b.Sequencer.Abort();
    // The shorter dwell list is itself accepted, as the counts 3 and 2 show; the mismatch is
    // refused only at INIT, and Runs stays at 1.
    EXPECT_EQ(b.Ask("LIST:DWEL 0.01,0.02;:INIT;:SYST:ERR?;:LIST:FREQ:POIN?;:LIST:DWEL:POIN?"),
              "-226,\"Lists not same length\";3;2\n");
    EXPECT_EQ(b.Sequencer.Runs, 1);
}

TEST(ScpiSweep, DwellShorterThanOneCommandOnTheLineIsRefused) {
    Bench b;
    // Eight bytes of ten bits at 9600 baud: 8.33 ms.
    EXPECT_EQ(b.Ask("SWE:DWEL 0.0083;:SYST:ERR?;:SWE:DWEL?"),
              "-222,\"Data out of range;dwell below one command's time on the line, or above 3600 s\";0.01\n");
    // MIN takes the limit itself, 80 bits / 9600 baud, which the last query of this test reads
    // back as 0.00833333333.
    EXPECT_EQ(b.Ask("SWE:DWEL 8.4 ms;DWEL?;:SWE:DWEL MIN;:SYST:ERR?"), "0.0084;0,\"No error\"\n");
    // A sweep time is checked through the dwell it gives: 0.05 s over 10 points is 5 ms, below the
    // 8.33 ms limit.
    EXPECT_EQ(b.Ask("SWE:POIN 10;TIME 0.05;:SYST:ERR?"), "-222,\"Data out of range;dwell below one command's time on the line, or above 3600 s\"\n");
    // One frequency out of range refuses the whole list, so the valid 10 before it is not kept
    // either.
    EXPECT_EQ(b.Ask("LIST:FREQ 10,9 MHZ;:SYST:ERR?;:LIST:FREQ?"), "-222,\"Data out of range\";0\n");
    // A line without a query answers nothing, even when it fails; the error waits in the queue for
    // the next line to read.
    EXPECT_EQ(b.Ask("SWE:DWEL 5 HZ"), "");
    EXPECT_EQ(b.Ask("SYST:ERR?;:SWE:DWEL?"), "-131,\"Invalid suffix\";0.00833333333\n");
}

TEST(ScpiSweep, SettingsReadBackAndAreCoupled) {
    Bench b;
    EXPECT_EQ(b.Ask("FREQ:MODE?;STAR?;STOP?;CENT?;SPAN?;:SWE:POIN?;DWEL?;TIME?;SPAC?;:INIT:CONT?;:TRIG:SOUR?"),
              "CW;100;10000;5050;9900;101;0.01;1.01;LIN;0;IMM\n");
    // Moving the centre keeps the span of 1000, giving 4500 to 5500; changing the span then keeps
    // the centre, giving 4800 to 5200.
    EXPECT_EQ(b.Ask("FREQ:STAR 1000;STOP 2000;CENT 5000;STAR?;STOP?;SPAN 400;STAR?;STOP?"), "4500;5500;4800;5200\n");
    // Setting the points keeps the dwell, so the time becomes 20 * 0.1 = 2; setting the time keeps
    // the points, so the dwell becomes 4 / 20 = 0.2.
    EXPECT_EQ(b.Ask("SWE:DWEL 0.1;POIN 20;TIME?;TIME 4;DWEL?"), "2;0.2\n");
    EXPECT_EQ(b.Ask("FREQ:MODE LIST;MODE?;MODE FIX;MODE?;MODE SWEEP;MODE?"), "LIST;CW;SWE\n");
    EXPECT_EQ(b.Ask("*RST;FREQ:MODE?;:SWE:POIN?"), "CW;101\n");
}

TEST(ScpiSweep, OpcQueryAndWaiWaitForTheSweepsEnd) {
    Bench b;
    TScpiInstrument& in = b.Instrument;
    // Only *OPC? holds the line up: the condition and FREQ? before it are answered while the sweep
    // runs, hence 8 and 1000. What follows it sees the sweep ended, and *ESR? reads 0 because the
    // query form sets no bit.
    in.Begin("FREQ:MODE SWE;:INIT;STAT:OPER:COND?;:FREQ?;*OPC?;STAT:OPER:COND?;*ESR?");
    EXPECT_EQ(in.Run().Kind, TScpiInstrument::TStep::EKind::Wait);
    EXPECT_EQ(in.Run().Kind, TScpiInstrument::TStep::EKind::Wait) << "still busy";
    b.Generator.NoteSent(10000); // the last step is on the line
    b.Sequencer.Running = false;
    EXPECT_EQ(in.Run().Kind, TScpiInstrument::TStep::EKind::Done);
    EXPECT_EQ(in.TakeAnswer(), "8;1000;1;0;0\n");
    // *OPC sets its bit only once the sweep has ended.
    EXPECT_EQ(b.Ask("INIT;*OPC;*ESR?"), "0\n");
    b.Sequencer.Running = false;
    EXPECT_EQ(b.Ask("*ESR?;STAT:OPER?;STAT:OPER?"), "1;8;0\n");
}

// Every run that begins is an operation event, a continuous sweep's every
// restart included (the condition stays set throughout); the event is read
// once, and summarised in the status byte only while enabled.
TEST(ScpiSweep, EachRunThatBeginsLatchesTheOperationEvent) {
    Bench b;
    EXPECT_EQ(b.Ask("STAT:OPER:ENAB 8;:FREQ:MODE SWE;:INIT:CONT ON;*STB?"), "128\n");
    EXPECT_EQ(b.Ask("*STB?;STAT:OPER?;STAT:OPER?"), "128;8;0\n");
    // Running stays true and no command is sent, so the count of starts is the only sign of a new
    // run.
    ++b.Sequencer.StartCount; // the next run of the continuous sweep
    EXPECT_EQ(b.Ask("STAT:OPER:COND?;STAT:OPER?;STAT:OPER?"), "8;8;0\n");
    ++b.Sequencer.StartCount;
    // Clearing the enable mask takes the summary out of the status byte but leaves the event
    // latched, so it still reads 8.
    EXPECT_EQ(b.Ask("STAT:OPER:ENAB 0;*STB?;STAT:OPER?"), "0;8\n");
    ++b.Sequencer.StartCount;
    // *CLS clears the event and keeps the enable mask.
    EXPECT_EQ(b.Ask("STAT:OPER:ENAB 8;*STB?;*CLS;STAT:OPER?;STAT:OPER:ENAB?"), "128;0;8\n");
    // Nothing of the output is measured: the questionable register stays clear.
    EXPECT_EQ(b.Ask("STAT:QUES:ENAB 32767;STAT:QUES?;STAT:QUES:COND?"), "0;0\n");
}

TEST(ScpiSweep, BusTriggerStartsAWaitingSweepAndIsIgnoredOtherwise) {
    Bench b;
    EXPECT_EQ(b.Ask("*TRG;SYST:ERR?"), "-211,\"Trigger ignored\"\n");
    b.Ask("FREQ:MODE SWE;:TRIG:SOUR BUS;:INIT");
    EXPECT_TRUE(b.Sequencer.Armed);
    EXPECT_EQ(b.Ask("STAT:OPER:COND?;:INIT;:SYST:ERR?"), "0;-213,\"Init ignored\"\n");
    EXPECT_EQ(b.Ask("*TRG;STAT:OPER:COND?;:SYST:ERR?"), "8;0,\"No error\"\n");
    // After ABOR nothing is pending, so *OPC? answers 1 at once.
    EXPECT_EQ(b.Ask("ABOR;STAT:OPER:COND?;*OPC?"), "0;1\n");
}

TEST(ScpiSweep, ContinuousOnInitiatesAndAFailedStepReachesTheClient) {
    Bench b;
    // INIT:CONT ON starts the run without a separate INIT.
    b.Ask("FREQ:MODE SWE;:INIT:CONT ON");
    EXPECT_EQ(b.Sequencer.Runs, 1);
    EXPECT_TRUE(b.Sequencer.Continuous);
    b.Sequencer.OnFailure("serial write failed: write time-out");
    EXPECT_EQ(b.Ask("SYST:ERR?"), "-240,\"Hardware error;serial write failed: write time-out\"\n");
    b.Ask("INIT:CONT OFF");
    EXPECT_FALSE(b.Sequencer.Continuous);
}

// No sequencer is set on this generator. The refused INIT leaves nothing pending, so *OPC? still
// answers 1, and no frequency reaches the line.
TEST(ScpiSweep, WithoutASequencerInitiateIsRefused) {
    std::vector<std::int32_t> sent;
    TScpiGenerator g("1", [&](std::int32_t h) { sent.push_back(h); });
    TScpiInstrument in(g);
    EXPECT_EQ(in.Execute("FREQ:MODE SWE;:INIT;:SYST:ERR?;*OPC?"),
              "-221,\"Settings conflict;no sweeps without the bridge\";1\n");
    EXPECT_TRUE(sent.empty());
}

} // namespace
