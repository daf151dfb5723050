#include "serial/ComPort.h"

#include "serial/EComPort.h"
#include "serial/SerialSystem.h"

#include <QDeadlineTimer>
#include <QFileInfo>
#include <QSerialPort>

#include <algorithm>

TBComPort::TBComPort() = default;

TBComPort::~TBComPort() {
    try {
        Close();
    } catch (...) {
        // A destructor must not throw; the device is closed regardless.
        CloseDevice();
    }
}

QString TBComPort::DevicePath(const QString& port) { return SerialSystem::DevicePath(port); }

std::int64_t TBComPort::WriteTimeoutMs(std::int64_t bytes) const {
    // Negative settings mean "no limit" in the stored form; treat them as the
    // longest wait a QDeadlineTimer can express rather than wrapping around.
    if (WriteTotalMultiplier < 0 || WriteTotalConstant < 0) return std::int64_t(0xFFFFFFFFu);
    return std::int64_t(WriteTotalConstant) + std::int64_t(WriteTotalMultiplier) * bytes;
}

void TBComPort::SetPort(const QString& value) {
    if (value == fPort) return;
    if (fConnected) throw EComPort(ComPortMessages::PortChangeWhileOpen);
    fPort = value;
}

bool TBComPort::Open() {
    if (fConnected) return true;
    // The lock that keeps other programs out is named after the device
    // itself, so that a link to it cannot get round the lock.
    QString path = DevicePath(fPort);
    SerialSystem::CheckIsTerminal(path);
    if (const QString real = QFileInfo(path).canonicalFilePath(); !real.isEmpty()) path = real;

    auto device = std::make_unique<QSerialPort>();
    device->setPortName(path);
    // Write-only: the panel never reads, and a read watcher on a line whose
    // far end hung up would wake the program endlessly.
    if (!device->open(QIODevice::WriteOnly)) {
        const QSerialPort::SerialPortError error = device->error();
        const std::string reason = device->errorString().toStdString();
        if (error == QSerialPort::DeviceNotFoundError) throw EComPort(ComPortMessages::NoSuchPort, reason);
        if (error == QSerialPort::PermissionError) throw EComPort(ComPortMessages::PortBusy, reason);
        throw EComPort(ComPortMessages::SetupCommFailed, reason);
    }
    fDevice = std::move(device);
    fConnected = true;
    try {
        // Qt's own read buffer; nothing is read, so it stays empty.
        fDevice->setReadBufferSize(InBufSize);
        const bool lineOk = fDevice->setBaudRate(BaudRate) && fDevice->setDataBits(QSerialPort::Data8) &&
                            fDevice->setParity(QSerialPort::NoParity) &&
                            fDevice->setStopBits(QSerialPort::OneStop) &&
                            fDevice->setFlowControl(QSerialPort::NoFlowControl);
        if (!lineOk)
            throw EComPort(ComPortMessages::SetCommStateFailed, fDevice->errorString().toStdString());
        // DTR and RTS held inactive. A pseudo-terminal has no modem lines, so
        // a refusal here is no failure of the link.
        fDevice->setDataTerminalReady(false);
        fDevice->setRequestToSend(false);
        fDevice->clearError();
    } catch (...) {
        CloseDevice();
        throw;
    }
    return true;
}

bool TBComPort::Close() {
    if (!fConnected) return true;
    // Drop what arrived and was never read. Output is left alone: every
    // command WriteStr reported as written must still reach the far end.
    SerialSystem::DiscardInput(*fDevice);
    CloseDevice();
    return true;
}

void TBComPort::CloseDevice() {
    if (fDevice) {
        fDevice->close();
        fDevice.reset();
    }
    fConnected = false;
}

std::int32_t TBComPort::WriteStr(const std::string& data) {
    if (data.empty()) return 0;
    if (!fDevice || !fDevice->isOpen()) throw EComPort(ComPortMessages::WriteFailed, "the port is not open");

    const QDeadlineTimer deadline(WriteTimeoutMs(static_cast<std::int64_t>(data.size())));
    fDevice->clearError();
    const auto fail = [&](const std::string& reason) {
        // Drop what did not go out, so that a stale command never arrives late.
        SerialSystem::DiscardOutput(*fDevice);
        fDevice->clearError();
        throw EComPort(ComPortMessages::WriteFailed, reason);
    };
    if (fDevice->write(data.data(), static_cast<qint64>(data.size())) != static_cast<qint64>(data.size()))
        fail(fDevice->errorString().toStdString());
    while (fDevice->bytesToWrite() > 0) {
        if (deadline.hasExpired()) fail("write time-out");
        if (!fDevice->waitForBytesWritten(static_cast<int>(std::clamp<qint64>(deadline.remainingTime(), 1, 0x7FFFFFFF))) &&
            fDevice->error() != QSerialPort::NoError && fDevice->error() != QSerialPort::TimeoutError)
            fail(fDevice->errorString().toStdString());
    }
    if (fDevice->error() != QSerialPort::NoError && fDevice->error() != QSerialPort::TimeoutError)
        fail(fDevice->errorString().toStdString());
    return static_cast<std::int32_t>(data.size());
}
