#include "serial/posix/SerialLines.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

namespace PosixSerial {

namespace {

// The Unix 98 pseudo-terminals' slaves (/dev/pts/N) have majors 136 to 143
// and no entry in sysfs.
bool IsPseudoTerminalSlave(dev_t device) { return major(device) >= 136 && major(device) <= 143; }

std::string ReadSmallFile(const std::string& path) {
    std::string text;
    if (FILE* file = std::fopen(path.c_str(), "re")) {
        char buffer[512];
        const std::size_t n = std::fread(buffer, 1, sizeof buffer, file);
        std::fclose(file);
        text.assign(buffer, n);
    }
    return text;
}

} // namespace

bool SysfsListsAsSerialPort(const std::string& folder) {
    struct stat st {};
    if (::stat((folder + "/device/driver").c_str(), &st) != 0) return false;
    std::string type = ReadSmallFile(folder + "/type");
    while (!type.empty() && (type.back() == '\n' || type.back() == ' ')) type.pop_back();
    return type != "0";
}

std::optional<TSessionTerminal> SessionOfTerminal(dev_t device) {
    // Every process's controlling terminal is field 7 of /proc/PID/stat,
    // which every user may read, as the kernel encodes a device number:
    // the minor's low byte in bits 0-7, the major in bits 8-19, the rest of
    // the minor above. The program's name (field 2) is in parentheses and
    // may hold anything, so the fields are counted after the last ')'.
    DIR* proc = ::opendir("/proc");
    if (!proc) return std::nullopt;
    std::optional<TSessionTerminal> found;
    while (const dirent* entry = ::readdir(proc)) {
        char* end = nullptr;
        const long pid = std::strtol(entry->d_name, &end, 10);
        if (pid <= 0 || *end != '\0') continue;
        const std::string stat = ReadSmallFile(std::string("/proc/") + entry->d_name + "/stat");
        const std::size_t open = stat.find('('), close = stat.rfind(')');
        if (open == std::string::npos || close == std::string::npos || close < open) continue;
        char state = 0;
        int ppid = 0, group = 0, session = 0;
        unsigned long long terminal = 0;
        if (std::sscanf(stat.c_str() + close + 1, " %c %d %d %d %llu", &state, &ppid, &group, &session, &terminal) != 5)
            continue;
        const unsigned terminalMajor = (terminal >> 8) & 0xfff;
        const unsigned terminalMinor = (terminal & 0xff) | ((terminal >> 12) & 0xfff00);
        if (terminal == 0 || terminalMajor != major(device) || terminalMinor != minor(device)) continue;
        found = TSessionTerminal{static_cast<pid_t>(pid), stat.substr(open + 1, close - open - 1)};
        // The session's leader names the terminal's user best.
        if (session == pid) break;
    }
    ::closedir(proc);
    return found;
}

std::optional<std::string> WhyNoSerialLine(dev_t device) {
    if (IsPseudoTerminalSlave(device)) {
        if (const auto session = SessionOfTerminal(device))
            return "the terminal of a session (process " + std::to_string(session->Pid) +
                   (session->Program.empty() ? "" : ", " + session->Program) + "), not a serial line";
        return std::nullopt;
    }
    char folder[64];
    std::snprintf(folder, sizeof folder, "/sys/dev/char/%u:%u", major(device), minor(device));
    if (SysfsListsAsSerialPort(folder)) return std::nullopt;
    return std::string("not a serial line");
}

} // namespace PosixSerial
