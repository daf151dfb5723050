#include "serial/ComPort.h"

#include "serial/EComPort.h"
#include "serial/SerialSystem.h"
#include "serial/net/NetDevice.h"
#include "serial/net/NetPortName.h"

TBComPort::TBComPort() = default;

TBComPort::~TBComPort() {
    try {
        Close();
    } catch (...) {
        // A destructor must not throw; the device is closed regardless.
        CloseDevice();
    }
}

std::string TBComPort::DevicePath(const std::string& port) {
    // A network port's name is its own path.
    if (NetSerial::ParsePortName(port).IsNetwork) return port;
    return SerialSystem::DevicePath(port);
}

bool TBComPort::IsNetworkPort(const std::string& port) { return NetSerial::ParsePortName(port).IsNetwork; }

std::int64_t TBComPort::WriteTimeoutMs(std::int64_t bytes) const {
    // Negative settings mean "no limit" in the stored form; treat them as the
    // longest wait the stored form can express rather than wrapping around.
    if (WriteTotalMultiplier < 0 || WriteTotalConstant < 0) return std::int64_t(0xFFFFFFFFu);
    return std::int64_t(WriteTotalConstant) + std::int64_t(WriteTotalMultiplier) * bytes;
}

void TBComPort::SetPort(const std::string& value) {
    if (value == fPort) return;
    if (fConnected) throw EComPort(TComPortFailure::PortChangedWhileOpen);
    fPort = value;
}

bool TBComPort::Open() {
    if (fConnected) return true;
    const SerialSystem::TLineSettings settings{BaudRate, WriteTotalMultiplier, WriteTotalConstant};
    const NetSerial::TParsedPortName net = NetSerial::ParsePortName(fPort);
    if (!net.IsNetwork)
        fDevice = SerialSystem::Open(DevicePath(fPort), settings);
    else if (net.Name)
        fDevice = NetSerial::Open(*net.Name, fPort, settings);
    else
        Raise(TComPortFailure::NoSuchPort, fPort, net.Error);
    fConnected = true;
    return true;
}

bool TBComPort::Close() {
    if (!fConnected) return true;
    // Drop what arrived and was never read. Output is left alone: every
    // command WriteStr reported as written must still reach the far end.
    fDevice->DiscardInput();
    CloseDevice();
    return true;
}

void TBComPort::CloseDevice() {
    fDevice.reset();
    fConnected = false;
}

bool TBComPort::HungUp() const { return fDevice && fDevice->HungUp(); }

std::int32_t TBComPort::WriteStr(const std::string& data) {
    if (data.empty()) return 0;
    if (!fDevice) throw EComPort(TComPortFailure::WriteFailed, "the port is not open");
    fDevice->Write(data, WriteTimeoutMs(static_cast<std::int64_t>(data.size())));
    return static_cast<std::int32_t>(data.size());
}
