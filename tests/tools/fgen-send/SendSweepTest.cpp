// fgen-send's stepped sweeps and frequencies read from standard input,
// against fgen-sim: exactly these commands reach the line, in order.
#include "support/SimProcess.h"

#include <QElapsedTimer>
#include <QProcess>

#include <gtest/gtest.h>

namespace {

// Gives the numbers as bare decimal text, the form Frequencies() cuts the simulator's lines down
// to, so the two lists compare directly.
QStringList Commands(std::initializer_list<int> hertz) {
    QStringList out;
    for (int h : hertz) out << QString::number(h);
    return out;
}

// The frequencies fgen-sim reported, without their readouts.
QStringList Frequencies(const QStringList& lines) {
    QStringList out;
    // Keeps what stands before the first space: "1500 Hz  (1.5 kHz)" becomes "1500".
    for (const QString& l : lines) out << l.section(' ', 0, 0);
    return out;
}

struct SweepCase {
    const char* Name;
    QStringList Arguments;
    QStringList Expected;
};

// GoogleTest finds this by argument-dependent lookup and prints the case's name where it would
// otherwise dump the struct.
void PrintTo(const SweepCase& c, std::ostream* os) { *os << c.Name; }

class SendSweeps : public ::testing::TestWithParam<SweepCase> {};

TEST_P(SendSweeps, SendExactlyTheseSteps) {
    SimProcess sim;
    ASSERT_FALSE(sim.Port().isEmpty());
    const ProgramRun r = RunSend(QStringList{sim.Port()} + GetParam().Arguments);
    EXPECT_EQ(r.ExitCode, 0) << r.Err.toStdString();
    const int n = static_cast<int>(GetParam().Expected.size());
    EXPECT_EQ(Frequencies(sim.WaitForCommands(n)), GetParam().Expected);
    // Asking for one command more than expected makes the call wait up to 200 ms for a surplus; a
    // size still at n means none came.
    EXPECT_EQ(sim.WaitForCommands(n + 1, 200).size(), n) << "nothing more, nothing malformed";
}

// N points make N - 1 equal steps: 1000 to 5000 in 5 points is 4000 / 4 = 1000 apart. "rounded"
// passes through 3.5 and 8.5, which become 4 and 8. With --log the ratio is constant instead, here
// 10.
INSTANTIATE_TEST_SUITE_P(
    Cases, SendSweeps,
    ::testing::Values(SweepCase{"linear", {"--sweep", "1000", "5000", "--points", "5"}, Commands({1000, 2000, 3000, 4000, 5000})},
                      SweepCase{"downward", {"--sweep", "5000", "1000", "--points", "3"}, Commands({5000, 3000, 1000})},
                      // 2.5 Hz apart: rounded, a half to the even neighbour.
                      SweepCase{"rounded", {"--sweep", "1", "11", "--points", "5"}, Commands({1, 4, 6, 8, 11})},
                      SweepCase{"log", {"--sweep", "10", "10000", "--points", "4", "--log"}, Commands({10, 100, 1000, 10000})},
                      SweepCase{"whole range", {"--points=2", "--sweep", "1", "8000000"}, Commands({1, 8000000})}),
    [](const auto& info) {
        std::string name = info.param.Name;
        // GoogleTest takes only letters, digits and underscores in a parameter's name, so "whole
        // range" becomes "whole_range".
        for (char& c : name)
            if (c == ' ') c = '_';
        return name;
    });

TEST(SendSweep, StepsAreNeverEarlierThanTheirSchedule) {
    SimProcess sim;
    ASSERT_FALSE(sim.Port().isEmpty());
    QElapsedTimer clock;
    // Started before the program is launched, so its start-up time can only lengthen the reading
    // and never break the lower bound.
    clock.start();
    const ProgramRun r = RunSend({sim.Port(), "--sweep", "100", "400", "--points", "4", "--interval", "100"});
    EXPECT_EQ(r.ExitCode, 0) << r.Err.toStdString();
    EXPECT_GE(clock.elapsed(), 300) << "step 3 goes out 300 ms after step 0";
    EXPECT_EQ(Frequencies(sim.WaitForCommands(4)), Commands({100, 200, 300, 400}));
}

TEST(SendSweep, StandardInputDrivesTheGeneratorUntilItsEnd) {
    SimProcess sim;
    ASSERT_FALSE(sim.Port().isEmpty());
    QProcess p;
    p.start(QStringLiteral(FGEN_SEND), {sim.Port(), "-"});
    ASSERT_TRUE(p.waitForStarted());
    p.write("1500\n");
    ASSERT_TRUE(p.waitForBytesWritten(5000));
    // Each line goes out as it arrives, before the input has ended.
    EXPECT_EQ(Frequencies(sim.WaitForCommands(1)), Commands({1500}));
    // Blanks and the carriage return around 2500 are ignored and the empty line is skipped.
    // 9000000 and -3 are clamped to 8000000 and 1, and the last line counts though no line feed
    // ends it.
    p.write(" 2500 \r\n\n9000000\n-3");
    // This is the end of input that the program waits for; without it waitForFinished() would time
    // out.
    p.closeWriteChannel();
    ASSERT_TRUE(p.waitForFinished(10000));
    EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    // The simulator's list runs from its start, so 1500 is in it again.
    EXPECT_EQ(Frequencies(sim.WaitForCommands(4)), Commands({1500, 2500, 8000000, 1}));
}

TEST(SendSweep, LineThatIsNoNumberStopsTheInputWithStatus2) {
    SimProcess sim;
    ASSERT_FALSE(sim.Port().isEmpty());
    QProcess p;
    p.start(QStringLiteral(FGEN_SEND), {sim.Port(), "-"});
    ASSERT_TRUE(p.waitForStarted());
    p.write("700\n7 kHz\n800\n");
    p.closeWriteChannel();
    ASSERT_TRUE(p.waitForFinished(10000));
    EXPECT_EQ(p.exitCode(), 2);
    EXPECT_TRUE(p.readAllStandardError().contains("line 2: \"7 kHz\" is not a number of hertz"));
    // Waits up to 500 ms for a second command, so an 800 sent after the bad line would show up
    // here.
    EXPECT_EQ(Frequencies(sim.WaitForCommands(2, 500)), Commands({700}));
}

struct MistakeCase {
    QStringList Arguments;
    const char* Message;
};

class SendSweepMistakes : public ::testing::TestWithParam<MistakeCase> {};

TEST_P(SendSweepMistakes, EndWithStatus2BeforeThePortIsOpened) {
    // Opening a missing port ends with status 1, so status 2 shows that the arguments were refused
    // first.
    const ProgramRun r = RunSend(QStringList{"/dev/fgen-no-such-port"} + GetParam().Arguments);
    EXPECT_EQ(r.ExitCode, 2);
    EXPECT_TRUE(r.Err.contains(QString::fromUtf8(GetParam().Message))) << r.Err.toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SendSweepMistakes,
    ::testing::Values(MistakeCase{{"--sweep", "0", "5000", "--points", "5"}, "START and STOP in 1..8000000"},
                      MistakeCase{{"--sweep", "1000", "8000001", "--points", "5"}, "START and STOP in 1..8000000"},
                      MistakeCase{{"--sweep", "1000", "5000"}, "--sweep needs --points N"},
                      MistakeCase{{"--sweep", "1000", "5000", "--points", "1"}, "--points needs"},
                      MistakeCase{{"--sweep", "1000", "5000", "--points", "3", "7000"}, "takes no other frequencies"},
                      MistakeCase{{"1000", "--log"}, "go with --sweep"},
                      MistakeCase{{"--sweep", "1000"}, "--sweep needs START and STOP"}));

} // namespace
