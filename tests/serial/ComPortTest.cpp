// The serial component against real pseudo-terminals: line settings, exact
// bytes, exclusive use, refusal of anything that is not a terminal, and the
// write time-out on a suspended line.
#include "serial/ComPort.h"
#include "serial/EComPort.h"
#include "support/Holder.h"
#include "support/Pty.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <chrono>
#include <string>
#include <termios.h>

namespace {

std::string MessageOf(const std::function<void()>& body) {
    try {
        body();
    } catch (const EComPort& e) {
        return e.what();
    }
    return "(no failure)";
}

TEST(ComPort, OpenAppliesTheLineSettingsAndWritesExactBytes) {
    PtyPair pty;
    TBComPort port;
    EXPECT_EQ(port.Port(), "COM2");
    port.SetPort(pty.SlavePath());
    EXPECT_TRUE(port.Open());
    EXPECT_TRUE(port.Connected());
    EXPECT_TRUE(port.Open()) << "opening an open port answers true at once";

    termios tio{};
    ASSERT_TRUE(pty.SlaveSettings(tio));
    EXPECT_EQ(cfgetospeed(&tio), B9600);
    EXPECT_EQ(cfgetispeed(&tio), B9600);
    EXPECT_EQ(tio.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
    EXPECT_FALSE(tio.c_cflag & PARENB);
    EXPECT_FALSE(tio.c_cflag & CSTOPB);
    EXPECT_FALSE(tio.c_cflag & CRTSCTS);
    EXPECT_FALSE(tio.c_iflag & (IXON | IXOFF));
    EXPECT_FALSE(tio.c_oflag & OPOST) << "bytes go out unchanged: no CR/LF translation";

    EXPECT_EQ(port.WriteStr(""), 0);
    EXPECT_EQ(port.WriteStr("8000000\r"), 8);
    EXPECT_EQ(port.WriteStr(std::string("1\r")), 2);
    EXPECT_EQ(pty.ReadAvailable(), "8000000\r1\r");

    EXPECT_TRUE(port.Close());
    EXPECT_FALSE(port.Connected());
    EXPECT_TRUE(port.Close()) << "closing a closed port does nothing";
}

TEST(ComPort, PortCannotChangeWhileOpen) {
    PtyPair pty;
    TBComPort port;
    port.SetPort(pty.SlavePath());
    port.Open();
    EXPECT_NO_THROW(port.SetPort(pty.SlavePath())) << "the same name is no change";
    EXPECT_EQ(MessageOf([&] { port.SetPort("/dev/pts/elsewhere"); }), ComPortMessages::PortChangeWhileOpen);
    EXPECT_EQ(port.Port(), pty.SlavePath());
}

TEST(ComPort, BareNamesMeanDevices) {
    EXPECT_EQ(TBComPort::DevicePath("ttyGEN"), "/dev/ttyGEN");
    EXPECT_EQ(TBComPort::DevicePath("/dev/pts/7"), "/dev/pts/7");
    EXPECT_EQ(TBComPort::DevicePath("./x"), "./x");
}

TEST(ComPort, RefusesWhatIsNoTerminalWithoutWritingAByte) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString file = dir.filePath("plain-file");
    const QByteArray original("do not touch\n");
    {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(original);
    }
    struct Case {
        QString port;
        const char* message;
    };
    const Case cases[] = {
        {file, ComPortMessages::NoSuchPort},
        {dir.path(), ComPortMessages::NoSuchPort},
        {dir.filePath("missing"), ComPortMessages::NoSuchPort},
        {"no-such-tty-name", ComPortMessages::NoSuchPort},
        {"/dev/null", ComPortMessages::SetupCommFailed},
    };
    for (const Case& c : cases) {
        TBComPort port;
        port.SetPort(c.port);
        EXPECT_EQ(MessageOf([&] { port.Open(); }), c.message) << c.port.toStdString();
        EXPECT_FALSE(port.Connected());
    }
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), original);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries), QStringList{"plain-file"});
}

TEST(ComPort, APortHeldByAnotherProgramIsRefusedBothWays) {
    PtyPair pty;
    {
        PortHolderProcess holder(pty.SlavePath());
        ASSERT_TRUE(holder.Held()) << holder.FirstLine().toStdString();
        TBComPort port;
        port.SetPort(pty.SlavePath());
        EXPECT_EQ(MessageOf([&] { port.Open(); }), ComPortMessages::PortBusy);
        EXPECT_FALSE(port.Connected());
    }
    // The holder is gone: the port is free again. Now we hold it.
    auto port = std::make_unique<TBComPort>();
    port->SetPort(pty.SlavePath());
    ASSERT_TRUE(port->Open());
    {
        PortHolderProcess other(pty.SlavePath());
        EXPECT_FALSE(other.Held());
        EXPECT_TRUE(other.FirstLine().contains(QString::fromUtf8(ComPortMessages::PortBusy)))
            << other.FirstLine().toStdString();
    }
    // Destroying the component closes the port for the next program.
    port.reset();
    PortHolderProcess after(pty.SlavePath());
    EXPECT_TRUE(after.Held()) << after.FirstLine().toStdString();
}

TEST(ComPort, WriteOnASuspendedLineFailsWithinTheTimeOutAndIsDropped) {
    PtyPair pty;
    TBComPort port;
    port.SetPort(pty.SlavePath());
    port.Open();
    pty.SuspendSlaveOutput();
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(MessageOf([&] { port.WriteStr("8000000\r"); }), ComPortMessages::WriteFailed);
    const auto ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
    EXPECT_GE(ms, port.WriteTotalConstant) << "the write waited for the line";
    EXPECT_LT(ms, 10000) << "and gave up: the bound is " << port.WriteTimeoutMs(8) << " ms";
    EXPECT_TRUE(port.Connected()) << "a failed send leaves the link open";

    // The command that timed out never arrives late; the next one does.
    pty.ResumeSlaveOutput();
    EXPECT_EQ(pty.ReadAvailable(200), "");
    port.WriteStr("42\r");
    EXPECT_EQ(pty.ReadAvailable(), "42\r");
}

TEST(ComPort, HungUpLineFailsWritesButCloses) {
    PtyPair pty;
    TBComPort port;
    port.SetPort(pty.SlavePath());
    port.Open();
    pty.CloseMaster();
    EXPECT_EQ(MessageOf([&] { port.WriteStr("1000\r"); }), ComPortMessages::WriteFailed);
    EXPECT_EQ(MessageOf([&] { port.WriteStr("1000\r"); }), ComPortMessages::WriteFailed);
    EXPECT_NO_THROW(EXPECT_TRUE(port.Close()));
    EXPECT_FALSE(port.Connected());
}

TEST(ComPort, ClosingRightAfterAWriteLosesNothing) {
    PtyPair pty;
    for (int i = 0; i < 20; ++i) {
        TBComPort port;
        port.SetPort(pty.SlavePath());
        port.Open();
        port.WriteStr(std::to_string(1000 + i) + "\r");
        port.Close();
    }
    std::string expected;
    for (int i = 0; i < 20; ++i) expected += std::to_string(1000 + i) + "\r";
    EXPECT_EQ(pty.ReadAvailable(), expected);
}

TEST(ComPort, ALinkToAHeldPortDoesNotGetRoundTheLock) {
    PtyPair pty;
    QTemporaryDir dir;
    const QString link = dir.filePath("generator");
    ASSERT_TRUE(QFile::link(pty.SlavePath(), link));
    PortHolderProcess holder(link);
    ASSERT_TRUE(holder.Held()) << holder.FirstLine().toStdString();
    TBComPort port;
    port.SetPort(pty.SlavePath());
    EXPECT_EQ(MessageOf([&] { port.Open(); }), ComPortMessages::PortBusy);
}

TEST(ComPort, WriteTimeoutBound) {
    TBComPort port;
    EXPECT_EQ(port.WriteTimeoutMs(2), 1200);
    EXPECT_EQ(port.WriteTimeoutMs(8), 1800);
}

} // namespace
