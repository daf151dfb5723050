// fgen-sim as a running process: the panel talking to it, raw bytes on its
// port, its fault drills against the panel's serial component, its exit.
#include "support/SimProcess.h"

#include "support/Holder.h"
#include "support/TwinPty.h"
#include "qt/Readout.h"
#include "panel/uMainpas.h"
#include "serial/ComPort.h"
#include "serial/EComPort.h"
#include "support/Pty.h"
#include "support/QtApp.h"

#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <optional>
#include <string>
#include <unistd.h>

namespace {

// The sim's readout text comes from the panel's own formatter.
QString FrequencyReadoutText(std::int32_t hertz) { return FrequencyReadout(hertz, QLatin1Char('.')); }

// Writes `bytes` to the simulator's port as a plain program would.
void WriteToPort(const QString& port, const std::string& bytes) {
    const int fd = ::open(port.toLocal8Bit().constData(), O_RDWR | O_NOCTTY);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(::write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    ::close(fd);
}

TEST(Sim, PanelRangeChangeAndOkArriveAsTheLinesTheUserReads) {
    SimProcess sim;
    ASSERT_FALSE(sim.Port().isEmpty());
    testing_support::ClearBoxes();

    TForm1 form([] { return std::vector<std::string>{}; });
    form.cbPort->SetText(sim.Port());
    form.btnConnect->click();
    ASSERT_TRUE(form.BComPort1->Connected());
    form.rb6->SetChecked(true); // 100 kHz - 8 MHz: the knob goes to the middle, 4 MHz
    form.btnSend->click();
    EXPECT_EQ(sim.WaitForCommands(2), (QStringList{"4000000 Hz  (4 MHz)", "4000000 Hz  (4 MHz)"}));

    // The simulator outlives a disconnect: a second connection is heard too.
    form.btnDisconnect->click();
    ASSERT_FALSE(form.BComPort1->Connected());
    form.btnConnect->click();
    ASSERT_TRUE(form.BComPort1->Connected());
    form.rb1->SetChecked(true);
    EXPECT_EQ(sim.WaitForCommands(3).value(2), "100 Hz  (100 Hz)");
    EXPECT_TRUE(testing_support::ShownBoxes().empty());

    const QRegularExpression stamped(QStringLiteral(R"(^\d\d:\d\d:\d\d\.\d{3}  \S)"));
    for (const QString& line : sim.RawLines()) EXPECT_TRUE(stamped.match(line).hasMatch()) << line.toStdString();
}

TEST(Sim, ReportsMalformedInputEscapedAndGoesOn) {
    SimProcess sim;
    ASSERT_FALSE(sim.Port().isEmpty());
    // The port is raw: a carriage return is not turned into a line feed.
    WriteToPort(sim.Port(), std::string("0100\r12\n\x01\r", 10) + std::string(40, 'A') + "\r12345\r");
    EXPECT_EQ(sim.WaitForCommands(5), (QStringList{
                                          R"(malformed "0100\r": leading zero)",
                                          R"(malformed "12\n": line feed)",
                                          R"(malformed "\x01\r": not a digit)",
                                          R"(malformed ")" + QString(32, 'A') + R"(": no carriage return within 32 bytes)",
                                          "12345 Hz  (" + FrequencyReadoutText(12345) + ")",
                                      }));
}

class SimStops : public ::testing::TestWithParam<int> {};

TEST_P(SimStops, CleanlyOnSignalAndRemovesItsLink) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString link = dir.filePath(QStringLiteral("generator"));
    SimProcess sim({QStringLiteral("--link"), link});
    ASSERT_FALSE(sim.Port().isEmpty());
    EXPECT_EQ(QFileInfo(link).symLinkTarget(), sim.Port());
    ASSERT_TRUE(sim.WaitForLine(QStringLiteral("generator on")));

    ASSERT_TRUE(sim.Stop(GetParam()));
    EXPECT_EQ(sim.Process().exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(sim.Process().exitCode(), 0);
    EXPECT_FALSE(QFileInfo(link).isSymLink());
    EXPECT_TRUE(sim.WaitForLine(QStringLiteral("stopped by ") + (GetParam() == SIGINT ? "INT" : "TERM")));
}

INSTANTIATE_TEST_SUITE_P(Signals, SimStops, ::testing::Values(SIGINT, SIGTERM));

// The fault drills, against the serial component the panel uses.

TEST(SimDrill, StallMakesASendFailWithinTheWriteBound) {
    SimProcess sim({QStringLiteral("--stall")});
    ASSERT_FALSE(sim.Port().isEmpty());
    ASSERT_TRUE(sim.WaitForLine(QStringLiteral("stalled")));

    TBComPort port;
    port.SetPort(sim.Port().toStdString());
    // A bound of 230 ms for this write rather than the stored 1.8 s.
    port.WriteTotalConstant = 150;
    port.WriteTotalMultiplier = 10;
    ASSERT_TRUE(port.Open());
    QElapsedTimer timer;
    timer.start();
    try {
        port.WriteStr("8000000\r");
        FAIL() << "a write to a stalled line went through";
    } catch (const EComPort& e) {
        EXPECT_STREQ(e.what(), ComPortMessages::WriteFailed);
    }
    const qint64 elapsed = timer.elapsed();
    EXPECT_GE(elapsed, port.WriteTotalConstant) << "failed before the write time-out could have run out";
    EXPECT_LT(elapsed, 5000);
    EXPECT_TRUE(port.Connected()); // a failed send leaves the link open
    EXPECT_TRUE(sim.WaitForCommands(1, kNothingMoreMs).isEmpty());
}

TEST(SimDrill, HangupAfterOneCommandFailsTheSecondSendAndLeavesTheSenderIdle) {
    SimProcess sim({QStringLiteral("--hangup-after"), QStringLiteral("1")});
    ASSERT_FALSE(sim.Port().isEmpty());

    TBComPort port;
    port.SetPort(sim.Port().toStdString());
    ASSERT_TRUE(port.Open());
    port.WriteStr("1000\r");
    EXPECT_EQ(sim.WaitForCommands(1), QStringList{"1000 Hz  (1 kHz)"});
    ASSERT_TRUE(sim.WaitForExit());
    EXPECT_EQ(sim.Process().exitCode(), 0);
    EXPECT_TRUE(sim.WaitForLine(QStringLiteral("hung up after 1 command")));

    try {
        port.WriteStr("2000\r");
        FAIL() << "a write to a hung-up line went through";
    } catch (const EComPort& e) {
        EXPECT_STREQ(e.what(), ComPortMessages::WriteFailed);
    }

    // With the dead port still open, the event loop must not spin on it.
    const double before = ProcessCpuMs();
    QEventLoop loop;
    QTimer::singleShot(1000, &loop, &QEventLoop::quit);
    loop.exec();
    EXPECT_LT(ProcessCpuMs() - before, 300.0);
    EXPECT_NO_THROW(port.Close());
}

// Whether a pseudo-terminal of the same number elsewhere is open meanwhile.
class SimAfterAKilledHolder : public ::testing::TestWithParam<bool> {};

TEST_P(SimAfterAKilledHolder, ClearsTheExclusiveModeItLeftForTheNextProgram) {
    // A program killed while it held the port leaves exclusive mode on the
    // line, which the simulator keeps open. Once nobody has the port open the
    // simulator clears the mode, and the next program connects.
    SimProcess sim;
    ASSERT_FALSE(sim.Port().isEmpty());
    std::optional<PtyOfTheSameNumberElsewhere> twin;
    if (GetParam()) {
        twin.emplace(sim.Port());
        if (!twin->Held()) GTEST_SKIP() << "no devpts instance of our own here: " << twin->Why().toStdString();
    }
    PortHolderProcess holder({QStringLiteral("--excl"), sim.Port()});
    ASSERT_TRUE(holder.Held()) << holder.FirstLine().toStdString();
    holder.Kill();
    EXPECT_TRUE(sim.WaitForLine(QStringLiteral("left it in exclusive mode: cleared"), 10000));

    TBComPort port;
    port.SetPort(sim.Port().toStdString());
    EXPECT_NO_THROW(port.Open());
}

INSTANTIATE_TEST_SUITE_P(TwinPty, SimAfterAKilledHolder, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "SameNumberOpenElsewhere" : "Alone"; });

} // namespace
