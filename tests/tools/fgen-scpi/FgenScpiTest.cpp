// fgen-scpi as a running process between raw TCP clients and fgen-sim: what
// reaches the line, what clients read back, and how it holds up against
// clients that misbehave and a line that hangs up.
#include "support/ScpiProcess.h"
#include "support/SimProcess.h"
#include "support/LockFiles.h"

#include <QElapsedTimer>
#include <QProcess>

#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <optional>
#include <memory>
#include <vector>

namespace {

// The commands fgen-sim reported, as it prints them.
QString Hz(int hertz, const char* readout) { return QStringLiteral("%1 Hz  (%2)").arg(hertz).arg(QLatin1String(readout)); }

// fgen-sim and a bridge attached to it.
struct Bridge {
    explicit Bridge(const QStringList& simArguments = {}) : Sim(simArguments), Scpi(Sim.Port()) {}
    SimProcess Sim;
    ScpiProcess Scpi;

    // Exactly these commands reached the line (fgen-sim reports any other
    // byte sequence as malformed), and nothing more within `quietMs`.
    void ExpectCommands(const QStringList& expected, int quietMs = kNothingMoreMs) {
        EXPECT_EQ(Sim.WaitForCommands(static_cast<int>(expected.size())), expected);
        EXPECT_EQ(Sim.WaitForCommands(static_cast<int>(expected.size()) + 1, quietMs).size(), expected.size());
    }
};

#define ASSERT_BRIDGE(b)                                                                                    \
    ASSERT_FALSE((b).Sim.Port().isEmpty());                                                                 \
    ASSERT_NE((b).Scpi.Port(), 0) << (b).Scpi.FirstLine().toStdString() << (b).Scpi.Err().toStdString()

const QByteArray kNoError = "0,\"No error\"";

TEST(FgenScpi, AnswersAndPutsExactlyThePanelsCommandsOnTheLine) {
    Bridge b;
    ASSERT_BRIDGE(b);
    EXPECT_TRUE(b.Scpi.FirstLine().startsWith(QStringLiteral("fgen-scpi: TCPIP::127.0.0.1")));
    EXPECT_TRUE(b.Scpi.FirstLine().contains(QStringLiteral("::INSTR (VXI-11), TCPIP::127.0.0.1::") +
                                            QString::number(b.Scpi.Port()) + QStringLiteral("::SOCKET, ")))
        << b.Scpi.FirstLine().toStdString();
    EXPECT_TRUE(b.Scpi.FirstLine().endsWith(QStringLiteral(", generator on ") + b.Sim.Port()));

    ScpiClient c(b.Scpi.Port());
    ASSERT_TRUE(c.Connected());
    EXPECT_EQ(c.Query("*IDN?"), b.Scpi.Identity());
    EXPECT_EQ(c.Query("FREQ?"), "1000") << "nothing sent yet";
    c.Send("FREQ 1500;SOUR:FREQ:CW 2.5 MHZ\r\nfreq min\nFREQ 8000001\n:SOURce1:FREQuency:FIXed 1.0005kHz\n");
    EXPECT_EQ(c.Query("FREQ?;SYST:ERR?;SYST:ERR?"), "1000;-222,\"Data out of range\";" + kNoError);
    b.ExpectCommands({Hz(1500, "1.5 kHz"), Hz(2500000, "2.5 MHz"), Hz(1, "1 Hz"), Hz(1000, "1 kHz")});
    // *RST puts the reset frequency on the line; *OPC? answers once it is there.
    EXPECT_EQ(c.Query("FREQ 7;*RST;*OPC?"), "1");
    b.ExpectCommands({Hz(1500, "1.5 kHz"), Hz(2500000, "2.5 MHz"), Hz(1, "1 Hz"), Hz(1000, "1 kHz"),
                      Hz(7, "7 Hz"), Hz(1000, "1 kHz")});
}

TEST(FgenScpi, OverLongLineIsDroppedWithAnErrorAndTheClientGoesOn) {
    Bridge b;
    ASSERT_BRIDGE(b);
    ScpiClient c(b.Scpi.Port());
    // The longest line taken: 4096 bytes before CR LF.
    QByteArray longest = "FREQ 11";
    longest += QByteArray(4096 - longest.size(), ' ');
    c.Send(longest + "\r\n");
    // One byte more, and a megabyte without a line feed: neither runs.
    QByteArray tooLong = "FREQ 22";
    tooLong += QByteArray(4097 - tooLong.size(), ' ');
    c.Send(tooLong + "\n");
    c.Send("FREQ 33" + QByteArray(1 << 20, ' ') + "\n");
    EXPECT_EQ(c.Query("FREQ 44;FREQ?"), "44");
    EXPECT_EQ(c.Query("SYST:ERR?;SYST:ERR?;SYST:ERR?"),
              "-363,\"Input buffer overrun\";-363,\"Input buffer overrun\";" + kNoError);
    b.ExpectCommands({Hz(11, "11 Hz"), Hz(44, "44 Hz")});
}

TEST(FgenScpi, IdleClientWithHalfALineHoldsNobodyUp) {
    Bridge b;
    ASSERT_BRIDGE(b);
    ScpiClient idle(b.Scpi.Port());
    ScpiClient busy(b.Scpi.Port());
    idle.Send("FREQ 12");
    for (int k = 1; k <= 20; ++k) EXPECT_EQ(busy.Query("FREQ " + QByteArray::number(k) + ";FREQ?"), QByteArray::number(k));
    // The idle client's half line was kept apart from the other's lines.
    idle.Send("34\n");
    EXPECT_EQ(idle.Query("FREQ?"), "1234");
    QStringList expected;
    for (int k = 1; k <= 20; ++k) expected.append(Hz(k, QByteArray::number(k).append(" Hz").constData()));
    expected.append(Hz(1234, "1.234 kHz"));
    b.ExpectCommands(expected);
}

TEST(FgenScpi, ClientThatHangsUpMidLineSendsOnlyItsWholeLines) {
    Bridge b;
    ASSERT_BRIDGE(b);
    {
        ScpiClient c(b.Scpi.Port());
        c.Send("FREQ 11\nFREQ 22");
        c.Close();
    }
    {
        ScpiClient c(b.Scpi.Port());
        c.Send("FREQ 3");
        c.Socket().abort(); // a reset rather than a close
    }
    // FREQ? answers at once with the frequency last sent, so it is asked once
    // the command is on the line.
    b.ExpectCommands({Hz(11, "11 Hz")});
    ScpiClient after(b.Scpi.Port());
    EXPECT_EQ(after.Query("FREQ?"), "11");
}

TEST(FgenScpi, BytesThatAreNotTextRefuseTheirLineWhole) {
    Bridge b;
    ASSERT_BRIDGE(b);
    ScpiClient c(b.Scpi.Port());
    c.Send(QByteArray("FREQ 5;FREQ 6\0\n", 16));
    c.Send("\xff\xfe\x01 FREQ 7\n");
    c.Send("FREQ 8\rFREQ 9\n");
    c.Send("FREQ \"\xd0\x93\xd1\x86\"\n"); // UTF-8 in a string is text, but no frequency
    c.Send("FREQ 10\n");
    const QByteArray invalid = "-101,\"Invalid character\"";
    EXPECT_EQ(c.Query("SYST:ERR?;SYST:ERR?;SYST:ERR?;SYST:ERR?;SYST:ERR?"),
              invalid + ";" + invalid + ";" + invalid + ";-158,\"String data not allowed\";" + kNoError);
    b.ExpectCommands({Hz(10, "10 Hz")});
}

TEST(FgenScpi, ClientsBeyondTheBoundAreClosedAtOnce) {
    Bridge b;
    ASSERT_BRIDGE(b);
    std::vector<std::unique_ptr<ScpiClient>> clients;
    for (int k = 0; k < 16; ++k) {
        clients.push_back(std::make_unique<ScpiClient>(b.Scpi.Port()));
        ASSERT_EQ(clients.back()->Query("*OPC?"), "1") << "client " << k;
    }
    ScpiClient extra(b.Scpi.Port());
    EXPECT_TRUE(extra.WaitClosedByPeer());
    EXPECT_TRUE(b.Scpi.WaitForErr(QStringLiteral("16 clients connected already")));
    for (auto& c : clients) EXPECT_EQ(c->Query("*OPC?"), "1");

    // A place that frees up is taken again.
    clients.front()->Close();
    QElapsedTimer timer;
    timer.start();
    QByteArray answer;
    while (answer.isEmpty() && !timer.hasExpired(5000)) {
        ScpiClient again(b.Scpi.Port());
        answer = again.Query("*OPC?", 500);
    }
    EXPECT_EQ(answer, "1");

    // Clients that reset their connection, some in the middle of a line, give
    // their places back too: sixteen new ones are all served.
    for (std::size_t k = 0; k < clients.size(); ++k) {
        if (k % 2) clients[k]->Send("FREQ 12");
        clients[k]->Socket().abort();
    }
    clients.clear();
    timer.restart();
    while (clients.size() < 16 && !timer.hasExpired(10000)) {
        auto c = std::make_unique<ScpiClient>(b.Scpi.Port());
        if (c->Query("*OPC?", 500) == "1") clients.push_back(std::move(c));
    }
    EXPECT_EQ(clients.size(), 16u);
    // A known last command: a cut line that had been executed would come first.
    ASSERT_FALSE(clients.empty());
    EXPECT_EQ(clients.front()->Query("FREQ 13;*OPC?"), "1");
    EXPECT_EQ(b.Sim.WaitForCommands(1), QStringList{Hz(13, "13 Hz")});
}

TEST(FgenScpi, ClientThatDoesNotReadItsAnswersGetsThemAllLaterAndHoldsNobodyUp) {
    Bridge b;
    ASSERT_BRIDGE(b);
    ScpiClient reader(b.Scpi.Port());
    ScpiClient other(b.Scpi.Port());
    // 13 MB of answers, beyond the kernel's socket buffers and far beyond what
    // the bridge keeps for a client: it stops reading this client's input
    // until the answers are taken.
    constexpr int kQueries = 400000;
    QByteArray queries;
    for (int k = 0; k < kQueries; ++k) queries += "*IDN?\n";
    reader.Socket().write(queries);
    reader.Socket().waitForBytesWritten(200);
    EXPECT_EQ(other.Query("FREQ 5;FREQ?"), "5");

    const QByteArray identity = b.Scpi.Identity();
    int answers = 0;
    for (; answers < kQueries; ++answers) {
        const QByteArray line = reader.ReadLine(10000);
        if (line != identity) {
            ADD_FAILURE() << "answer " << answers << ": \"" << line.toStdString() << '"';
            break;
        }
    }
    EXPECT_EQ(answers, kQueries);
    EXPECT_EQ(reader.Query("*OPC?"), "1");
}

TEST(FgenScpi, InterleavedClientsReachTheLineWholeAndInTheirOrder) {
    Bridge b;
    ASSERT_BRIDGE(b);
    ScpiClient a(b.Scpi.Port());
    ScpiClient c(b.Scpi.Port());
    // Each client's commands arrive in pieces that cut through numbers and
    // keywords, alternating between the two.
    QByteArray streamA;
    QByteArray streamC;
    for (int k = 0; k < 100; ++k) {
        streamA += "FREQ " + QByteArray::number(100000 + k) + "\n";
        streamC += "SOUR:FREQ " + QByteArray::number(2000000 + k) + "\r\n";
    }
    for (qsizetype pos = 0; pos < std::max(streamA.size(), streamC.size()); pos += 7) {
        a.Send(streamA.mid(pos, 7));
        c.Send(streamC.mid(pos, 7));
    }
    EXPECT_EQ(a.Query("SYST:ERR?"), kNoError);
    EXPECT_EQ(c.Query("SYST:ERR?"), kNoError);

    const QStringList got = b.Sim.WaitForCommands(200, 10000);
    ASSERT_EQ(got.size(), 200);
    QStringList fromA;
    QStringList fromC;
    for (const QString& line : got) (line.startsWith(QLatin1Char('1')) ? fromA : fromC).append(line.section(' ', 0, 0));
    QStringList expectedA;
    QStringList expectedC;
    for (int k = 0; k < 100; ++k) {
        expectedA.append(QString::number(100000 + k));
        expectedC.append(QString::number(2000000 + k));
    }
    EXPECT_EQ(fromA, expectedA);
    EXPECT_EQ(fromC, expectedC);
    EXPECT_EQ(b.Sim.WaitForCommands(201, kNothingMoreMs).size(), 200) << "nothing malformed";
}

TEST(FgenScpi, HungUpLineIsReportedToTheClientAndServingGoesOn) {
    Bridge b({QStringLiteral("--hangup-after"), QStringLiteral("2")});
    ASSERT_BRIDGE(b);
    ScpiClient c(b.Scpi.Port());
    c.Send("FREQ 1;FREQ 2\n");
    b.ExpectCommands({Hz(1, "1 Hz"), Hz(2, "2 Hz")});
    ASSERT_TRUE(b.Sim.WaitForExit());

    // The port has gone with the generator: the client reads so in English
    // (answers are ASCII), whether its write found it out or the bridge saw
    // the hang-up first; nothing is sent later behind its back. One line on
    // standard error says so.
    const QByteArray answer = c.Query("FREQ 3;FREQ?;SYST:ERR?;SYST:ERR?");
    EXPECT_TRUE(answer.startsWith("2;-241,\"Hardware missing;")) << answer.toStdString();
    EXPECT_TRUE(answer.endsWith("\";" + kNoError)) << answer.toStdString();
    for (char ch : answer) EXPECT_LT(static_cast<unsigned char>(ch), 0x80u);
    EXPECT_TRUE(c.Query("FREQ 4;SYST:ERR?").startsWith("-241,\"Hardware missing;"));
    ScpiClient other(b.Scpi.Port());
    EXPECT_EQ(other.Query("*IDN?"), b.Scpi.Identity());
    EXPECT_EQ(b.Scpi.Process().state(), QProcess::Running);
    EXPECT_TRUE(b.Scpi.WaitForErr(QStringLiteral("has gone"))) << b.Scpi.Err().toStdString();
    EXPECT_EQ(b.Scpi.Err().count(QStringLiteral("has gone")), 1) << b.Scpi.Err().toStdString();
}

TEST(FgenScpi, ListensOnIPv6LoopbackWhenAsked) {
    SimProcess sim;
    ASSERT_FALSE(sim.Port().isEmpty());
    ScpiProcess scpi(sim.Port(), QStringLiteral("[::1]:0"));
    if (scpi.Port() == 0 && scpi.Err().contains(QStringLiteral("cannot listen")))
        GTEST_SKIP() << "no IPv6 loopback here: " << scpi.Err().toStdString();
    ASSERT_NE(scpi.Port(), 0) << scpi.Err().toStdString();
    // VXI-11 is an IPv4 protocol: the raw socket only, and a word on why.
    EXPECT_TRUE(scpi.FirstLine().startsWith(QStringLiteral("fgen-scpi: TCPIP::[::1]::") + QString::number(scpi.Port()) +
                                            QStringLiteral("::SOCKET, generator on ")))
        << scpi.FirstLine().toStdString();
    EXPECT_TRUE(scpi.Err().contains(QStringLiteral("VXI-11 is served on IPv4 addresses only")));
    ScpiClient c(scpi.Port(), QStringLiteral("::1"));
    EXPECT_EQ(c.Query("FREQ 5;FREQ?"), "5");
    EXPECT_EQ(sim.WaitForCommands(1), QStringList{Hz(5, "5 Hz")});
}

TEST(FgenScpi, StopsCleanlyOnAStopSignalAndLetsThePortGo) {
    SimProcess sim;
    ASSERT_FALSE(sim.Port().isEmpty());
    for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(::sigabbrev_np(signal));
        {
            ScpiProcess scpi(sim.Port());
            ASSERT_NE(scpi.Port(), 0);
            ScpiClient c(scpi.Port());
            ASSERT_TRUE(c.Connected());
            ASSERT_TRUE(scpi.Stop(signal));
            EXPECT_EQ(scpi.Process().exitStatus(), QProcess::NormalExit);
            EXPECT_EQ(scpi.Process().exitCode(), 0);
        }
        for (const QString& name : lock_files::NamesOfDevice(sim.Port()))
            EXPECT_EQ(lock_files::Read(name), std::nullopt) << name.toStdString();
    }
    ScpiProcess second(sim.Port());
    EXPECT_NE(second.Port(), 0) << "the port is free again: " << second.Err().toStdString();
}

struct ArgumentCase {
    const char* Name;
    QStringList Arguments; // "@port" stands for the simulator's port
    int ExitCode;
    QString Text; // expected in the output (stdout for status 0, stderr otherwise)
};

void PrintTo(const ArgumentCase& c, std::ostream* os) { *os << c.Name; }

class ScpiArguments : public ::testing::TestWithParam<ArgumentCase> {};

TEST_P(ScpiArguments, EndWithTheirStatusAndMessage) {
    const ArgumentCase& c = GetParam();
    SimProcess sim;
    ASSERT_FALSE(sim.Port().isEmpty());
    QStringList arguments;
    for (const QString& a : c.Arguments) arguments.append(a == "@port" ? sim.Port() : a);
    const ProgramRun r = RunScpi(arguments);
    ASSERT_TRUE(r.Finished);
    EXPECT_EQ(r.ExitCode, c.ExitCode);
    const QString& text = c.ExitCode == 0 ? r.Out : r.Err;
    EXPECT_TRUE(text.contains(c.Text)) << text.toStdString();
    // A known last command: anything the bridge had sent would come first.
    ASSERT_EQ(RunSend({sim.Port(), "1000"}).ExitCode, 0);
    EXPECT_EQ(sim.WaitForCommands(1), QStringList{Hz(1000, "1 kHz")});
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ScpiArguments,
    ::testing::Values(
        ArgumentCase{"help", {"--help"}, 0, "usage: fgen-scpi PORT [PORT...] [--listen ADDR:PORT]"},
        ArgumentCase{"version", {"--version"}, 0, "fgen-scpi " FGEN_VERSION "\n"},
        ArgumentCase{"no_port", {}, 2, "no port given"},
        ArgumentCase{"a_port_twice", {"@port", "@port"}, 2, "is given twice"},
        ArgumentCase{"unknown_option", {"@port", "--fast"}, 2, "unknown option \"--fast\""},
        ArgumentCase{"listen_without_value", {"@port", "--listen"}, 2, "--listen needs ADDR:PORT"},
        ArgumentCase{"listen_without_port", {"@port", "--listen", "127.0.0.1"}, 2, "--listen needs ADDR:PORT"},
        ArgumentCase{"listen_port_too_big", {"@port", "--listen=127.0.0.1:65536"}, 2, "--listen needs ADDR:PORT"},
        ArgumentCase{"listen_host_name", {"@port", "--listen", "localhost:5025"}, 2, "--listen needs ADDR:PORT"},
        ArgumentCase{"listen_ipv6_without_brackets", {"@port", "--listen", "::1:5025"}, 2, "--listen needs ADDR:PORT"},
        ArgumentCase{"missing_port", {"/dev/fgen-no-such-port"}, 1, "fgen-scpi: Попытка открыть несуществующий COM-порт. ("},
        ArgumentCase{"not_a_terminal", {"/dev/null"}, 1, "fgen-scpi: Ошибка функции SetupComm. ("}),
    [](const auto& info) { return std::string(info.param.Name); });

TEST(FgenScpi, HeldPortIsRefusedWithTheBusyMessage) {
    SimProcess sim;
    ASSERT_FALSE(sim.Port().isEmpty());
    QProcess holder;
    holder.start(QStringLiteral(PORT_HOLDER), {sim.Port()});
    ASSERT_TRUE(holder.waitForStarted(5000));
    ASSERT_TRUE(holder.waitForReadyRead(5000));
    ASSERT_EQ(holder.readLine().trimmed(), "held");
    const ProgramRun r = RunScpi({sim.Port(), "--listen", "127.0.0.1:0"});
    EXPECT_EQ(r.ExitCode, 1);
    EXPECT_TRUE(r.Err.startsWith(QStringLiteral("fgen-scpi: Порт занят другой программой. ("))) << r.Err.toStdString();
    holder.closeWriteChannel();
    EXPECT_TRUE(holder.waitForFinished(5000));
}

TEST(FgenScpi, TakenTcpPortIsAFailureNotACrash) {
    Bridge b;
    ASSERT_BRIDGE(b);
    SimProcess sim2;
    ASSERT_FALSE(sim2.Port().isEmpty());
    const ProgramRun r = RunScpi({sim2.Port(), "--listen", "127.0.0.1:" + QString::number(b.Scpi.Port())});
    EXPECT_EQ(r.ExitCode, 1);
    EXPECT_TRUE(r.Err.contains(QStringLiteral("cannot listen on 127.0.0.1:"))) << r.Err.toStdString();
}

} // namespace
