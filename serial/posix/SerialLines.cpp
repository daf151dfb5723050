#include "serial/posix/SerialLines.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <cerrno>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/sysmacros.h>
#include <unistd.h>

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

namespace {

// What /proc/PID/stat says of a process: its program and its controlling
// terminal, or nothing when it has ended. The program's name (field 2) is in
// parentheses and may hold anything, so the fields are counted after the
// last ')'. The terminal (field 7) is a device number as the kernel encodes
// it: the minor's low byte in bits 0-7, the major in bits 8-19, the rest of
// the minor above.
struct TProcessStat {
    std::string Program;
    pid_t Session = 0;
    unsigned TerminalMajor = 0, TerminalMinor = 0;
    bool HasTerminal = false;
};
std::optional<TProcessStat> ReadProcessStat(const char* pid) {
    const std::string stat = ReadSmallFile(std::string("/proc/") + pid + "/stat");
    const std::size_t open = stat.find('('), close = stat.rfind(')');
    if (open == std::string::npos || close == std::string::npos || close < open) return std::nullopt;
    char state = 0;
    int ppid = 0, group = 0, session = 0;
    unsigned long long terminal = 0;
    if (std::sscanf(stat.c_str() + close + 1, " %c %d %d %d %llu", &state, &ppid, &group, &session, &terminal) != 5)
        return std::nullopt;
    TProcessStat result;
    result.Program = stat.substr(open + 1, close - open - 1);
    result.Session = session;
    result.HasTerminal = terminal != 0;
    result.TerminalMajor = (terminal >> 8) & 0xfff;
    result.TerminalMinor = (terminal & 0xff) | ((terminal >> 12) & 0xfff00);
    return result;
}

// Whether /proc numbers the processes as this process sees them (it does
// unless /proc is another PID namespace's).
bool ProcSharesOurPids() {
    char link[32] = {};
    const ssize_t n = ::readlink("/proc/self", link, sizeof link - 1);
    return n > 0 && std::strtol(link, nullptr, 10) == ::getpid();
}

} // namespace

std::optional<TSessionTerminal> SessionOfTerminal(dev_t device) {
    // A terminal is a session's for as long as the session's leader has it:
    // only a leader acquires one, and the kernel takes it from every process
    // of the session when the leader gives it up or ends, when it hangs up,
    // or when it is taken for another session. So the leaders alone need to
    // be read, and getsid() tells them from the rest at the cost of one
    // system call, where a /proc/PID/stat costs an open, a read and the
    // kernel's formatting of some fifty fields (that, for every process,
    // cost fgen-send more than the rest of its work on a busy machine). Where
    // /proc numbers the processes otherwise, every process is read.
    DIR* proc = ::opendir("/proc");
    if (!proc) return std::nullopt;
    const bool leadersOnly = ProcSharesOurPids();
    std::optional<TSessionTerminal> found;
    while (const dirent* entry = ::readdir(proc)) {
        char* end = nullptr;
        const long pid = std::strtol(entry->d_name, &end, 10);
        if (pid <= 0 || *end != '\0') continue;
        if (leadersOnly && ::getsid(static_cast<pid_t>(pid)) != pid) continue;
        const auto stat = ReadProcessStat(entry->d_name);
        if (!stat || !stat->HasTerminal || stat->TerminalMajor != major(device) || stat->TerminalMinor != minor(device))
            continue;
        found = TSessionTerminal{static_cast<pid_t>(pid), stat->Program};
        // The session's leader names the terminal's user best.
        if (stat->Session == pid) break;
    }
    ::closedir(proc);
    return found;
}

std::optional<bool> IsSomeSessionsTerminal(int fd) {
    // No ioctl tells a process outside the session whose terminal a slave
    // is (TIOCGSID and TIOCGPGRP answer only for one's own terminal or on
    // the master). What the kernel does tell anyone is whether a terminal
    // may become a new session's: TIOCSCTTY without the right to steal
    // refuses with EPERM a terminal that another session has, and takes a
    // free one. A child of our own asks it in a session of its own and
    // ends at once, which gives the terminal up again (a pseudo-terminal
    // hangs up nobody on that: its foreground group is the child alone).
    // One fork, whatever the number of processes on the machine. Only calls
    // that are safe after fork() in a threaded program run in the child.
    const pid_t child = ::fork();
    if (child < 0) return std::nullopt;
    if (child == 0) {
        if (::setsid() < 0) ::_exit(2);
        if (::ioctl(fd, TIOCSCTTY, 0) == 0) ::_exit(0);
        ::_exit(errno == EPERM ? 1 : 2);
    }
    int status = 0;
    pid_t reaped;
    do reaped = ::waitpid(child, &status, 0);
    while (reaped < 0 && errno == EINTR);
    if (reaped != child || !WIFEXITED(status)) return std::nullopt;
    switch (WEXITSTATUS(status)) {
    case 0: return false;
    case 1: return true;
    default: return std::nullopt;
    }
}

std::optional<std::string> WhyNoSerialLine(dev_t device) {
    // A pseudo-terminal's slave is told once it is open (WhyOpenTerminalIsNoSerialLine).
    if (IsPseudoTerminalSlave(device)) return std::nullopt;
    char folder[64];
    std::snprintf(folder, sizeof folder, "/sys/dev/char/%u:%u", major(device), minor(device));
    if (SysfsListsAsSerialPort(folder)) return std::nullopt;
    return std::string("not a serial line");
}

std::optional<std::string> WhyOpenTerminalIsNoSerialLine(int fd, dev_t device) {
    if (!IsPseudoTerminalSlave(device)) return std::nullopt;
    // Where the question cannot be put (no process to spare), every
    // session's leader is looked at instead.
    const std::optional<bool> taken = IsSomeSessionsTerminal(fd);
    if (taken == false) return std::nullopt;
    const auto session = SessionOfTerminal(device);
    if (!taken && !session) return std::nullopt;
    if (!session) return std::string("the terminal of a session, not a serial line");
    return "the terminal of a session (process " + std::to_string(session->Pid) +
           (session->Program.empty() ? "" : ", " + session->Program) + "), not a serial line";
}

} // namespace PosixSerial
