/*
 * Makes a raw pseudo-terminal pair and keeps both ends open. Tests read from the non-blocking
 * master, with poll() doing the waiting; the slave kept here is used to inspect and control the
 * terminal that other opens of the same path share. After CloseMaster() both readers return an
 * empty string at once.
 */
#include "support/Pty.h"

#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <stdexcept>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <termios.h>
#include <unistd.h>

PtyPair::PtyPair() {
    int slave = -1;
    char name[256] = {};
    if (::openpty(&fMaster, &slave, name, nullptr, nullptr) != 0) throw std::runtime_error("openpty failed");
    // Raw on both sides: the bytes the panel writes arrive unchanged.
    termios tio{};
    ::tcgetattr(slave, &tio);
    ::cfmakeraw(&tio);
    ::tcsetattr(slave, TCSANOW, &tio);
    fSlaveKeeper = slave;
    fSlavePath = name;
    ::fcntl(fMaster, F_SETFL, ::fcntl(fMaster, F_GETFL) | O_NONBLOCK);
    // Programs a test starts (a second program holding the port) must not
    // have the line open through this pair without asking for it.
    ::fcntl(fMaster, F_SETFD, FD_CLOEXEC);
    ::fcntl(fSlaveKeeper, F_SETFD, FD_CLOEXEC);
}

PtyPair::~PtyPair() {
    if (fMaster >= 0) ::close(fMaster);
    if (fSlaveKeeper >= 0) ::close(fSlaveKeeper);
}

std::string PtyPair::ReadAvailable(int quietMs, int totalMs) {
    std::string out;
    const auto start = std::chrono::steady_clock::now();
    for (;;) {
        const auto elapsed =
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
        // The total is checked only between waits, and each chunk starts a new quiet period, so
        // with 100 and 2000 ms a call can last about 2100 ms.
        if (elapsed >= totalMs || fMaster < 0) break;
        pollfd p{fMaster, POLLIN, 0};
        const int r = ::poll(&p, 1, quietMs);
        if (r <= 0) break;
        char buf[256];
        const ssize_t n = ::read(fMaster, buf, sizeof buf);
        if (n <= 0) break;
        out.append(buf, static_cast<std::size_t>(n));
    }
    return out;
}

std::string PtyPair::ReadExactly(std::size_t count, int totalMs) {
    std::string out;
    const auto start = std::chrono::steady_clock::now();
    while (out.size() < count && fMaster >= 0) {
        const auto elapsed =
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
        if (elapsed >= totalMs) break;
        pollfd p{fMaster, POLLIN, 0};
        // Waits only for what is left of the total: with 3000 ms allowed and 1200 gone, 1800.
        if (::poll(&p, 1, static_cast<int>(totalMs - elapsed)) <= 0) break;
        char buf[256];
        // Takes no more than is still owed: with 5 bytes wanted and 3 in hand, at most 2, so
        // surplus bytes stay for Unread() to find.
        const ssize_t n = ::read(fMaster, buf, std::min(sizeof buf, count - out.size()));
        if (n <= 0) break;
        out.append(buf, static_cast<std::size_t>(n));
    }
    return out;
}

void PtyPair::CloseMaster() {
    if (fMaster >= 0) ::close(fMaster);
    // Marks the end as closed, so the destructor does not close a descriptor number that may since
    // belong to another file.
    fMaster = -1;
}

// Flow control belongs to the terminal, not to one descriptor, so stopping it here also holds
// writes made through other opens.
void PtyPair::SuspendSlaveOutput() { ::tcflow(fSlaveKeeper, TCOOFF); }
void PtyPair::ResumeSlaveOutput() { ::tcflow(fSlaveKeeper, TCOON); }
bool PtyPair::SlaveSettings(struct termios& out) const { return ::tcgetattr(fSlaveKeeper, &out) == 0; }

bool PtyPair::SlaveExclusive() const {
    int exclusive = 0;
    return ::ioctl(fSlaveKeeper, TIOCGEXCL, &exclusive) == 0 && exclusive != 0;
}

bool PtyPair::SlaveLockedByFlock() const {
    // The keeper is an open of its own, so another open's flock keeps it out.
    if (::flock(fSlaveKeeper, LOCK_EX | LOCK_NB) == 0) {
        ::flock(fSlaveKeeper, LOCK_UN);
        return false;
    }
    // Only this error means that another open holds the lock; a different failure counts as not
    // locked.
    return errno == EWOULDBLOCK;
}

double ProcessCpuMs() {
    rusage ru{};
    ::getrusage(RUSAGE_SELF, &ru);
    // Seconds and microseconds are both brought to milliseconds: 1 s and 250000 µs make 1250.
    return (ru.ru_utime.tv_sec + ru.ru_stime.tv_sec) * 1000.0 + (ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) / 1000.0;
}
