// The Qt panel on a network port: a URL typed into the port box, Connect, OK
// and a knob release, against Debian's ser2net (RFC 2217 and raw accepters)
// and sredird behind socat, each in front of a pseudo-terminal that starts at
// 115200 baud, 2 stop bits and RTS/CTS; and a refused port's message. The
// program runs in a network namespace of its own with only the loopback
// (tests/support/netns.sh).
#include "qt/Application.h"
#include "tests/panel/PanelFixture.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QLineEdit>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <chrono>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <termios.h>
#include <thread>
#include <csignal>
#include <unistd.h>

namespace {

using testing_support::ShownBoxes;

int FreePort() {
    const int s = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t size = sizeof a;
    ::getsockname(s, reinterpret_cast<sockaddr*>(&a), &size);
    ::close(s);
    return ntohs(a.sin_port);
}

// Whether something listens on 127.0.0.1:port, read from /proc without connecting.
bool Listening(int port) {
    QFile f("/proc/net/tcp");
    if (!f.open(QIODevice::ReadOnly)) return false;
    const QByteArray want = QByteArray("0100007F:") + QByteArray::number(port, 16).toUpper().rightJustified(4, '0');
    for (const QByteArray& line : f.readAll().split('\n')) {
        const QList<QByteArray> fields = line.simplified().split(' ');
        if (fields.size() > 3 && fields[1] == want && fields[3] == "0A") return true;
    }
    return false;
}

// A serial server in front of the slave of a pseudo-terminal, in a process
// group of its own with what it starts (socat's sredird for each
// connection), so that none of them outlives the test holding a
// pseudo-terminal that a later test's number may be.
struct Server {
    QProcess process;
    int port = FreePort();
    Server() {
        process.setChildProcessModifier([] { ::setsid(); });
    }
    ~Server() {
        const qint64 group = process.processId();
        if (group > 0) ::kill(-static_cast<pid_t>(group), SIGTERM);
        if (!process.waitForFinished(5000)) {
            process.kill();
            process.waitForFinished(5000);
        }
        if (group > 0) ::kill(-static_cast<pid_t>(group), SIGKILL);
    }
};

enum class Kind { Ser2netRfc2217, Ser2netRaw, Sredird };

void Start(Server& server, Kind kind, const std::string& device, const QTemporaryDir& dir) {
    if (kind == Kind::Sredird) {
        server.process.start("socat", {QString("TCP-LISTEN:%1,bind=127.0.0.1,reuseaddr,fork").arg(server.port),
                                       QString("EXEC:sredird 5 %1 %2/LCK.sredird")
                                           .arg(QString::fromStdString(device), dir.path())});
    } else {
        const QString config = dir.filePath(QString("ser2net-%1.yaml").arg(server.port));
        QFile f(config);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QString("%YAML 1.1\n---\nconnection: &gen\n    accepter: %1,127.0.0.1,%2\n"
                        "    connector: serialdev,%3,115200n81,local\n")
                    .arg(kind == Kind::Ser2netRfc2217 ? "telnet(rfc2217),tcp" : "tcp")
                    .arg(server.port)
                    .arg(QString::fromStdString(device))
                    .toUtf8());
        f.close();
        server.process.start("ser2net", {"-n", "-d", "-c", config, "-P", dir.filePath("ser2net.pid")});
    }
    server.process.setProcessChannelMode(QProcess::MergedChannels);
    ASSERT_TRUE(server.process.waitForStarted(10000)) << server.process.program().toStdString();
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!Listening(server.port)) {
        ASSERT_LT(std::chrono::steady_clock::now(), until) << "the server does not listen";
        ASSERT_EQ(server.process.state(), QProcess::Running) << server.process.readAll().toStdString();
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

// The slave's line as the server set it.
struct Line {
    speed_t speed;
    bool eightBits, parity, twoStops, rtscts;
};
Line LineOf(const PtyPair& pty) {
    termios t{};
    EXPECT_TRUE(pty.SlaveSettings(t));
    return {cfgetospeed(&t), (t.c_cflag & CSIZE) == CS8, (t.c_cflag & PARENB) != 0, (t.c_cflag & CSTOPB) != 0,
            (t.c_cflag & CRTSCTS) != 0};
}

void StartLineAt115200TwoStopsRtsCts(const PtyPair& pty) {
    const int fd = ::open(pty.SlaveName().c_str(), O_RDWR | O_NOCTTY);
    ASSERT_GE(fd, 0);
    termios t{};
    ASSERT_EQ(::tcgetattr(fd, &t), 0);
    cfsetispeed(&t, B115200);
    cfsetospeed(&t, B115200);
    t.c_cflag |= CSTOPB | CRTSCTS;
    ASSERT_EQ(::tcsetattr(fd, TCSANOW, &t), 0);
    ::close(fd);
}

// The user's steps: clear the port box, type the URL, press Connect.
void TypeAndConnect(TForm1& form, const QString& url) {
    QLineEdit* edit = form.cbPort->lineEdit();
    edit->selectAll();
    QTest::keyClick(edit, Qt::Key_Delete);
    QTest::keyClicks(edit, url);
    QTest::mouseClick(form.btnConnect, Qt::LeftButton);
}

class PanelOnNetworkPort : public testing::TestWithParam<Kind> {
protected:
    static void SetUpTestSuite() {
        // ser2net resolves its address with AI_ADDRCONFIG, which sees no IPv4
        // address while 127.0.0.1 is the only one: a second loopback address.
        QProcess::execute("ip", {"addr", "add", "127.0.0.2/8", "dev", "lo"});
    }
};

TEST_P(PanelOnNetworkPort, TypedUrlConnectOkAndAKnobRelease) {
    const Kind kind = GetParam();
    QTemporaryDir dir;
    PtyPair pty;
    StartLineAt115200TwoStopsRtsCts(pty);
    Server server;
    Start(server, kind, pty.SlaveName(), dir);
    const QString url =
        QString("%1://127.0.0.1:%2").arg(kind == Kind::Ser2netRaw ? "socket" : "rfc2217").arg(server.port);

    auto form = MakePanel();
    TypeAndConnect(*form, url);
    ASSERT_TRUE(ShownBoxes().empty()) << ShownBoxes().back().Text.toStdString();
    EXPECT_TRUE(form->BComPort1->Connected());
    EXPECT_EQ(form->BComPort1->Port(), url.toStdString());
    EXPECT_FALSE(form->btnConnect->isEnabled());

    QTest::mouseClick(form->btnSend, Qt::LeftButton);
    EXPECT_EQ(pty.ReadExactly("1000\r"), "1000\r") << "OK";
    const Line line = LineOf(pty);
    if (kind == Kind::Ser2netRaw) {
        EXPECT_EQ(line.speed, speed_t(B115200)) << "a raw port's line is the server's";
    } else {
        EXPECT_EQ(line.speed, speed_t(B9600));
        EXPECT_TRUE(line.eightBits);
        EXPECT_FALSE(line.parity);
        EXPECT_FALSE(line.twoStops);
        EXPECT_FALSE(line.rtscts);
    }
    // A knob release, at the knob's centre, after a press there.
    QTest::mousePress(form->ak1Widget, Qt::LeftButton, {}, kCentre);
    QTest::mouseRelease(form->ak1Widget, Qt::LeftButton, {}, kCentre);
    const std::string released = pty.ReadAvailable(200, 3000);
    EXPECT_FALSE(released.empty()) << "a knob release sends";
    EXPECT_EQ(released.back(), '\r');
    EXPECT_EQ(released.find('\0'), std::string::npos) << "no NUL after the carriage return";
    EXPECT_EQ(released, std::to_string(form->seFreq->Value()) + "\r");

    QTest::mouseClick(form->btnDisconnect, Qt::LeftButton);
    EXPECT_FALSE(form->BComPort1->Connected());
    EXPECT_TRUE(ShownBoxes().empty());
    EXPECT_EQ(pty.Unread(), "");
}

INSTANTIATE_TEST_SUITE_P(Servers, PanelOnNetworkPort,
                         testing::Values(Kind::Ser2netRfc2217, Kind::Sredird, Kind::Ser2netRaw),
                         [](const testing::TestParamInfo<Kind>& info) {
                             switch (info.param) {
                             case Kind::Ser2netRfc2217: return std::string("Ser2netRfc2217");
                             case Kind::Ser2netRaw: return std::string("Ser2netRaw");
                             case Kind::Sredird: return std::string("Sredird");
                             }
                             return std::string();
                         });

TEST(PanelOnNetworkPortFailures, ARefusedPortShowsTheMessageAndChangesNothing) {
    auto form = MakePanel();
    TypeAndConnect(*form, QString("rfc2217://127.0.0.1:%1").arg(FreePort()));
    ASSERT_EQ(ShownBoxes().size(), 1u);
    EXPECT_EQ(ShownBoxes().back().Text, QString::fromUtf8("Попытка открыть несуществующий COM-порт."));
    EXPECT_FALSE(form->BComPort1->Connected());
    EXPECT_TRUE(form->btnConnect->isEnabled());
    EXPECT_TRUE(form->cbPort->isEnabled());
    EXPECT_FALSE(form->btnDisconnect->isEnabled());
}

} // namespace
