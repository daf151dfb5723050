// The serial device on Windows: not there yet. Every call raises, so that the
// rest of the Windows build can be put together around it.
#include "serial/SerialSystem.h"

#include "serial/EComPort.h"

#include <algorithm>

namespace SerialSystem {

std::string DevicePath(const std::string& port) { return "\\\\.\\" + port; }

std::unique_ptr<TDevice> Open(const std::string& path, const TLineSettings&) {
    throw EComPort(TComPortFailure::OpenFailed, path + ": no serial backend on Windows yet");
}

std::vector<std::string> SerialPortNames() {
    throw EComPort(TComPortFailure::PortListUnreadable, "no serial backend on Windows yet");
}

void SortByUserCollation(std::vector<std::string>& names) { std::stable_sort(names.begin(), names.end()); }

} // namespace SerialSystem
