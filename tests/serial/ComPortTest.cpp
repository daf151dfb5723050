// The serial component against real pseudo-terminals: line settings, exact
// bytes, exclusive use (a port another program holds, and the holds we take),
// one open per Open, refusal of anything that is not a terminal, and the
// write time-out on a suspended line.
#include "serial/ComPort.h"
#include "serial/EComPort.h"
#include "support/Holder.h"
#include "support/LockFiles.h"
#include "support/OpenCounter.h"
#include "support/Pty.h"
#include "support/TwinPty.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <chrono>
#include <cstring>
#include <optional>
#include <string>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

namespace {

struct Failure {
    std::string Message, Reason;
};

Failure FailureOf(const std::function<void()>& body) {
    try {
        body();
    } catch (const EComPort& e) {
        return {e.what(), e.Reason()};
    }
    return {"(no failure)", {}};
}

std::string MessageOf(const std::function<void()>& body) { return FailureOf(body).Message; }

// Sets a file's times `seconds` into the past.
void AgeFile(const QString& path, int seconds) {
    timespec times[2] = {};
    ::clock_gettime(CLOCK_REALTIME, &times[0]);
    times[0].tv_sec -= seconds;
    times[1] = times[0];
    ASSERT_EQ(::utimensat(AT_FDCWD, path.toLocal8Bit().constData(), times, 0), 0) << path.toStdString();
}

// A session whose controlling terminal is `tty`, as a shell's terminal is
// its session's: a child process that starts a session and opens it.
class TerminalSession {
public:
    explicit TerminalSession(const std::string& tty) {
        int ready[2], hold[2];
        if (::pipe(ready) != 0 || ::pipe(hold) != 0) return;
        fPid = ::fork();
        if (fPid == 0) {
            // Only calls that are safe after fork() in a threaded program.
            ::close(ready[0]);
            ::close(hold[1]);
            ::setsid();
            const int fd = ::open(tty.c_str(), O_RDWR); // a session leader's first terminal becomes its own
            const char answer = fd >= 0 ? 'y' : 'n';
            [[maybe_unused]] ssize_t n = ::write(ready[1], &answer, 1);
            char c;
            n = ::read(hold[0], &c, 1);
            // Ends saying whether the terminal is still its session's.
            ::_exit(fd >= 0 && ::tcgetsid(fd) == ::getpid() ? 0 : 1);
        }
        ::close(ready[1]);
        ::close(hold[0]);
        char answer = 'n';
        fStarted = fPid > 0 && ::read(ready[0], &answer, 1) == 1 && answer == 'y';
        ::close(ready[0]);
        fHold = hold[1];
    }
    ~TerminalSession() { End(); }
    // Ends the session; true when the terminal was its own to the end.
    bool End() {
        if (fHold >= 0) ::close(fHold);
        fHold = -1;
        int status = 0;
        const bool ended = fPid > 0 && ::waitpid(fPid, &status, 0) == fPid;
        fPid = -1;
        return ended && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    }
    TerminalSession(const TerminalSession&) = delete;
    TerminalSession& operator=(const TerminalSession&) = delete;
    bool Started() const { return fStarted; }

private:
    pid_t fPid = -1;
    int fHold = -1;
    bool fStarted = false;
};

// A pseudo-terminal and a link to it (outside /dev) whose name is this
// test's own, with every lock file that could name either removed before
// and after. The link's folder (/tmp/comport_test-XXXXXX) has an underscore
// in its name, as the names of serial/by-id links do: the underscore form of
// a lock name does not say which of its '_' were '/'.
struct HeldPort {
    PtyPair Pty;
    QTemporaryDir Dir;
    QString Device = Pty.SlavePath();
    QString LinkName = QStringLiteral("fgen-link-%1-%2").arg(::getpid()).arg(QFileInfo(Device).fileName());
    QString Link = Dir.filePath(LinkName);
    QString LinkQtLockName = lock_files::QtName(Link); // LCK.._tmp_..._fgen-link-...
    QStringList DeviceLockNames = lock_files::NamesOfDevice(Device);
    LockFileCleanup Cleanup{DeviceLockNames + QStringList{QStringLiteral("LCK..") + LinkName, LinkQtLockName}};

    HeldPort() { QFile::link(Device, Link); }
    // "@dev", "@link", "@N" (the device's base name), "@link-name",
    // "@qt-link-lock" (the Qt SerialPort form of the link's lock name) and
    // "@svr4" (the lock name made of the device numbers) filled in.
    QString Expand(QString text) const {
        text.replace(QLatin1String("@qt-link-lock"), LinkQtLockName);
        text.replace(QLatin1String("@link-name"), LinkName);
        text.replace(QLatin1String("@link"), Link);
        text.replace(QLatin1String("@dev"), Device);
        text.replace(QLatin1String("@N"), QFileInfo(Device).fileName());
        text.replace(QLatin1String("@svr4"), DeviceLockNames.last());
        return text;
    }
};

TEST(ComPort, OpenAppliesTheLineSettingsAndWritesExactBytes) {
    PtyPair pty;
    TBComPort port;
    EXPECT_EQ(port.Port(), "COM2");
    port.SetPort(pty.SlavePath().toStdString());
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
    EXPECT_EQ(pty.ReadExactly("8000000\r1\r"), "8000000\r1\r");
    EXPECT_EQ(pty.Unread(), "");

    EXPECT_TRUE(port.Close());
    EXPECT_FALSE(port.Connected());
    EXPECT_TRUE(port.Close()) << "closing a closed port does nothing";
}

TEST(ComPort, CloseGivesTheLineBackWithTheSettingsItHad) {
    // Another program's settings on the line: 19200 baud, 7E2, RTS/CTS,
    // line editing and echo, output processing.
    PtyPair pty;
    termios before{};
    ASSERT_TRUE(pty.SlaveSettings(before));
    before.c_cflag = (before.c_cflag & ~CSIZE) | CS7 | PARENB | CSTOPB | CRTSCTS;
    before.c_lflag |= ICANON | ECHO;
    before.c_oflag |= OPOST | ONLCR;
    cfsetispeed(&before, B19200);
    cfsetospeed(&before, B19200);
    ASSERT_EQ(::tcsetattr(pty.MasterFd(), TCSANOW, &before), 0);
    ASSERT_TRUE(pty.SlaveSettings(before));

    TBComPort port;
    port.SetPort(pty.SlaveName());
    ASSERT_TRUE(port.Open());
    termios open{};
    ASSERT_TRUE(pty.SlaveSettings(open));
    EXPECT_EQ(cfgetospeed(&open), B9600);
    EXPECT_EQ(open.c_cflag & (CSIZE | PARENB | CSTOPB | CRTSCTS), static_cast<tcflag_t>(CS8));
    EXPECT_FALSE(open.c_lflag & (ICANON | ECHO));
    port.Close();

    termios after{};
    ASSERT_TRUE(pty.SlaveSettings(after));
    EXPECT_EQ(cfgetospeed(&after), B19200);
    EXPECT_EQ(cfgetispeed(&after), B19200);
    EXPECT_EQ(after.c_cflag, before.c_cflag);
    EXPECT_EQ(after.c_iflag, before.c_iflag);
    EXPECT_EQ(after.c_oflag, before.c_oflag);
    EXPECT_EQ(after.c_lflag, before.c_lflag);
}

TEST(ComPort, ATerminalThatIsNoSerialLineIsRefusedAndLeftAsItIs) {
    // A shell's terminal: a pseudo-terminal that is a session's own.
    PtyPair pty;
    TerminalSession session(pty.SlaveName());
    ASSERT_TRUE(session.Started());
    termios before{};
    ASSERT_TRUE(pty.SlaveSettings(before));
    OpenCounter opens(pty.SlavePath());
    {
        TBComPort port;
        port.SetPort(pty.SlaveName());
        const Failure f = FailureOf([&] { port.Open(); });
        EXPECT_EQ(f.Message, ComPortMessages::SetupCommFailed);
        EXPECT_NE(f.Reason.find("the terminal of a session"), std::string::npos) << f.Reason;
        EXPECT_FALSE(port.Connected());
    }
    EXPECT_LE(opens.Opens(), 1) << "opened once at most, to be looked at";
    termios after{};
    ASSERT_TRUE(pty.SlaveSettings(after));
    EXPECT_EQ(std::memcmp(&before, &after, sizeof before), 0) << "its settings are as they were";
    EXPECT_FALSE(pty.SlaveExclusive());
    EXPECT_EQ(pty.Unread(), "");
    EXPECT_TRUE(session.End()) << "the session keeps its terminal";

    // The terminal of whoever opens it, and the multiplexer that would make
    // a new pseudo-terminal: terminals, and never a generator's line.
    for (const char* path : {"/dev/tty", "/dev/ptmx", "tty"}) {
        TBComPort port;
        port.SetPort(path);
        const Failure f = FailureOf([&] { port.Open(); });
        EXPECT_EQ(f.Message, ComPortMessages::SetupCommFailed) << path << ": " << f.Reason;
        EXPECT_NE(f.Reason.find("not a serial line"), std::string::npos) << f.Reason;
    }
}

TEST(ComPort, PortCannotChangeWhileOpen) {
    PtyPair pty;
    TBComPort port;
    port.SetPort(pty.SlavePath().toStdString());
    port.Open();
    EXPECT_NO_THROW(port.SetPort(pty.SlavePath().toStdString())) << "the same name is no change";
    EXPECT_EQ(MessageOf([&] { port.SetPort("/dev/pts/elsewhere"); }), ComPortMessages::PortChangeWhileOpen);
    EXPECT_EQ(port.Port(), pty.SlavePath().toStdString());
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
        port.SetPort(c.port.toStdString());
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
        port.SetPort(pty.SlavePath().toStdString());
        EXPECT_EQ(MessageOf([&] { port.Open(); }), ComPortMessages::PortBusy);
        EXPECT_FALSE(port.Connected());
    }
    // The holder is gone: the port is free again. Now we hold it.
    auto port = std::make_unique<TBComPort>();
    port->SetPort(pty.SlavePath().toStdString());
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

struct HoldCase {
    const char* Name;
    QStringList HolderArguments; // placeholders of HeldPort::Expand
    bool ThroughTheLink;         // we open the link rather than the device
    bool NeedsTheLockFolder;
    const char* ReasonMentions; // placeholders too; "@pid" is the holder's id
    int OpensByUs;              // 0: refused before the device was opened
};

// Exclusive mode cannot be seen from outside: root's open of the device goes
// through and sees it; anyone else's open fails (with EBUSY) and is no open.
int OpensToSeeExclusiveMode() { return ::geteuid() == 0 ? 1 : 0; }

TEST(ComPortHeld, AnotherProgramsHoldIsSeenByEveryUsualMeans) {
    const HoldCase cases[] = {
        {"flock", {"--flock", "@dev"}, false, false, "@dev: locked by another program (flock)", 0},
        {"flock, opened through a link", {"--flock", "@dev"}, true, false, "@link: locked by another program (flock)",
         0},
        {"exclusive mode", {"--excl", "@dev"}, false, false, "@dev: in exclusive use (TIOCEXCL)",
         OpensToSeeExclusiveMode()},
        {"lock file named after the device", {"--lock-file", "LCK..@N"}, false, true,
         "process @pid (lock file /var/lock/LCK..@N)", 0},
        {"lock file named after the device, opened through a link", {"--lock-file", "LCK..@N"}, true, true,
         "process @pid (lock file /var/lock/LCK..@N)", 0},
        {"lock file named after the path under /dev", {"--lock-file", "LCK..pts_@N"}, false, true,
         "lock file /var/lock/LCK..pts_@N", 0},
        {"lock file named after the device numbers", {"--lock-file", "@svr4"}, false, true, "lock file /var/lock/@svr4",
         0},
        {"lock file named after a link, opened through it", {"--lock-file", "LCK..@link-name"}, true, true,
         "lock file /var/lock/LCK..@link-name", 0},
        {"lock file named after the link its program opened", {"--lock-file", "LCK..@link-name", "@link"}, false, true,
         "process @pid (lock file /var/lock/LCK..@link-name)", 0},
        {"lock file in Qt SerialPort's form, opened through a link outside /dev", {"--lock-file", "@qt-link-lock"},
         true, true, "process @pid (lock file /var/lock/@qt-link-lock)", 0},
        {"lock file in Qt SerialPort's form of a link outside /dev, the device opened",
         {"--lock-file", "@qt-link-lock"}, false, true, "process @pid (lock file /var/lock/@qt-link-lock)", 0},
        {"a program on Qt SerialPort, through a link outside /dev", {"--qt", "@link"}, true, true,
         "process @pid (lock file /var/lock/@qt-link-lock)", 0},
        {"the panel's component", {"@dev"}, false, true, "port_holder, process @pid (lock file /var/lock/LCK.", 0},
    };
    const bool lockFolder = lock_files::FolderWritable();
    for (const HoldCase& c : cases) {
        SCOPED_TRACE(c.Name);
        if (c.NeedsTheLockFolder && !lockFolder) continue;
        HeldPort port;
        QStringList arguments;
        for (const QString& a : c.HolderArguments) arguments << port.Expand(a);
        PortHolderProcess holder(arguments);
        ASSERT_TRUE(holder.Held()) << holder.FirstLine().toStdString();
        const QString path = c.ThroughTheLink ? port.Link : port.Device;

        TBComPort component;
        component.SetPort(path.toStdString());
        termios before{};
        ASSERT_TRUE(port.Pty.SlaveSettings(before));
        OpenCounter opens(port.Device);
        const Failure f = FailureOf([&] { component.Open(); });
        EXPECT_EQ(f.Message, ComPortMessages::PortBusy);
        termios after{};
        ASSERT_TRUE(port.Pty.SlaveSettings(after));
        EXPECT_TRUE(after.c_cflag == before.c_cflag && after.c_iflag == before.c_iflag &&
                    after.c_oflag == before.c_oflag && after.c_lflag == before.c_lflag &&
                    cfgetospeed(&after) == cfgetospeed(&before))
            << "the other program's line settings are left as they were";
        const QString reason =
            port.Expand(QString::fromUtf8(c.ReasonMentions)).replace("@pid", QString::number(holder.Pid()));
        EXPECT_TRUE(QString::fromStdString(f.Reason).contains(reason)) << f.Reason << "\nshould say " << reason.toStdString();
        EXPECT_FALSE(component.Connected());
        EXPECT_EQ(opens.Opens(), c.OpensByUs);
        EXPECT_EQ(port.Pty.Unread(), "");

        // Once the holder lets go, the same component connects.
        holder.Stop();
        EXPECT_NO_THROW(component.Open());
        EXPECT_TRUE(component.Connected());
    }
    if (!lockFolder) GTEST_SKIP() << lock_files::Folder().toStdString() << " is not writable: only flock and exclusive mode were tried";
}

struct LockContentCase {
    const char* Name;
    std::optional<QByteArray> Content; // none: a folder of that name
    bool Stale;
};

TEST(ComPortHeld, LockFileRules) {
    if (!lock_files::FolderWritable()) GTEST_SKIP() << lock_files::Folder().toStdString() << " is not writable";
    const pid_t gone = lock_files::ExitedProcessId();
    const pid_t self = ::getpid();
    const LockContentCase cases[] = {
        {"text, its process gone", lock_files::UucpContent(gone), true},
        {"binary, its process gone", lock_files::BinaryContent(gone), true},
        {"text with more lines, its process gone", QByteArray::number(gone) + "\nsome-program\nhost\n", true},
        {"text, a running process (this one)", lock_files::UucpContent(self), false},
        {"binary, a running process", lock_files::BinaryContent(self), false},
        {"text with more lines, a running process", QByteArray::number(self) + "\nsome-program\nhost\n", false},
        {"empty", QByteArray(), false},
        {"no number", QByteArray("in use\n"), false},
        {"number and garbage", QByteArray("12x4\n"), false},
        {"process id 0", lock_files::UucpContent(0), false},
        {"negative process id", QByteArray("        -1\n"), false},
        {"a folder", std::nullopt, false},
    };
    for (const LockContentCase& c : cases) {
        SCOPED_TRACE(c.Name);
        HeldPort port;
        const QString name = port.DeviceLockNames.first();
        const QString file = lock_files::Folder() + QLatin1Char('/') + name;
        if (c.Content)
            ASSERT_TRUE(lock_files::Write(name, *c.Content));
        else
            ASSERT_TRUE(QDir().mkdir(file));

        TBComPort component;
        component.SetPort(port.Device.toStdString());
        OpenCounter opens(port.Device);
        const Failure f = FailureOf([&] { component.Open(); });
        if (c.Stale) {
            EXPECT_EQ(f.Message, "(no failure)") << f.Reason;
            EXPECT_TRUE(lock_files::HeldBy(lock_files::Read(name), self)) << "ours replaced the stale one";
            component.Close();
            EXPECT_FALSE(QFileInfo::exists(file));
        } else {
            EXPECT_EQ(f.Message, ComPortMessages::PortBusy);
            EXPECT_TRUE(QString::fromStdString(f.Reason).contains(file)) << f.Reason;
            EXPECT_EQ(opens.Opens(), 0);
            if (c.Content) {
                EXPECT_EQ(lock_files::Read(name), *c.Content) << "another program's lock file is left alone";
            }
        }
    }
}

TEST(ComPortHeld, WhileOpenThePortIsHeldByEveryMeansAndReleasedOnClose) {
    const bool lockFolder = lock_files::FolderWritable();
    for (const bool throughTheLink : {false, true}) {
        SCOPED_TRACE(throughTheLink ? "through a link outside /dev" : "the device");
        HeldPort held;
        // Through a link outside /dev: its path in Qt SerialPort's form, not
        // its bare name, which a link of that name elsewhere shares.
        QStringList names = held.DeviceLockNames;
        if (throughTheLink) names << held.LinkQtLockName;
        TBComPort port;
        port.SetPort((throughTheLink ? held.Link : held.Device).toStdString());
        ASSERT_TRUE(port.Open());
        EXPECT_TRUE(held.Pty.SlaveLockedByFlock());
        EXPECT_TRUE(held.Pty.SlaveExclusive());
        if (lockFolder) {
            for (const QString& name : names)
                EXPECT_TRUE(lock_files::HeldBy(lock_files::Read(name), ::getpid())) << name.toStdString();
            EXPECT_EQ(lock_files::Read(QStringLiteral("LCK..") + held.LinkName), std::nullopt);
            // A program on Qt SerialPort reads our lock file as a hold, by
            // the device's path and by the path we were given (for root
            // nothing else keeps it out: it honours no flock, and exclusive
            // mode keeps root in). A link we were not told of leads round
            // any lock file, as it does for every program that looks at the
            // names of its own path only.
            // Also once our lock files are older than the time after which
            // Qt judges a lock file whose flock it can take as left behind
            // (30 s): every name is a link of one file, flocked while we hold
            // the port, so aging one ages them all.
            const QStringList paths = throughTheLink ? QStringList{held.Device, held.Link} : QStringList{held.Device};
            for (const bool aged : {false, true}) {
                if (aged) AgeFile(lock_files::Folder() + QLatin1Char('/') + names.first(), 3600);
                for (const QString& path : paths) {
                    PortHolderProcess qt({QStringLiteral("--qt"), path});
                    EXPECT_FALSE(qt.Held()) << path.toStdString() << (aged ? ", lock files an hour old" : "");
                    EXPECT_TRUE(qt.FirstLine().contains(QLatin1String("lock"))) << qt.FirstLine().toStdString();
                }
            }
            for (const QString& name : names)
                EXPECT_TRUE(lock_files::HeldBy(lock_files::Read(name), ::getpid())) << "still ours: " << name.toStdString();
        }
        port.Close();
        EXPECT_FALSE(held.Pty.SlaveLockedByFlock());
        EXPECT_FALSE(held.Pty.SlaveExclusive()) << "the pseudo-terminal outlives our open: the mode must be undone";
        for (const QString& name : names) EXPECT_EQ(lock_files::Read(name), std::nullopt) << name.toStdString();
    }
    if (!lockFolder) GTEST_SKIP() << lock_files::Folder().toStdString() << " is not writable: lock files not checked";
}

TEST(ComPortHeld, WithoutAWritableLockFolderFlockAndExclusiveModeStillHold) {
    // The panel's component in a program whose lock folder is read-only (a
    // private mount over it), as in a container or for a user who may not
    // write there: it connects all the same, and still holds the port.
    PtyPair pty;
    const QStringList names = lock_files::NamesOfDevice(pty.SlavePath());
    LockFileCleanup cleanup(names);
    const QString folder = QFileInfo(lock_files::Folder()).canonicalFilePath();
    QProcess holder;
    holder.start(QStringLiteral("unshare"),
                 {"--mount", "sh", "-c", R"(mount -t tmpfs -o ro tmpfs "$1" && exec "$2" "$3")", "sh", folder,
                  QStringLiteral(PORT_HOLDER), pty.SlavePath()});
    if (!holder.waitForStarted(5000)) GTEST_SKIP() << "no unshare here";
    holder.waitForReadyRead(5000);
    const QString line = QString::fromUtf8(holder.readLine()).trimmed();
    if (line.isEmpty()) {
        holder.waitForFinished(5000);
        GTEST_SKIP() << "cannot mount a private lock folder here: " << holder.readAllStandardError().toStdString();
    }
    ASSERT_EQ(line, "held");
    EXPECT_TRUE(pty.SlaveLockedByFlock());
    EXPECT_TRUE(pty.SlaveExclusive());
    for (const QString& name : names) EXPECT_EQ(lock_files::Read(name), std::nullopt) << name.toStdString();

    TBComPort port;
    port.SetPort(pty.SlavePath().toStdString());
    const Failure f = FailureOf([&] { port.Open(); });
    EXPECT_EQ(f.Message, ComPortMessages::PortBusy);
    EXPECT_TRUE(QString::fromStdString(f.Reason).endsWith("locked by another program (flock)")) << f.Reason;

    holder.closeWriteChannel();
    ASSERT_TRUE(holder.waitForFinished(5000));
    EXPECT_FALSE(pty.SlaveExclusive()) << "released on the way out";
    EXPECT_NO_THROW(port.Open());
}

TEST(ComPortHeld, AnFlockOnAPseudoTerminalOfTheSameNumberElsewhereDoesNotHoldOurs) {
    // /proc/locks names a locked file by its file system and inode, and a
    // pseudo-terminal's inode is its number: another devpts instance's
    // /dev/pts/N (a container's) has ours, only its file system differs.
    PtyPair pty;
    LockFileCleanup cleanup(lock_files::NamesOfDevice(pty.SlavePath()));
    PtyOfTheSameNumberElsewhere twin(pty.SlavePath());
    if (!twin.Held()) GTEST_SKIP() << "no devpts instance of our own here: " << twin.Why().toStdString();
    struct stat ours {};
    ASSERT_EQ(::stat(pty.SlaveName().c_str(), &ours), 0);
    // The twin's flock as /proc/locks lists it: "1: FLOCK  ADVISORY  WRITE PID MAJ:MIN:INODE 0 EOF".
    QFile locks(QStringLiteral("/proc/locks"));
    ASSERT_TRUE(locks.open(QIODevice::ReadOnly));
    bool listed = false;
    for (const QString& line : QString::fromLatin1(locks.readAll()).split(QLatin1Char('\n'))) {
        const QStringList f = line.simplified().split(QLatin1Char(' '));
        const QStringList node = f.value(5).split(QLatin1Char(':'));
        listed |= f.value(1) == QLatin1String("FLOCK") && f.value(4) == QString::number(twin.Pid()) &&
                  node.value(2) == QString::number(ours.st_ino) &&
                  (node.value(0).toUInt(nullptr, 16) != major(ours.st_dev) ||
                   node.value(1).toUInt(nullptr, 16) != minor(ours.st_dev));
    }
    EXPECT_TRUE(listed) << "the twin's flock, on an inode of our number";

    TBComPort port;
    port.SetPort(pty.SlaveName());
    EXPECT_NO_THROW(port.Open());
    EXPECT_TRUE(pty.SlaveLockedByFlock()) << "held by our own flock";
}

TEST(ComPortHeld, TwoPortsLinkedUnderOneNameInTwoFoldersDoNotHoldEachOther) {
    // Two simulators' links, /tmp/a/gen and /tmp/b/gen, are two ports.
    HeldPort first, second;
    const QString name = QStringLiteral("fgen-gen-%1").arg(::getpid());
    const QString bareLock = QStringLiteral("LCK..") + name;
    const QString firstLink = first.Dir.filePath(name), secondLink = second.Dir.filePath(name);
    LockFileCleanup cleanup({bareLock, lock_files::QtName(firstLink), lock_files::QtName(secondLink)});
    ASSERT_TRUE(QFile::link(first.Device, firstLink));
    ASSERT_TRUE(QFile::link(second.Device, secondLink));
    TBComPort a, b;
    a.SetPort(firstLink.toStdString());
    b.SetPort(secondLink.toStdString());
    ASSERT_TRUE(a.Open());
    const Failure f = FailureOf([&] { b.Open(); });
    EXPECT_EQ(f.Message, "(no failure)") << f.Reason;
    EXPECT_TRUE(b.Connected());
    EXPECT_EQ(lock_files::Read(bareLock), std::nullopt) << "a link's bare name outside /dev is no port's name";
    a.WriteStr("1\r");
    b.WriteStr("2\r");
    EXPECT_EQ(first.Pty.ReadExactly(2), "1\r");
    EXPECT_EQ(second.Pty.ReadExactly(2), "2\r");
}

TEST(ComPortHeld, ALinkWithTheLongestNameConnects) {
    // Its lock names are longer than a file name may be: no program can
    // hold them, so they hold nothing.
    HeldPort held;
    const QString link = held.Dir.filePath(QString(255, QLatin1Char('g')));
    ASSERT_TRUE(QFile::link(held.Device, link));
    TBComPort port;
    port.SetPort(link.toStdString());
    const Failure f = FailureOf([&] { port.Open(); });
    EXPECT_EQ(f.Message, "(no failure)") << f.Reason;
    EXPECT_TRUE(port.Connected());
}

TEST(ComPort, OpensTheDeviceOncePerOpen) {
    PtyPair pty;
    OpenCounter opens(pty.SlavePath());
    ASSERT_TRUE(opens.Watching());
    TBComPort port;
    port.SetPort(pty.SlavePath().toStdString());
    port.Open();
    EXPECT_EQ(opens.Opens(), 1) << "every open raises DTR and RTS again on a real port";
    port.Close();
    port.Open();
    EXPECT_EQ(opens.Opens(), 2);
}

TEST(ComPort, ACharacterDeviceThatIsNoTerminalIsNotOpened) {
    // A device node of our own for what /dev/null is, so that no other
    // program's opens are counted.
    QTemporaryDir dir;
    const QString node = dir.filePath("not-a-tty");
    struct stat null {};
    ASSERT_EQ(::stat("/dev/null", &null), 0);
    if (::mknod(node.toLocal8Bit().constData(), S_IFCHR | 0666, null.st_rdev) != 0)
        GTEST_SKIP() << "cannot make a device node here";
    OpenCounter opens(node);
    TBComPort port;
    port.SetPort(node.toStdString());
    const Failure f = FailureOf([&] { port.Open(); });
    EXPECT_EQ(f.Message, ComPortMessages::SetupCommFailed);
    EXPECT_TRUE(QString::fromStdString(f.Reason).contains("not a terminal device")) << f.Reason;
    EXPECT_EQ(opens.Opens(), 0) << "opening some devices has effects of its own (a watchdog starts counting)";
}

TEST(ComPort, WriteOnASuspendedLineFailsWithinTheTimeOutAndIsDropped) {
    PtyPair pty;
    TBComPort port;
    port.SetPort(pty.SlavePath().toStdString());
    // A bound of 150 ms for this write rather than the stored 1.8 s.
    port.WriteTotalConstant = 70;
    port.WriteTotalMultiplier = 10;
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
    port.WriteStr("42\r");
    EXPECT_EQ(pty.ReadExactly("42\r"), "42\r") << "nothing of the dropped command came first";
    EXPECT_EQ(pty.Unread(), "");
}

TEST(ComPort, HungUpLineFailsWritesButCloses) {
    PtyPair pty;
    TBComPort port;
    port.SetPort(pty.SlavePath().toStdString());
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
        port.SetPort(pty.SlavePath().toStdString());
        port.Open();
        port.WriteStr(std::to_string(1000 + i) + "\r");
        port.Close();
    }
    std::string expected;
    for (int i = 0; i < 20; ++i) expected += std::to_string(1000 + i) + "\r";
    EXPECT_EQ(pty.ReadExactly(expected), expected);
    EXPECT_EQ(pty.Unread(), "");
}

TEST(ComPort, ALinkToAHeldPortDoesNotGetRoundTheLock) {
    HeldPort held;
    ASSERT_TRUE(QFileInfo(held.Link).isSymLink());
    PortHolderProcess holder(held.Link);
    ASSERT_TRUE(holder.Held()) << holder.FirstLine().toStdString();
    TBComPort port;
    port.SetPort(held.Device.toStdString());
    EXPECT_EQ(MessageOf([&] { port.Open(); }), ComPortMessages::PortBusy);
}

TEST(ComPort, WriteTimeoutBound) {
    TBComPort port;
    EXPECT_EQ(port.WriteTimeoutMs(2), 1200);
    EXPECT_EQ(port.WriteTimeoutMs(8), 1800);
}

} // namespace
