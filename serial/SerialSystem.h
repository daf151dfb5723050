// What the serial component asks of the operating system: the device a port
// name means, an open device held exclusively, and the list of serial ports.
// One backend per system answers (posix/ on Linux and other POSIX systems,
// win32/ on Windows);
// nothing else in the serial library calls the system directly. Plain C++:
// names and paths are UTF-8 (on POSIX, the bytes the system is given).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace SerialSystem {

// The device path that a port name means: a bare name is a device of the
// system's device folder, a path is used as it stands.
std::string DevicePath(const std::string& port);

// What Open applies besides the fixed 8 data bits, no parity, one stop bit,
// no flow control and DTR and RTS inactive: the component's stored settings.
// The write time-outs are for a system that keeps them with the port (a
// negative value means all ones there); every Write is also given its bound.
struct TLineSettings {
    std::int32_t BaudRate;
    std::int32_t WriteTotalMultiplier = 100;
    std::int32_t WriteTotalConstant = 1000;
};

// A serial device that is open and held against other programs. Destroying it
// releases every hold and closes it; what was written is not discarded.
class TDevice {
public:
    virtual ~TDevice() = default;
    // Writes every byte of `data` and waits until they have left the port,
    // within `timeoutMs`, or raises EComPort with the write message. A write
    // that fails drops what did not go out, so that a stale command never
    // reaches the far end late.
    virtual void Write(std::string_view data, std::int64_t timeoutMs) = 0;
    // Drops bytes that arrived and were never read. Raises EComPort with the
    // purge message when the system refuses, unless the line's far end has
    // hung up: that must not keep the user from disconnecting.
    virtual void DiscardInput() = 0;
    // The device has hung up: its far end went (a pseudo-terminal's master
    // closed) or it was unplugged. Nothing written to it arrives any more.
    virtual bool HungUp() const { return false; }
};

// Opens the device at `path` once, holds it exclusively and applies the line
// settings. What is no terminal is refused before a byte could be written to
// it, and a port another program holds is refused before it is opened where
// that can be told. Raises EComPort with the user's message and, as its
// reason, the system's explanation in plain words.
std::unique_ptr<TDevice> Open(const std::string& path, const TLineSettings& settings);

// The names of the serial ports the system knows (device paths), in no
// particular order. Raises EComPort when the list cannot be read.
std::vector<std::string> SerialPortNames();

// Sorts `names` (UTF-8) ascending by the user's collation, ignoring case, so
// that COM10 comes before COM2; names equal but for case keep their order.
void SortByUserCollation(std::vector<std::string>& names);

} // namespace SerialSystem
