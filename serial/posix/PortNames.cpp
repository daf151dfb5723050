// The list of serial ports on Linux, from sysfs.
#include "serial/SerialSystem.h"

#include "serial/posix/Errors.h"
#include "serial/posix/SerialLines.h"

#include <algorithm>
#include <dirent.h>

namespace SerialSystem {

std::vector<std::string> SerialPortNames() {
    // The names are read from sysfs rather than asked of udev, which would
    // read every detail of every terminal (thousands of files opened, tens of
    // milliseconds at start-up) when only names are needed. Every terminal
    // the kernel knows is under /sys/class/tty; the serial ports among them
    // are the ones bound to a device driver. Nothing is opened: a serial-core
    // port whose UART type reads 0 is a placeholder without hardware and is
    // left out by its sysfs attribute alone.
    const std::string root = "/sys/class/tty";
    DIR* dir = ::opendir(root.c_str());
    if (!dir) throw EComPort(TComPortFailure::PortListUnreadable, root + " cannot be read");
    std::vector<std::string> entries;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (name != "." && name != "..") entries.push_back(name);
    }
    ::closedir(dir);
    std::sort(entries.begin(), entries.end());
    std::vector<std::string> names;
    for (const std::string& name : entries) {
        const std::string base = root + "/" + name;
        if (!PosixSerial::SysfsListsAsSerialPort(base)) continue;
        names.push_back("/dev/" + name);
    }
    return names;
}

} // namespace SerialSystem
