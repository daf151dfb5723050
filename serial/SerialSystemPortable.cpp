// The serial component's calls to the system where no system-specific file
// exists: Qt SerialPort's portable calls. Qt holds the port by its own lock
// file and the system's exclusive open.
#include "serial/SerialSystem.h"

#include "serial/EComPort.h"

#include <QDeadlineTimer>
#include <QFileInfo>
#include <QSerialPort>
#include <QSerialPortInfo>

#include <algorithm>

namespace {

// Without the system's own calls, only the names the system lists as serial
// ports are accepted.
void CheckIsSerialPort(const QString& path) {
    for (const QSerialPortInfo& info : QSerialPortInfo::availablePorts())
        if (info.systemLocation() == path || info.portName() == path) return;
    if (!QFileInfo::exists(path)) throw EComPort(ComPortMessages::NoSuchPort, path.toStdString() + ": not found");
    throw EComPort(ComPortMessages::NoSuchPort, path.toStdString() + ": not a serial port");
}

class TQtDevice final : public SerialSystem::TDevice {
public:
    TQtDevice(const QString& path, const SerialSystem::TLineSettings& settings);
    ~TQtDevice() override { fPort.close(); }
    void Write(std::string_view data, std::int64_t timeoutMs) override;
    void DiscardInput() override;

private:
    QSerialPort fPort;
};

TQtDevice::TQtDevice(const QString& path, const SerialSystem::TLineSettings& settings) {
    fPort.setPortName(path);
    // Write-only: nothing is read, and a read watcher on a line whose far end
    // hung up would wake the program endlessly.
    if (!fPort.open(QIODevice::WriteOnly)) {
        const QSerialPort::SerialPortError error = fPort.error();
        const std::string reason = path.toStdString() + ": " + fPort.errorString().toStdString();
        if (error == QSerialPort::DeviceNotFoundError) throw EComPort(ComPortMessages::NoSuchPort, reason);
        if (error == QSerialPort::PermissionError) throw EComPort(ComPortMessages::PortBusy, reason);
        throw EComPort(ComPortMessages::SetupCommFailed, reason);
    }
    const bool lineOk = fPort.setBaudRate(settings.BaudRate) && fPort.setDataBits(QSerialPort::Data8) &&
                        fPort.setParity(QSerialPort::NoParity) && fPort.setStopBits(QSerialPort::OneStop) &&
                        fPort.setFlowControl(QSerialPort::NoFlowControl);
    if (!lineOk)
        throw EComPort(ComPortMessages::SetCommStateFailed, path.toStdString() + ": " + fPort.errorString().toStdString());
    // DTR and RTS inactive; a port without modem lines refuses, which is no failure.
    fPort.setDataTerminalReady(false);
    fPort.setRequestToSend(false);
    fPort.clearError();
}

void TQtDevice::Write(std::string_view data, std::int64_t timeoutMs) {
    // Finished means on the wire: on Windows the overlapped write that
    // waitForBytesWritten waits for completes when the driver has sent the
    // bytes, bounded by the same deadline.
    const QDeadlineTimer deadline(timeoutMs);
    fPort.clearError();
    const auto fail = [&](const std::string& reason) {
        // Drop what did not go out, so that a stale command never arrives late.
        fPort.clear(QSerialPort::Output);
        fPort.clearError();
        throw EComPort(ComPortMessages::WriteFailed, reason);
    };
    if (fPort.write(data.data(), static_cast<qint64>(data.size())) != static_cast<qint64>(data.size()))
        fail(fPort.errorString().toStdString());
    while (fPort.bytesToWrite() > 0) {
        if (deadline.hasExpired()) fail("write time-out");
        if (!fPort.waitForBytesWritten(static_cast<int>(std::clamp<qint64>(deadline.remainingTime(), 1, 0x7FFFFFFF))) &&
            fPort.error() != QSerialPort::NoError && fPort.error() != QSerialPort::TimeoutError)
            fail(fPort.errorString().toStdString());
    }
    if (fPort.error() != QSerialPort::NoError && fPort.error() != QSerialPort::TimeoutError)
        fail(fPort.errorString().toStdString());
}

void TQtDevice::DiscardInput() {
    if (!fPort.clear(QSerialPort::Input) && fPort.error() != QSerialPort::ResourceError)
        throw EComPort(ComPortMessages::PurgeCommFailed, fPort.errorString().toStdString());
}

} // namespace

namespace SerialSystem {

QString DevicePath(const QString& port) { return QSerialPortInfo(port).systemLocation(); }

std::unique_ptr<TDevice> Open(const QString& path, const TLineSettings& settings) {
    CheckIsSerialPort(path);
    return std::make_unique<TQtDevice>(path, settings);
}

QStringList SerialPortNames() {
    QStringList names;
    for (const QSerialPortInfo& info : QSerialPortInfo::availablePorts()) names << info.systemLocation();
    return names;
}

} // namespace SerialSystem
