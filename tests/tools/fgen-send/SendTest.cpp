// fgen-send against a running fgen-sim: what arrives, and what the user reads
// when it cannot send.
#include "support/SimProcess.h"
#include "support/LockFiles.h"
#include "support/OpenCounter.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>
#include <unistd.h>

namespace {

TEST(Send, SeveralValuesClampedAsThePanelDoes) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // A name no other test uses: a lock file is named after it while it is in use.
    const QString link = dir.filePath(QStringLiteral("generator-%1").arg(QCoreApplication::applicationPid()));
    SimProcess sim({QStringLiteral("--link"), link});
    ASSERT_FALSE(sim.Port().isEmpty());

    const ProgramRun r = RunSend({link, "1000", "0", "9000000", "-5", "8000000", "99999999999", "--interval", "20"});
    EXPECT_EQ(r.ExitCode, 0) << r.Err.toStdString();
    EXPECT_TRUE(r.Out.contains(QStringLiteral("sent 8000000 (clamped from 9000000)"))) << r.Out.toStdString();
    EXPECT_EQ(sim.WaitForCommands(6), (QStringList{
                                          "1000 Hz  (1 kHz)",
                                          "1 Hz  (1 Hz)",
                                          "8000000 Hz  (8 MHz)",
                                          "1 Hz  (1 Hz)",
                                          "8000000 Hz  (8 MHz)",
                                          "8000000 Hz  (8 MHz)",
                                      }));
    // Nothing malformed: each command is exactly digits and one carriage return.
    EXPECT_EQ(sim.WaitForCommands(7, kNothingMoreMs).size(), 6);
}

TEST(Send, TheLastCommandArrivesThoughTheSenderClosesThePortRightAfter) {
    SimProcess sim;
    ASSERT_FALSE(sim.Port().isEmpty());
    QStringList expected;
    for (int hertz = 101; hertz <= 110; ++hertz) {
        ASSERT_EQ(RunSend({sim.Port(), QString::number(hertz)}).ExitCode, 0);
        expected.append(QStringLiteral("%1 Hz  (%1 Hz)").arg(hertz));
    }
    EXPECT_EQ(sim.WaitForCommands(10), expected);
}

struct FailureCase {
    const char* Name;
    QStringList Arguments; // "@port" stands for the simulator's port, "@file" for a regular file
    int ExitCode;
    QString Message;
};

void PrintTo(const FailureCase& c, std::ostream* os) { *os << c.Name; }

class SendFails : public ::testing::TestWithParam<FailureCase> {};

TEST_P(SendFails, WithTheMessageTheUserReadsAndSendsNothing) {
    const FailureCase& c = GetParam();
    SimProcess sim;
    ASSERT_FALSE(sim.Port().isEmpty());
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString file = dir.filePath(QStringLiteral("not-a-port"));
    {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    QStringList arguments;
    for (const QString& a : c.Arguments)
        arguments.append(a == "@port" ? sim.Port() : a == "@file" ? file : a);

    const ProgramRun r = RunSend(arguments);
    ASSERT_TRUE(r.Finished);
    EXPECT_EQ(r.ExitCode, c.ExitCode);
    EXPECT_TRUE(r.Err.contains(c.Message)) << r.Err.toStdString();
    // A known last command: anything the failed run had sent would come first.
    ASSERT_EQ(RunSend({sim.Port(), "1000"}).ExitCode, 0);
    EXPECT_EQ(sim.WaitForCommands(1), QStringList{"1000 Hz  (1 kHz)"});
    EXPECT_EQ(QFileInfo(file).size(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SendFails,
    ::testing::Values(
        FailureCase{"missing_port", {"/dev/fgen-no-such-port", "1000"}, 1, "fgen-send: Попытка открыть несуществующий COM-порт. ("},
        FailureCase{"regular_file", {"@file", "1000"}, 1, "fgen-send: Попытка открыть несуществующий COM-порт. ("},
        FailureCase{"not_a_terminal", {"/dev/null", "1000"}, 1, "fgen-send: Ошибка функции SetupComm. ("},
        FailureCase{"text_after_digits", {"@port", "1000", "12abc"}, 2, "\"12abc\" is not a number"},
        FailureCase{"decimal_fraction", {"@port", "1.5"}, 2, "\"1.5\" is not a number"},
        FailureCase{"empty_text", {"@port", ""}, 2, "\"\" is not a number"},
        // A lone "-" means standard input (SendSweepTest); a lone "+" is no number.
        FailureCase{"lone_sign", {"@port", "+"}, 2, "\"+\" is not a number"},
        FailureCase{"no_frequency", {"@port"}, 2, "no frequency given"},
        FailureCase{"bad_interval", {"@port", "1000", "--interval", "soon"}, 2, "--interval needs a number"}),
    [](const auto& info) { return std::string(info.param.Name); });

// A second program holds the port: "@port" stands for the simulator's port,
// "@lock" for the lock file named after it.
struct HoldCase {
    const char* Name;
    QStringList Holder;
    bool NeedsTheLockFolder;
    const char* Reason;     // what the second line of the message says, in part
    bool SeenWithoutOpening; // else only root's open sees it (anyone else's fails before the line)
};

void PrintTo(const HoldCase& c, std::ostream* os) { *os << c.Name; }

class SendRefusesAHeldPort : public ::testing::TestWithParam<HoldCase> {};

TEST_P(SendRefusesAHeldPort, WithTheBusyMessageAndSendsNothing) {
    const HoldCase& c = GetParam();
    if (c.NeedsTheLockFolder && !lock_files::FolderWritable())
        GTEST_SKIP() << lock_files::Folder().toStdString() << " is not writable";
    SimProcess sim;
    ASSERT_FALSE(sim.Port().isEmpty());
    LockFileCleanup cleanup(lock_files::NamesOfDevice(sim.Port()));
    QStringList arguments;
    for (const QString& a : c.Holder) arguments << (a == "@port" ? sim.Port() : a == "@lock" ? cleanup.Names().first() : a);
    QProcess holder;
    holder.start(QStringLiteral(PORT_HOLDER), arguments);
    ASSERT_TRUE(holder.waitForStarted(5000));
    ASSERT_TRUE(holder.waitForReadyRead(5000));
    ASSERT_EQ(holder.readLine().trimmed(), "held");

    OpenCounter opens(sim.Port());
    ASSERT_TRUE(opens.Watching());
    const ProgramRun r = RunSend({sim.Port(), "1000"});
    EXPECT_EQ(opens.Opens(), c.SeenWithoutOpening || ::geteuid() != 0 ? 0 : 1)
        << "every open of a real port raises DTR and RTS on it";
    EXPECT_EQ(r.ExitCode, 1);
    EXPECT_TRUE(r.Err.startsWith(QStringLiteral("fgen-send: Порт занят другой программой. ("))) << r.Err.toStdString();
    EXPECT_TRUE(r.Err.contains(QString::fromUtf8(c.Reason))) << r.Err.toStdString();

    holder.closeWriteChannel();
    EXPECT_TRUE(holder.waitForFinished(5000));
    // Once the other program lets go, the port is free again; the refused
    // run's command, had it gone out, would come before this one.
    EXPECT_EQ(RunSend({sim.Port(), "1000"}).ExitCode, 0);
    EXPECT_EQ(sim.WaitForCommands(1), QStringList{"1000 Hz  (1 kHz)"});
}

INSTANTIATE_TEST_SUITE_P(
    Holders, SendRefusesAHeldPort,
    ::testing::Values(HoldCase{"the_panels_component", {"@port"}, false, "", true},
                      HoldCase{"flock", {"--flock", "@port"}, false, "(flock)", true},
                      HoldCase{"exclusive_mode", {"--excl", "@port"}, false, "(TIOCEXCL)", false},
                      HoldCase{"lock_file", {"--lock-file", "@lock"}, true, "lock file /var/lock/LCK..", true}),
    [](const auto& info) { return std::string(info.param.Name); });

// How a program that holds the generator's port ends.
struct EndCase {
    const char* Name;
    bool Panel; // the panel's component in another program; else fgen-send in a sweep
    int Signal;
};

void PrintTo(const EndCase& c, std::ostream* os) { *os << c.Name; }

class SendAfterAnEnd : public ::testing::TestWithParam<EndCase> {};

// A stop signal ends fgen-send between two commands: what it sent arrived
// whole, its lock files are gone and it ended by the signal. Killed outright,
// or a panel killed while connected, leaves the line free all the same: the
// next program connects to the same simulator.
TEST_P(SendAfterAnEnd, TheNextProgramConnectsToTheSameSimulator) {
    const EndCase& c = GetParam();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString link = dir.filePath(QStringLiteral("generator-%1").arg(QCoreApplication::applicationPid()));
    SimProcess sim({QStringLiteral("--link"), link});
    ASSERT_FALSE(sim.Port().isEmpty());
    LockFileCleanup cleanup(lock_files::NamesOfDevice(sim.Port()) << lock_files::QtName(link));

    QProcess program;
    if (c.Panel) {
        program.start(QStringLiteral(PORT_HOLDER), {link});
        ASSERT_TRUE(program.waitForStarted(5000));
        ASSERT_TRUE(program.waitForReadyRead(5000));
        ASSERT_EQ(program.readLine().trimmed(), "held");
    } else {
        program.start(QStringLiteral(FGEN_SEND), {link, "--sweep", "1000", "2000", "--points", "200", "--interval", "50"});
        ASSERT_TRUE(program.waitForStarted(5000));
        ASSERT_EQ(sim.WaitForCommands(2).size(), 2);
    }
    ::kill(static_cast<pid_t>(program.processId()), c.Signal);
    ASSERT_TRUE(program.waitForFinished(5000));
    EXPECT_EQ(program.exitStatus(), QProcess::CrashExit);
    EXPECT_EQ(program.exitCode(), c.Signal) << "ended by the signal";
    if (c.Signal != SIGKILL) {
        for (const QString& name : cleanup.Names()) EXPECT_EQ(lock_files::Read(name), std::nullopt) << name.toStdString();
    }
    const QStringList sent = sim.WaitForCommands(1000, kNothingMoreMs);
    for (const QString& line : sent) EXPECT_FALSE(line.contains(QLatin1String("malformed"))) << line.toStdString();

    // The simulator sees the last user's close and lets go of what a killed
    // program left on the line; that takes it a moment.
    ProgramRun next;
    for (int attempt = 0; attempt < 50; ++attempt) {
        next = RunSend({link, "4321"});
        if (next.ExitCode == 0) break;
        ::usleep(20 * 1000);
    }
    EXPECT_EQ(next.ExitCode, 0) << next.Err.toStdString();
    EXPECT_TRUE(sim.WaitForLine(QStringLiteral("4321 Hz")));
}

INSTANTIATE_TEST_SUITE_P(
    Ends, SendAfterAnEnd,
    ::testing::Values(EndCase{"sweep_sigterm", false, SIGTERM}, EndCase{"sweep_sigint", false, SIGINT},
                      EndCase{"sweep_sighup", false, SIGHUP}, EndCase{"sweep_killed", false, SIGKILL},
                      EndCase{"panel_killed", true, SIGKILL}),
    [](const auto& info) { return std::string(info.param.Name); });

TEST(Send, HelpExplainsTheCommand) {
    const ProgramRun r = RunSend({"--help"});
    EXPECT_EQ(r.ExitCode, 0);
    EXPECT_TRUE(r.Out.contains(QStringLiteral("usage: fgen-send PORT FREQ... [--interval MS]")));
}

} // namespace
