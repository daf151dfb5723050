// fgen-scpi with several clients at once, where one of them waits for the
// line: a stalled line holds up only the client whose command waits; a
// client that shuts down its sending side gets every answer before the
// close; a client that has gone frees its place at once.
#include "support/ScpiProcess.h"
#include "support/SimProcess.h"

#include <QElapsedTimer>

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <memory>
#include <netinet/in.h>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

namespace {

struct Bridge {
    explicit Bridge(const QStringList& simArguments = {}) : Sim(simArguments), Scpi(Sim.Port()) {}
    SimProcess Sim;
    ScpiProcess Scpi;
};

#define ASSERT_BRIDGE(b)                                                                                    \
    ASSERT_FALSE((b).Sim.Port().isEmpty());                                                                 \
    ASSERT_NE((b).Scpi.Port(), 0) << (b).Scpi.FirstLine().toStdString() << (b).Scpi.Err().toStdString()

// A plain socket, for what QTcpSocket cannot do (shut down one side).
struct RawClient {
    int Fd = -1;
    explicit RawClient(quint16 port) {
        Fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(port);
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::connect(Fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
            ::close(Fd);
            Fd = -1;
        }
    }
    ~RawClient() {
        if (Fd >= 0) ::close(Fd);
    }
    void Send(const std::string& bytes) const { ASSERT_EQ(::send(Fd, bytes.data(), bytes.size(), MSG_NOSIGNAL), ssize_t(bytes.size())); }
    // Everything until the bridge closes the connection (or `timeoutMs`
    // passes without a byte); `closed` says which.
    std::string ReadToEnd(bool& closed, int timeoutMs = 5000) const {
        std::string out;
        closed = false;
        for (;;) {
            pollfd p{Fd, POLLIN, 0};
            if (::poll(&p, 1, timeoutMs) != 1) return out;
            char buffer[4096];
            const ssize_t n = ::recv(Fd, buffer, sizeof buffer, 0);
            if (n <= 0) {
                closed = true;
                return out;
            }
            out.append(buffer, static_cast<std::size_t>(n));
        }
    }
};

TEST(ScpiClients, StalledLineHoldsUpOnlyTheClientWhoseCommandWaits) {
    Bridge b({QStringLiteral("--stall")});
    ASSERT_BRIDGE(b);
    ScpiClient setter(b.Scpi.Port());
    ScpiClient other(b.Scpi.Port());
    // The setter's write waits for the line, up to its time-out; its query
    // behind it waits with it.
    setter.Send("FREQ 2000\nFREQ?;*OPC?\n");
    // Another client, and a fresh one, are answered while the write waits.
    EXPECT_EQ(other.Query("*IDN?"), b.Scpi.Identity());
    ScpiClient fresh(b.Scpi.Port());
    // (*STB? reports the answers waiting before its own: message available.)
    EXPECT_EQ(fresh.Query("FREQ?;SYST:ERR?;*STB?"), "1000;0,\"No error\";16");
    EXPECT_EQ(other.Query("STAT:OPER:COND?"), "0");
    // None of that was an answer meant for the setter's query: it has none yet.
    EXPECT_EQ(setter.Socket().bytesAvailable(), 0);
    EXPECT_FALSE(setter.Socket().waitForReadyRead(0));
    // The write ends at its time-out (1000 ms + 100 ms per byte); then the
    // setter gets its own answer, and the reason in its queue.
    EXPECT_EQ(setter.ReadLine(5000), "1000;1");
    const QByteArray error = setter.Query("SYST:ERR?");
    EXPECT_TRUE(error.startsWith("-240,\"Hardware error;serial write failed: ")) << error.toStdString();
    EXPECT_TRUE(error.endsWith("write time-out\"")) << error.toStdString();
    // Its next query answers at once: the client is in step.
    EXPECT_EQ(setter.Query("*IDN?"), b.Scpi.Identity());
}

TEST(ScpiClients, CommandsReachTheLineInTheOrderTheyWereAccepted) {
    Bridge b;
    ASSERT_BRIDGE(b);
    std::vector<std::unique_ptr<ScpiClient>> clients;
    for (int k = 0; k < 3; ++k) clients.push_back(std::make_unique<ScpiClient>(b.Scpi.Port()));
    // Each client's own commands in its order; *OPC? answers once they are on the line.
    for (int round = 0; round < 5; ++round)
        for (int k = 0; k < 3; ++k) clients[k]->Send(QByteArray("FREQ ") + QByteArray::number(100 * (k + 1) + round) + "\n");
    for (auto& c : clients) EXPECT_EQ(c->Query("*OPC?"), "1");
    const QStringList lines = b.Sim.WaitForCommands(15);
    ASSERT_EQ(lines.size(), 15);
    for (int k = 0; k < 3; ++k) {
        QStringList mine;
        for (const QString& l : lines)
            if (l.startsWith(QString::number(k + 1))) mine << l.section(' ', 0, 0);
        QStringList expected;
        for (int round = 0; round < 5; ++round) expected << QString::number(100 * (k + 1) + round);
        EXPECT_EQ(mine, expected);
    }
}

TEST(ScpiClients, HalfClosedClientGetsEveryAnswerBeforeTheClose) {
    Bridge b;
    ASSERT_BRIDGE(b);
    for (int round = 0; round < 10; ++round) {
        RawClient c(b.Scpi.Port());
        ASSERT_GE(c.Fd, 0);
        c.Send("*IDN?\nFREQ " + std::to_string(1000 + round) + ";*OPC?\nFREQ?");
        ASSERT_EQ(::shutdown(c.Fd, SHUT_WR), 0);
        bool closed = false;
        // The last line has no LF: it is unfinished and dropped.
        EXPECT_EQ(c.ReadToEnd(closed), (b.Scpi.Identity() + "\n1\n").toStdString()) << round;
        EXPECT_TRUE(closed) << "the bridge closes once everything is answered";
    }
}

TEST(ScpiClients, PlaceIsFreeAsSoonAsItsClientHasGone) {
    Bridge b;
    ASSERT_BRIDGE(b);
    std::vector<std::unique_ptr<ScpiClient>> idle;
    for (int k = 0; k < 15; ++k) {
        idle.push_back(std::make_unique<ScpiClient>(b.Scpi.Port()));
        ASSERT_EQ(idle.back()->Query("*OPC?"), "1");
    }
    // The sixteenth place, taken and given back back-to-back.
    for (int round = 0; round < 50; ++round) {
        RawClient c(b.Scpi.Port());
        ASSERT_GE(c.Fd, 0);
        c.Send("*IDN?\n");
        ASSERT_EQ(::shutdown(c.Fd, SHUT_WR), 0);
        bool closed = false;
        EXPECT_EQ(c.ReadToEnd(closed), (b.Scpi.Identity() + "\n").toStdString()) << "round " << round;
    }
    // Taken and given back without waiting for anything: each close may not
    // have been noticed when the next client knocks.
    for (int round = 0; round < 50; ++round) {
        RawClient c(b.Scpi.Port());
        ASSERT_GE(c.Fd, 0);
    }
    RawClient last(b.Scpi.Port());
    last.Send("*IDN?\n");
    ASSERT_EQ(::shutdown(last.Fd, SHUT_WR), 0);
    bool closed = false;
    EXPECT_EQ(last.ReadToEnd(closed), (b.Scpi.Identity() + "\n").toStdString());
    // One short final check: no refusal was reported.
    EXPECT_FALSE(b.Scpi.WaitForErr(QStringLiteral("clients connected already"), 200)) << b.Scpi.Err().toStdString();
}

TEST(ScpiClients, SweepStepsReachTheLineInOrderAndOpcAnswersAfterItsEnd) {
    Bridge b;
    ASSERT_BRIDGE(b);
    ScpiClient sweeper(b.Scpi.Port());
    ScpiClient other(b.Scpi.Port());
    QElapsedTimer clock;
    clock.start();
    sweeper.Send("FREQ:MODE SWE;STAR 1000;STOP 5000;:SWE:POIN 5;DWEL 0.2;:INIT;*OPC?\n");
    // The first step is on the line while the sweep runs on: the other
    // client sees it sweeping and is answered meanwhile.
    EXPECT_EQ(b.Sim.WaitForCommands(1), QStringList{QStringLiteral("1000 Hz  (1 kHz)")});
    EXPECT_EQ(other.Query("STAT:OPER:COND?;*IDN?"), "8;" + b.Scpi.Identity());
    EXPECT_EQ(sweeper.ReadLine(5000), "1");
    // Never early: the sweep ends when the last step's dwell is over.
    EXPECT_GE(clock.elapsed(), 5 * 200);
    EXPECT_EQ(other.Query("STAT:OPER:COND?;FREQ?;STAT:OPER?"), "0;5000;8");
    EXPECT_EQ(b.Sim.WaitForCommands(5), (QStringList{"1000 Hz  (1 kHz)", "2000 Hz  (2 kHz)", "3000 Hz  (3 kHz)",
                                                     "4000 Hz  (4 kHz)", "5000 Hz  (5 kHz)"}));
    EXPECT_EQ(sweeper.Query("SYST:ERR?"), "0,\"No error\"");
}

TEST(ScpiClients, ListWaitingForItsTriggerStartsOnAnotherClientsTrg) {
    Bridge b;
    ASSERT_BRIDGE(b);
    ScpiClient waiter(b.Scpi.Port());
    ScpiClient trigger(b.Scpi.Port());
    EXPECT_EQ(waiter.Query("TRIG:SOUR BUS;:LIST:FREQ 10,20,30;DWEL 0.01;:FREQ:MODE LIST;:INIT;STAT:OPER:COND?"), "0");
    waiter.Send("*WAI;FREQ?\n");
    // Nothing runs before the trigger: the waiter's query is parked, the
    // other client is answered.
    EXPECT_EQ(trigger.Query("STAT:OPER:COND?;LIST:FREQ:POIN?"), "0;3");
    EXPECT_EQ(waiter.Socket().bytesAvailable(), 0);
    EXPECT_EQ(trigger.Query("*TRG;SYST:ERR?"), "0,\"No error\"");
    EXPECT_EQ(waiter.ReadLine(5000), "30");
    EXPECT_EQ(b.Sim.WaitForCommands(3), (QStringList{"10 Hz  (10 Hz)", "20 Hz  (20 Hz)", "30 Hz  (30 Hz)"}));
    // Aborting a continuous sweep lets *OPC? answer.
    EXPECT_EQ(waiter.Query("TRIG:SOUR IMM;:INIT:CONT ON;STAT:OPER:COND?"), "8");
    EXPECT_EQ(trigger.Query("ABOR;:INIT:CONT OFF;*OPC?"), "1");
    EXPECT_EQ(waiter.Query("*OPC?;STAT:OPER:COND?"), "1;0");
}

} // namespace
