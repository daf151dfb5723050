// The serial device on POSIX: opened once and held by every means other
// serial programs look at (lock files, flock, exclusive mode), its line
// settings and writes.
#include "serial/SerialSystem.h"

#include "serial/posix/Errors.h"
#include "serial/posix/LockFiles.h"
#include "serial/posix/Paths.h"
#include "serial/posix/SerialLines.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <optional>
#include <poll.h>
#include <string>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <termios.h>
#include <unistd.h>

namespace {

using namespace PosixSerial;

// ---------------------------------------------------------------------------

// Whether sysfs lists the device in a class other than the terminals (mem
// for /dev/null, misc for a watchdog, ...). Such a device is refused without
// being opened: opening some of them has effects of its own. A device sysfs
// does not list (a pseudo-terminal's slave) is checked once it is open.
bool SysfsSaysNoTerminal(dev_t device) {
    char link[64];
    std::snprintf(link, sizeof link, "/sys/dev/char/%u:%u/subsystem", major(device), minor(device));
    char target[PATH_MAX];
    const ssize_t n = ::readlink(link, target, sizeof target - 1);
    if (n <= 0) return false;
    target[n] = '\0';
    return BaseName(target) != "tty";
}

std::optional<speed_t> SpeedOf(std::int32_t baud) {
    static constexpr std::pair<std::int32_t, speed_t> kSpeeds[] = {
        {50, B50},         {75, B75},         {110, B110},       {134, B134},         {150, B150},
        {200, B200},       {300, B300},       {600, B600},       {1200, B1200},       {1800, B1800},
        {2400, B2400},     {4800, B4800},     {9600, B9600},     {19200, B19200},     {38400, B38400},
        {57600, B57600},   {115200, B115200}, {230400, B230400}, {460800, B460800},   {500000, B500000},
        {576000, B576000}, {921600, B921600}, {1000000, B1000000}, {1152000, B1152000}, {1500000, B1500000},
        {2000000, B2000000}, {2500000, B2500000}, {3000000, B3000000}, {3500000, B3500000}, {4000000, B4000000},
    };
    for (const auto& [rate, speed] : kSpeeds)
        if (rate == baud) return speed;
    return std::nullopt;
}

class TPosixDevice final : public SerialSystem::TDevice {
public:
    explicit TPosixDevice(std::string port) : fPort(std::move(port)) {}
    ~TPosixDevice() override;

    // Every hold that can be seen without opening the device first (lock
    // files, flock), then one open of `device`, then the holds that only an
    // open device shows, and only then the line settings.
    void Open(const std::string& device, const struct stat& expected, const SerialSystem::TLineSettings& settings);
    void Write(std::string_view data, std::int64_t timeoutMs) override;
    void DiscardInput() override;
    bool HungUp() const override;

private:
    void OpenOnce(const std::string& device, dev_t expected);
    void Hold();
    void ApplyLineSettings(const SerialSystem::TLineSettings& settings);
    void Drain(std::chrono::steady_clock::time_point deadline);
    [[noreturn]] void FailWrite(const std::string& why);
    [[noreturn]] void FailWrite(int err);

    std::string fPort; // as the user named it, for the reasons
    std::int32_t fBaudRate = 9600;
    std::optional<termios> fFound; // the line's settings as we found them, put back on close
    TLockFiles fLockFiles;
    int fFd = -1;
    bool fFlocked = false;
    bool fExclusive = false;
};

bool TPosixDevice::HungUp() const {
    // poll reports a hang-up and an error whatever it is asked for.
    pollfd p{fFd, 0, 0};
    return ::poll(&p, 1, 0) == 1 && (p.revents & (POLLHUP | POLLERR)) != 0;
}

TPosixDevice::~TPosixDevice() {
    if (fFd < 0) return;
    // The terminal outlives this open when another program keeps it open (a
    // pseudo-terminal's owner does): exclusive mode would stay and keep the
    // next program out.
    // The line goes back as it was found, as serial programs hand it back:
    // the next program, or the one that set it up, finds its own settings.
    if (fFound) ::tcsetattr(fFd, TCSANOW, &*fFound);
    if (fExclusive) ::ioctl(fFd, TIOCNXCL);
    if (fFlocked) ::flock(fFd, LOCK_UN);
    ::close(fFd);
    // The lock files go last, once the device is free.
}

void TPosixDevice::Open(const std::string& device, const struct stat& expected,
                        const SerialSystem::TLineSettings& settings) {
    // Opening a real port is itself a change on its line: with a baud rate
    // set, the driver raises DTR and RTS on every open, also when another
    // program has the port open already (and resets the many boards that
    // reset on DTR). So a port that another program holds must be refused
    // before it is opened wherever that can be told from outside.
    const TLockNames names = LockNames(fPort, device, expected.st_rdev);
    fLockFiles.Take(fPort, names.Taken, names.Looked, expected.st_rdev);
    if (FlockedByAnyone(expected)) Raise(TComPortFailure::PortHeld, fPort, "locked by another program (flock)");
    OpenOnce(device, expected.st_rdev);
    Hold();
    ApplyLineSettings(settings);
    fBaudRate = settings.BaudRate;
}

void TPosixDevice::OpenOnce(const std::string& device, dev_t expected) {
    // O_NONBLOCK: a line without carrier must not hang the open, and writes
    // wait in poll() where the deadline can bound them.
    do fFd = ::open(device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    while (fFd < 0 && errno == EINTR);
    if (fFd < 0) {
        RaiseErrno(TStep::Open, fPort, errno);
    }
    struct stat opened {};
    if (::fstat(fFd, &opened) != 0 || !S_ISCHR(opened.st_mode) || opened.st_rdev != expected)
        Raise(TComPortFailure::OpenFailed, fPort, "the device changed while it was being opened");
    if (::isatty(fFd) != 1) Raise(TComPortFailure::OpenFailed, fPort, "not a terminal device");
    // A session's terminal (a shell's) is closed again as it was found.
    if (const auto why = WhyOpenTerminalIsNoSerialLine(fFd, expected)) Raise(TComPortFailure::OpenFailed, fPort, *why);
}

void TPosixDevice::Hold() {
    // A port found held here is refused, and the descriptor closed, without
    // a change to its line. Nothing has been applied to it yet: no line
    // settings, and DTR and RTS are not cleared (they are the other
    // program's). The close changes nothing either, because the other
    // program keeps the port open: only the last close of a port hangs it up
    // (drops DTR and RTS when HUPCL is set), and HUPCL, the other program's
    // setting as well, is left as it is. What cannot be taken back is the
    // open itself, so it is reached only for holds that cannot be seen from
    // outside: exclusive mode when we are root (for any other user the
    // kernel refuses the open with EBUSY before the driver touches the
    // line), or an flock taken between our look and our open.
    //
    // Exclusive mode first: looking at it takes nothing, and the kernel
    // reports another program's mode to root as well.
    int exclusive = 0;
    if (::ioctl(fFd, TIOCGEXCL, &exclusive) == 0 && exclusive != 0)
        Raise(TComPortFailure::PortHeld, fPort, "in exclusive use (TIOCEXCL)");
    // flock is the one hold that settles a race between two programs; root
    // is not kept out by exclusive mode, so it must never be the only guard.
    int result;
    do result = ::flock(fFd, LOCK_EX | LOCK_NB);
    while (result != 0 && errno == EINTR);
    if (result != 0 && errno == EWOULDBLOCK) Raise(TComPortFailure::PortHeld, fPort, "locked by another program (flock)");
    fFlocked = result == 0; // a device that takes no flock is still held by the rest
    // Exclusive mode keeps others out of the open (root excepted).
    fExclusive = ::ioctl(fFd, TIOCEXCL) == 0;
}

void TPosixDevice::ApplyLineSettings(const SerialSystem::TLineSettings& settings) {
    termios tio{};
    if (::tcgetattr(fFd, &tio) != 0) RaiseErrno(TStep::LineSettings, fPort, errno);
    fFound = tio;
    const std::optional<speed_t> speed = SpeedOf(settings.BaudRate);
    if (!speed)
        Raise(TComPortFailure::LineSettingsRefused, fPort, std::to_string(settings.BaudRate) + " baud is not supported");
    // Raw bytes both ways: no echo, no line editing, no translation.
    ::cfmakeraw(&tio);
    tio.c_cflag &= ~(CSIZE | PARENB | CSTOPB | CRTSCTS);
    tio.c_cflag |= CS8 | CLOCAL | CREAD;
    tio.c_iflag &= ~(IXON | IXOFF | IXANY);
    tio.c_oflag &= ~OPOST;
    tio.c_cc[VMIN] = 0;
    tio.c_cc[VTIME] = 0;
    ::cfsetispeed(&tio, *speed);
    ::cfsetospeed(&tio, *speed);
    if (::tcsetattr(fFd, TCSANOW, &tio) != 0) RaiseErrno(TStep::LineSettings, fPort, errno);
    // tcsetattr answers success when any part was taken: check the parts.
    termios now{};
    if (::tcgetattr(fFd, &now) != 0 || ::cfgetospeed(&now) != *speed || (now.c_cflag & CSIZE) != CS8 ||
        (now.c_cflag & (PARENB | CSTOPB | CRTSCTS)) != 0)
        Raise(TComPortFailure::LineSettingsRefused, fPort, "the driver did not take the line settings");
    // DTR and RTS inactive. A pseudo-terminal has no modem lines and refuses
    // this, which is no failure of the link.
    int lines = TIOCM_DTR | TIOCM_RTS;
    ::ioctl(fFd, TIOCMBIC, &lines);
}

void TPosixDevice::FailWrite(const std::string& why) {
    // Drop what did not go out, so that a stale command never arrives late.
    ::tcflush(fFd, TCOFLUSH);
    Raise(TComPortFailure::WriteFailed, fPort, why);
}

void TPosixDevice::FailWrite(int err) {
    ::tcflush(fFd, TCOFLUSH);
    RaiseErrno(TStep::Write, fPort, err);
}

void TPosixDevice::Write(std::string_view data, std::int64_t timeoutMs) {
    using Clock = std::chrono::steady_clock;
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    std::size_t done = 0;
    while (done < data.size()) {
        const ssize_t n = ::write(fFd, data.data() + done, data.size() - done);
        if (n > 0) {
            done += static_cast<std::size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) FailWrite(errno);
        // The line takes no more now: wait until it does, within the deadline.
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0) FailWrite("write time-out");
        pollfd p{fFd, POLLOUT, 0};
        if (::poll(&p, 1, static_cast<int>(std::min<std::int64_t>(left, INT_MAX))) < 0 && errno != EINTR)
            FailWrite(errno);
        if (p.revents & POLLNVAL) FailWrite("the port is not open");
    }
    Drain(deadline);
}

void TPosixDevice::Drain(std::chrono::steady_clock::time_point deadline) {
    // Written is not sent: the bytes wait in the driver's queue and the
    // UART. A write is finished when they have left the port, within the
    // same deadline. tcdrain has no time limit of its own, so the queue is
    // watched until it is empty (a character takes about 1 ms at 9600 baud)
    // and tcdrain then waits only for what the UART still holds. A
    // pseudo-terminal keeps no queue: it reports 0 and tcdrain returns at once.
    using Clock = std::chrono::steady_clock;
    for (;;) {
        int queued = 0;
        if (::ioctl(fFd, TIOCOUTQ, &queued) != 0 || queued <= 0) break;
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0) FailWrite("write time-out");
        // About the time the queue takes to leave, at least 1 ms, at most what is left.
        const std::int64_t perChar = std::max<std::int64_t>(1, 10000 / std::max(fBaudRate, 1));
        const std::int64_t wait = std::min<std::int64_t>(left, std::max<std::int64_t>(1, perChar * queued));
        ::poll(nullptr, 0, static_cast<int>(wait));
    }
    int result;
    do result = ::tcdrain(fFd);
    while (result != 0 && errno == EINTR);
    // EIO: the far end hung up after the queue had emptied. The bytes have
    // left; the next write reports the line as gone.
    if (result != 0 && errno != EIO) FailWrite(errno);
}

void TPosixDevice::DiscardInput() {
    // A line whose far end hung up refuses this with EIO.
    if (::tcflush(fFd, TCIFLUSH) != 0 && errno != EIO)
        RaiseErrno(TStep::DiscardInput, fPort, errno);
}

} // namespace

namespace SerialSystem {

std::string DevicePath(const std::string& port) {
    return port.find('/') != std::string::npos ? port : "/dev/" + port;
}

std::unique_ptr<TDevice> Open(const std::string& port, const TLineSettings& settings) {
    // What can be told without opening anything.
    struct stat st {};
    if (::stat(port.c_str(), &st) != 0) RaiseErrno(TStep::LookUp, port, errno);
    if (!S_ISCHR(st.st_mode)) Raise(TComPortFailure::NoSuchPort, port, "not a character device");
    if (SysfsSaysNoTerminal(st.st_rdev)) Raise(TComPortFailure::OpenFailed, port, "not a terminal device");
    // A terminal that is no serial line (a console, /dev/tty) is left as it
    // is: not opened, no byte and no setting put on it. Whether a
    // pseudo-terminal is a session's (a shell's) is told once it is open,
    // before anything is put on it.
    if (const auto why = WhyNoSerialLine(st.st_rdev)) Raise(TComPortFailure::OpenFailed, port, *why);
    // The device itself, whatever links lead to it: its lock files are
    // named after it, and it is what is opened.
    std::string device = port;
    if (char* real = ::realpath(port.c_str(), nullptr)) {
        device = real;
        std::free(real);
    }
    auto opened = std::make_unique<TPosixDevice>(port);
    opened->Open(device, st, settings);
    return opened;
}

} // namespace SerialSystem
