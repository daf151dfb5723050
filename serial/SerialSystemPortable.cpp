// The serial component's calls to the system where no system-specific file
// exists: Qt SerialPort's portable calls.
#include "serial/SerialSystem.h"

#include "serial/EComPort.h"

#include <QFileInfo>
#include <QSerialPort>
#include <QSerialPortInfo>

namespace SerialSystem {

QString DevicePath(const QString& port) { return QSerialPortInfo(port).systemLocation(); }

void CheckIsTerminal(const QString& path) {
    // Without the system's own calls, only the names the system lists as
    // serial ports are accepted.
    for (const QSerialPortInfo& info : QSerialPortInfo::availablePorts())
        if (info.systemLocation() == path || info.portName() == path) return;
    if (!QFileInfo::exists(path)) throw EComPort(ComPortMessages::NoSuchPort, path.toStdString() + ": not found");
    throw EComPort(ComPortMessages::NoSuchPort, path.toStdString() + ": not a serial port");
}

void DiscardInput(QSerialPort& device) {
    if (!device.clear(QSerialPort::Input) && device.error() != QSerialPort::ResourceError)
        throw EComPort(ComPortMessages::PurgeCommFailed, device.errorString().toStdString());
}

void DiscardOutput(QSerialPort& device) { device.clear(QSerialPort::Output); }

QStringList SerialPortNames() {
    QStringList names;
    for (const QSerialPortInfo& info : QSerialPortInfo::availablePorts()) names << info.systemLocation();
    return names;
}

} // namespace SerialSystem
