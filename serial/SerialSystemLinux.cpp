// The serial component's calls to Linux.
#include "serial/SerialSystem.h"

#include "serial/EComPort.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSerialPort>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

namespace {

std::string SystemReason(const QString& path, int err) { return path.toStdString() + ": " + std::strerror(err); }

} // namespace

namespace SerialSystem {

QString DevicePath(const QString& port) {
    return port.contains(QLatin1Char('/')) ? port : QStringLiteral("/dev/") + port;
}

void CheckIsTerminal(const QString& path) {
    const QByteArray native = path.toLocal8Bit();
    struct stat st {};
    if (::stat(native.constData(), &st) != 0) {
        const int err = errno;
        if (err == EACCES || err == EPERM) throw EComPort(ComPortMessages::PortBusy, SystemReason(path, err));
        throw EComPort(ComPortMessages::NoSuchPort, SystemReason(path, err));
    }
    if (!S_ISCHR(st.st_mode))
        throw EComPort(ComPortMessages::NoSuchPort, path.toStdString() + ": not a character device");
    // O_NONBLOCK: a line without carrier must not hang the open.
    const int fd = ::open(native.constData(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        const int err = errno;
        if (err == EACCES || err == EPERM || err == EBUSY)
            throw EComPort(ComPortMessages::PortBusy, SystemReason(path, err));
        if (err == ENOENT || err == ENXIO || err == ENODEV)
            throw EComPort(ComPortMessages::NoSuchPort, SystemReason(path, err));
        throw EComPort(ComPortMessages::SetupCommFailed, SystemReason(path, err));
    }
    const bool terminal = ::isatty(fd) == 1;
    ::close(fd);
    if (!terminal) throw EComPort(ComPortMessages::SetupCommFailed, path.toStdString() + ": not a terminal device");
}

void DiscardInput(QSerialPort& device) {
    // A line whose far end hung up refuses this with EIO.
    if (::tcflush(device.handle(), TCIFLUSH) != 0 && errno != EIO)
        throw EComPort(ComPortMessages::PurgeCommFailed, std::strerror(errno));
}

void DiscardOutput(QSerialPort& device) {
    // Qt's own write buffer first, then what the kernel still holds.
    device.clear(QSerialPort::Output);
    ::tcflush(device.handle(), TCOFLUSH);
}

QStringList SerialPortNames() {
    // The names are read from sysfs rather than through QSerialPortInfo,
    // which asks udev for every detail of every terminal (thousands of files
    // opened, tens of milliseconds at start-up) when only names are needed.
    // Every terminal the kernel knows is under /sys/class/tty; the serial
    // ports among them are the ones bound to a device driver. Nothing is
    // opened: a serial-core port whose UART type reads 0 is a placeholder
    // without hardware and is left out by its sysfs attribute alone.
    const QString root = QStringLiteral("/sys/class/tty");
    const QDir dir(root);
    if (!dir.exists() || !dir.isReadable())
        throw EComPort(ComPortMessages::PortListFailed, root.toStdString() + " cannot be read");
    QStringList names;
    for (const QString& name : dir.entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::System)) {
        const QString base = root + QLatin1Char('/') + name;
        if (!QFileInfo::exists(base + QStringLiteral("/device/driver"))) continue;
        QFile type(base + QStringLiteral("/type"));
        if (type.open(QIODevice::ReadOnly) && type.readAll().trimmed() == "0") continue;
        names << QStringLiteral("/dev/") + name;
    }
    return names;
}

} // namespace SerialSystem
