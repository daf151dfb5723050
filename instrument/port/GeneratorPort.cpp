#include "instrument/port/GeneratorPort.h"

#include "core/FrequencyCommand.h"
#include "core/MessageText.h"
#include "serial/ComPort.h"
#include "serial/EComPort.h"

#include <QMetaObject>

#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <sys/stat.h>

namespace {

// The device a path leads to now (links followed); 0 when none.
dev_t DeviceAt(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0 || !S_ISCHR(st.st_mode)) return 0;
    return st.st_rdev;
}

// The first line of a small sysfs file; empty when there is none.
std::string ReadLine(const std::string& path) {
    std::ifstream in(path);
    std::string line;
    std::getline(in, line);
    return line;
}

// The serial number of the USB device a terminal belongs to (its sysfs
// device, or one of the few folders above it, has idVendor and serial).
std::string UsbSerialNumber(const std::string& devicePath) {
    std::error_code error;
    const std::filesystem::path device = std::filesystem::canonical(devicePath, error);
    if (error) return {};
    std::filesystem::path folder =
        std::filesystem::canonical("/sys/class/tty/" + device.filename().string() + "/device", error);
    for (int up = 0; !error && up < 4 && folder.has_relative_path(); ++up, folder = folder.parent_path())
        if (std::filesystem::exists(folder / "idVendor", error)) return ReadLine(folder / "serial");
    return {};
}

// Text fit for a field of *IDN?: printable ASCII without the separators.
std::string IdentityField(std::string text) {
    for (char& c : text)
        if (c <= ' ' || c > '~' || c == ',' || c == ';' || c == '"' || c == '\'') c = '_';
    return text.empty() ? std::string("0") : text;
}

} // namespace

TGeneratorPort::TGeneratorPort(std::string name, QObject* parent)
    : QObject(parent), fName(std::move(name)), fNetwork(TBComPort::IsNetworkPort(fName)) {
    fWatch.setInterval(kWatchMs);
    connect(&fWatch, &QTimer::timeout, this, [this] { Watch(); });
}

TGeneratorPort::~TGeneratorPort() {
    fWatch.stop();
    std::lock_guard lock(fMutex);
    fPort.reset();
}

std::string TGeneratorPort::DevicePath() const { return TBComPort::DevicePath(fName); }

std::string TGeneratorPort::SerialNumber() const {
    if (std::string usb = UsbSerialNumber(DevicePath()); !usb.empty()) return IdentityField(usb);
    const std::string path = DevicePath();
    if (path.starts_with("/dev/")) return IdentityField(path.substr(5));
    return IdentityField(std::filesystem::path(path).filename().string());
}

void TGeneratorPort::Open() {
    std::lock_guard lock(fMutex);
    auto port = std::make_unique<TBComPort>();
    port->SetPort(fName);
    port->Open();
    struct stat named {};
    fReopens = !(::lstat(DevicePath().c_str(), &named) == 0 && !S_ISLNK(named.st_mode) &&
                 DevicePath().starts_with("/dev/pts/"));
    fPort = std::move(port);
    fDevice = DeviceAt(DevicePath());
    fPresent = true;
    fWatch.start();
}

void TGeneratorPort::Send(std::int32_t hertz) {
    std::lock_guard lock(fMutex);
    if (!fPort) throw std::runtime_error("the generator's port " + fName + " has gone");
    try {
        fPort->WriteStr(FrequencyCommand(hertz));
    } catch (const EComPort& e) {
        // The client reads what failed in English (answers are ASCII), with
        // the system's reason; whoever watches the bridge reads the panel's
        // message, or once that the port has gone.
        std::string why;
        if (Gone(why))
            Lose(why);
        else if (Warn)
            Warn(FailureText(e.what(), e.Reason()));
        throw std::runtime_error(e.Reason().empty() ? std::string("serial write failed")
                                                    : "serial write failed: " + e.Reason());
    }
}

bool TGeneratorPort::Gone(std::string& why) const {
    if (fPort->HungUp()) {
        why = fName + " hung up";
        return true;
    }
    if (fNetwork) return false;
    const dev_t now = DeviceAt(DevicePath());
    if (now == 0) {
        why = fName + " is no longer there";
        return true;
    }
    if (now != fDevice) {
        why = fName + " leads to another device now";
        return true;
    }
    return false;
}

void TGeneratorPort::Lose(const std::string& why) {
    fPort.reset(); // closed, every hold given up
    fPresent = false;
    fLastRefusal.clear();
    if (Warn)
        Warn("the generator on " + fName + " has gone (" + why + "); its commands fail with -241 \"Hardware missing\"" +
             (fReopens ? " until it is back" : ": a pseudo-terminal does not come back"));
    // Told on the event loop, before the failed write's end is handed back
    // there, so that its client reads -241 too.
    QMetaObject::invokeMethod(this, [this, why] { Tell(why); }, Qt::QueuedConnection);
}

void TGeneratorPort::TryReopen() {
    if (!fReopens) return;
    const dev_t device = DeviceAt(DevicePath());
    if (device == 0) return;
    auto port = std::make_unique<TBComPort>();
    try {
        port->SetPort(fName);
        port->Open();
    } catch (const EComPort& e) {
        // Not yet (held by another program, still being set up): said once,
        // tried again at the next look.
        const std::string refusal = FailureText(e.what(), e.Reason());
        if (refusal != fLastRefusal && Warn) Warn("the generator on " + fName + " cannot be opened again yet: " + refusal);
        fLastRefusal = refusal;
        return;
    }
    fPort = std::move(port);
    fDevice = device;
    fPresent = true;
    fLastRefusal.clear();
    if (Warn) Warn("the generator on " + fName + " is back");
    QMetaObject::invokeMethod(this, [this] { Tell({}); }, Qt::QueuedConnection);
}

void TGeneratorPort::Watch() {
    // A write in progress holds the port: it finds out by itself.
    std::unique_lock lock(fMutex, std::try_to_lock);
    if (!lock.owns_lock()) return;
    if (!fPort) {
        TryReopen();
        return;
    }
    std::string why;
    if (Gone(why)) Lose(why);
}

void TGeneratorPort::Tell(const std::string& why) {
    if (OnChanged) OnChanged(why);
}
