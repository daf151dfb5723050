// Holds a serial port the way a second program would, says "held" and keeps
// it until stdin closes:
//   port_holder PORT                    with the panel's serial component
//   port_holder --flock PATH            opens PATH and takes an flock on it
//   port_holder --excl PATH             opens PATH and sets exclusive mode (TIOCEXCL)
//   port_holder --lock-file NAME [PATH] writes the lock file NAME in the lock
//                                       folder with its own process id, and
//                                       opens PATH too when given
//   port_holder --qt PATH               opens PATH with Qt SerialPort, as a
//                                       program on it does (its lock file,
//                                       then the device in exclusive mode)
//   port_holder --pty-numbered N        makes pseudo-terminals in its own
//                                       devpts instance until one is number
//                                       N (a fresh instance numbers from 0),
//                                       opens its slave and takes an flock
//                                       on it
// On failure it says "failed: " and why, and exits with status 1.
#include "serial/ComPort.h"
#include "serial/EComPort.h"
#include "support/LockFiles.h"

#include <QCoreApplication>
#include <QFile>
#include <QSerialPort>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <iostream>
#include <string>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace {

int Fail(const std::string& why) {
    std::printf("failed: %s\n", why.c_str());
    return 1;
}

int OpenRaw(const char* path) { return ::open(path, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC); }

void WaitForStdinToClose() {
    std::printf("held\n");
    std::fflush(stdout);
    std::string line;
    while (std::getline(std::cin, line)) {
    }
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const std::string mode = argc > 1 ? argv[1] : "";
    if (argc == 3 && mode == "--flock") {
        const int fd = OpenRaw(argv[2]);
        if (fd < 0) return Fail(std::strerror(errno));
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0) return Fail(std::string("flock: ") + std::strerror(errno));
        WaitForStdinToClose();
        return 0;
    }
    if (argc == 3 && mode == "--excl") {
        const int fd = OpenRaw(argv[2]);
        if (fd < 0) return Fail(std::strerror(errno));
        if (::ioctl(fd, TIOCEXCL) != 0) return Fail(std::string("TIOCEXCL: ") + std::strerror(errno));
        WaitForStdinToClose();
        // Others (the test's own pseudo-terminal) keep the terminal open, so
        // the mode would outlast this program.
        ::ioctl(fd, TIOCNXCL);
        return 0;
    }
    if (argc == 3 && mode == "--qt") {
        QSerialPort serial(QString::fromLocal8Bit(argv[2]));
        if (!serial.open(QIODevice::ReadWrite)) return Fail(serial.errorString().toStdString());
        WaitForStdinToClose();
        return 0;
    }
    if (argc == 3 && mode == "--pty-numbered") {
        const unsigned wanted = static_cast<unsigned>(std::strtoul(argv[2], nullptr, 10));
        // Every master stays open until the end, so that the numbers below
        // the one wanted stay taken.
        for (;;) {
            const int master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
            if (master < 0) return Fail(std::string("posix_openpt: ") + std::strerror(errno));
            unsigned number = 0;
            if (::ioctl(master, TIOCGPTN, &number) != 0) return Fail(std::string("TIOCGPTN: ") + std::strerror(errno));
            if (number > wanted) return Fail("number " + std::to_string(wanted) + " is taken");
            if (number < wanted) continue;
            char name[64];
            if (::unlockpt(master) != 0 || ::ptsname_r(master, name, sizeof name) != 0)
                return Fail(std::string("unlockpt: ") + std::strerror(errno));
            const int slave = OpenRaw(name);
            if (slave < 0) return Fail(std::string(name) + ": " + std::strerror(errno));
            if (::flock(slave, LOCK_EX | LOCK_NB) != 0) return Fail(std::string("flock: ") + std::strerror(errno));
            WaitForStdinToClose();
            return 0;
        }
    }
    if ((argc == 3 || argc == 4) && mode == "--lock-file") {
        const QString name = QString::fromLocal8Bit(argv[2]);
        if (!lock_files::Write(name, lock_files::UucpContent(::getpid()))) return Fail("cannot write the lock file");
        const int fd = argc == 4 ? OpenRaw(argv[3]) : -1;
        if (argc == 4 && fd < 0) {
            QFile::remove(lock_files::Folder() + QLatin1Char('/') + name);
            return Fail(std::strerror(errno));
        }
        WaitForStdinToClose();
        if (lock_files::Read(name) == lock_files::UucpContent(::getpid()))
            QFile::remove(lock_files::Folder() + QLatin1Char('/') + name);
        return 0;
    }
    if (argc != 2 || mode.starts_with("--")) {
        std::fprintf(stderr, "usage: port_holder PORT | --flock PATH | --excl PATH | --lock-file NAME [PATH] | --qt PATH | "
                             "--pty-numbered N\n");
        return 2;
    }
    TBComPort port;
    try {
        port.SetPort(argv[1]);
        port.Open();
    } catch (const EComPort& e) {
        return Fail(e.what());
    }
    WaitForStdinToClose();
    return 0;
}
