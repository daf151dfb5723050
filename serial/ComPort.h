// TBComPort: the serial link to the generator.
//
// Open opens the device once and holds it against other programs by every
// means they look at: lock files in the system's lock folder, an flock on
// the device and the terminal's exclusive mode. A port that another program
// holds by any of them is refused with "Порт занят другой программой", and
// the reason names the holder (the process and its lock file, flock or
// exclusive mode). Then it applies 9600 8N1, no flow control, DTR and RTS
// inactive. Only character devices that are terminals are opened: anything
// else is refused before a byte could be written to it. On Windows the
// system itself keeps a port to one open handle: a port held elsewhere is
// refused with the same message, and the reason is the system's.
//
// WriteStr is synchronous: it returns when the bytes have left the port (the
// driver's queue drained; on Windows, when the system reports the overlapped
// write finished), bounded by the write time-outs:
// WriteTotalConstant + WriteTotalMultiplier per byte; a write that fails
// drops what did not go out. Close discards unread input, never output, and
// releases every hold. A port that is open is closed when the component is
// destroyed.
//
// Every failure is an EComPort with one of the messages of EComPort.h and,
// as its reason, the system's explanation.
#pragma once

#include "core/Classes.h"

#include <cstdint>
#include <memory>
#include <string>

namespace SerialSystem {
class TDevice;
}

class TBComPort : public TObject {
public:
    TBComPort();
    ~TBComPort() override;
    TBComPort(const TBComPort&) = delete;
    TBComPort& operator=(const TBComPort&) = delete;

    // A bare name (ttyUSB0) means /dev/ttyUSB0; a path is used as it stands.
    // On Windows the name (COM3) means the device \\.\COM3. UTF-8.
    const std::string& Port() const { return fPort; }
    void SetPort(const std::string& value);

    // Open and Close return true or raise EComPort; they never return false.
    // Opening an open port and closing a closed one do nothing.
    bool Open();
    bool Close();
    bool Connected() const { return fConnected; }
    // The open port's device has hung up (unplugged, or a pseudo-terminal
    // whose far end has gone): writes will fail until it is opened again.
    bool HungUp() const;
    // Writes every byte of `data` or raises; returns the number written.
    std::int32_t WriteStr(const std::string& data);

    // Stored settings.
    std::int32_t BaudRate = 9600;
    std::int32_t WriteTotalMultiplier = 100;
    std::int32_t WriteTotalConstant = 1000;

    // The longest a write of `bytes` bytes may take, in milliseconds.
    std::int64_t WriteTimeoutMs(std::int64_t bytes) const;

    // The device path that Port names.
    static std::string DevicePath(const std::string& port);
    // Whether Port names a serial server on the network (rfc2217://,
    // socket://) rather than a device.
    static bool IsNetworkPort(const std::string& port);

private:
    void CloseDevice();

    std::string fPort = "COM2";
    bool fConnected = false;
    std::unique_ptr<SerialSystem::TDevice> fDevice;
};
