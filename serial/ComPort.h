// TBComPort: the serial link to the generator, over Qt SerialPort.
//
// Open applies 9600 8N1, no flow control, DTR and RTS inactive, and holds the
// port exclusively (a lock file and the terminal's exclusive mode, the way
// other serial programs do). WriteStr is synchronous and bounded by the write
// time-outs: WriteTotalConstant + WriteTotalMultiplier per byte. A port that
// is open is closed when the component is destroyed.
//
// Only character devices that accept terminal settings are opened; anything
// else is refused before a byte could be written. Every failure is an
// EComPort with one of the messages of EComPort.h.
#pragma once

#include "core/Classes.h"

#include <QString>

#include <cstdint>
#include <memory>
#include <string>

class QSerialPort;

class TBComPort : public TObject {
public:
    TBComPort();
    ~TBComPort() override;
    TBComPort(const TBComPort&) = delete;
    TBComPort& operator=(const TBComPort&) = delete;

    // A bare name (ttyUSB0) means /dev/ttyUSB0; a path is used as it stands.
    QString Port() const { return fPort; }
    void SetPort(const QString& value);

    bool Open();
    bool Close();
    bool Connected() const { return fConnected; }
    // Writes every byte of `data` or raises; returns the number written.
    std::int32_t WriteStr(const std::string& data);

    // Stored settings.
    std::int32_t BaudRate = 9600;
    std::int32_t InBufSize = 2048;
    std::int32_t WriteTotalMultiplier = 100;
    std::int32_t WriteTotalConstant = 1000;

    // The longest a write of `bytes` bytes may take, in milliseconds.
    std::int64_t WriteTimeoutMs(std::int64_t bytes) const;

    // The device path that Port names.
    static QString DevicePath(const QString& port);

private:
    void CloseDevice();

    QString fPort = QStringLiteral("COM2");
    bool fConnected = false;
    std::unique_ptr<QSerialPort> fDevice;
};
