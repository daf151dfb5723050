// The serial component's calls to Linux: the device opened once and held by
// every means other serial programs look at (lock files, flock, exclusive
// mode), its line settings and writes, and the list of ports from sysfs.
#include "serial/SerialSystem.h"

#include "serial/EComPort.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <optional>
#include <poll.h>
#include <signal.h>
#include <string>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <termios.h>
#include <unistd.h>
#include <vector>

namespace {

[[noreturn]] void Raise(const char* message, const std::string& path, const std::string& why) {
    throw EComPort(message, path + ": " + why);
}

std::string BaseName(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The path made absolute, with "." and ".." taken out, its links left as
// they are: the path as a program given it in full would name it.
std::string AbsolutePath(const std::string& path) {
    return QDir::cleanPath(QFileInfo(QString::fromLocal8Bit(path)).absoluteFilePath()).toLocal8Bit().toStdString();
}

// ---------------------------------------------------------------------------
// Lock files of the UUCP convention in the system's lock folder.
//
// Names. Programs name the lock of a port in different ways: after the base
// name of the path they opened (cu, picocom and most others: LCK..ttyUSB0,
// and for a link, LCK.. and the link's name), after the path with a leading
// /dev/ left out and every '/' written as '_' (minicom, and programs on Qt
// SerialPort, which do so for paths outside /dev too: LCK..pts_3,
// LCK..serial_by-id_usb-..., LCK.._tmp_generator), or after the device's
// major and minor numbers, three digits each (lockdev: LCK.188.000). We look
// at each of these names that the path we were given and the device it
// leads to yield. While connected we hold them too, except the base name of
// a path outside /dev: two links of one name in two folders (two
// simulators' /tmp/a/gen and /tmp/b/gen) are two ports, and the path's own
// form, the device's names and its numbers hold ours. A lock file of
// another name counts too when that name, read as a path under /dev or, in
// the underscore form, as a path of its own, leads to the same device, or
// when its program has the device open.
//
// Content. The process id as ASCII digits ("%10d\n"); leading blanks, and
// lines after the first (Qt adds the program and host there), are allowed.
// Ours has the program's name and the host's after the id, as Qt's own lock
// files have: programs on Qt SerialPort take a lock file whose program they
// cannot tell for one left behind, remove it and open the port.
// A four-byte file with a NUL byte in it is the binary form of old programs:
// the id as a native int (every possible id leaves its top byte zero). A
// file whose process no longer runs (kill(pid, 0) fails with ESRCH) is
// stale: it is removed and ours takes its place. Anything else (an empty
// file, no number, a number of 0 or below, something that is no regular
// file, a file we cannot read) counts as held, as minicom and uucp treat
// it: a program may be between creating the file and writing its id, and
// taking a lock that is in use would put two programs on one line. The
// reason names the file, so that a user can remove a leftover. The id of
// this very process counts as held too: a second component of the same
// program must not share the line either.
//
// Creation. Our id goes into a temporary file in the folder, which is then
// linked to each name; link() fails with EEXIST when another program got
// there first, and that file is then judged as above. Taking over a stale
// file re-checks that it is still the file that was read. Where the folder
// is missing or not writable, the port is held by flock and exclusive mode
// alone, and other programs' lock files are still honoured.
// ---------------------------------------------------------------------------

constexpr const char* kLockFolder = "/var/lock";

std::string LockPath(const std::string& name) { return std::string(kLockFolder) + "/" + name; }

// This program's name, as the system reports the program a process runs.
std::string OwnProgramName() {
    char exe[PATH_MAX];
    const ssize_t n = ::readlink("/proc/self/exe", exe, sizeof exe - 1);
    if (n > 0) return BaseName(std::string(exe, static_cast<std::size_t>(n)));
    return program_invocation_short_name;
}

std::string LockContent(pid_t pid) {
    char text[32];
    std::snprintf(text, sizeof text, "%10d\n", static_cast<int>(pid));
    char host[256] = {};
    if (::gethostname(host, sizeof host - 1) != 0) host[0] = '\0';
    return text + OwnProgramName() + "\n" + host + "\n";
}

// The process id a lock file's bytes give, if they give a usable one.
std::optional<pid_t> LockFilePid(const char* data, std::size_t size) {
    if (size == 4 && std::memchr(data, 0, size) != nullptr) {
        std::int32_t value = 0;
        std::memcpy(&value, data, sizeof value);
        return value > 0 ? std::optional<pid_t>(value) : std::nullopt;
    }
    std::size_t i = 0;
    while (i < size && (data[i] == ' ' || data[i] == '\t')) ++i;
    const std::size_t first = i;
    long long value = 0;
    while (i < size && data[i] >= '0' && data[i] <= '9' && value <= INT_MAX) value = value * 10 + (data[i++] - '0');
    const bool ended = i == size || data[i] == '\n' || data[i] == '\r' || data[i] == ' ' || data[i] == '\t';
    if (i == first || !ended || value <= 0 || value > INT_MAX) return std::nullopt;
    return static_cast<pid_t>(value);
}

struct TLockFileState {
    enum TKind { None, Held, Stale, Unreadable } Kind = None;
    pid_t Pid = 0;
    dev_t Dev = 0;
    ino_t Ino = 0;
    std::string Why; // what makes an unreadable one so
};

TLockFileState ExamineLockFile(const std::string& path) {
    TLockFileState state;
    // Not followed if it is a link; never blocks if it is a pipe.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        // A name too long for the folder is no lock file anybody has.
        if (errno == ENOENT || errno == ENAMETOOLONG) return state;
        state.Kind = TLockFileState::Unreadable;
        state.Why = errno == ELOOP ? "is a symbolic link" : std::string("cannot be read: ") + std::strerror(errno);
        return state;
    }
    struct stat st {};
    char data[128];
    ssize_t size = -1;
    int readError = 0;
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
        do size = ::read(fd, data, sizeof data);
        while (size < 0 && errno == EINTR);
        readError = errno;
    }
    ::close(fd);
    state.Dev = st.st_dev;
    state.Ino = st.st_ino;
    state.Kind = TLockFileState::Unreadable;
    if (!S_ISREG(st.st_mode)) {
        state.Why = "is not a regular file";
        return state;
    }
    if (size < 0) {
        state.Why = std::string("cannot be read: ") + std::strerror(readError);
        return state;
    }
    const std::optional<pid_t> pid = LockFilePid(data, static_cast<std::size_t>(size));
    if (!pid) {
        state.Why = size == 0 ? "is empty" : "holds no process id";
        return state;
    }
    state.Pid = *pid;
    // EPERM: the process runs under another user.
    state.Kind = ::kill(*pid, 0) != 0 && errno == ESRCH ? TLockFileState::Stale : TLockFileState::Held;
    return state;
}

// The program a process runs, if it can be read.
std::string ProgramOf(pid_t pid) {
    QFile comm(QStringLiteral("/proc/%1/comm").arg(pid));
    if (!comm.open(QIODevice::ReadOnly)) return {};
    return comm.readAll().trimmed().toStdString();
}

[[noreturn]] void RaiseHeldByLockFile(const std::string& port, const std::string& file, const TLockFileState& state) {
    if (state.Kind == TLockFileState::Unreadable)
        Raise(ComPortMessages::PortBusy, port,
              "lock file " + file + " " + state.Why + " (remove it if no program uses the port)");
    std::string who;
    if (state.Pid == ::getpid())
        who = "this program, ";
    else if (const std::string program = ProgramOf(state.Pid); !program.empty())
        who = program + ", ";
    Raise(ComPortMessages::PortBusy, port,
          "held by " + who + "process " + std::to_string(state.Pid) + " (lock file " + file + ")");
}

// Whether `rest`, each '_' in it read as '/' or as itself, names a path in
// the folder `folder` (which exists, and ends in '/') that leads to
// `device`. Only readings whose folders exist are followed: names of the
// underscore form keep the underscores of their own (usb-FTDI_FT232R_...).
bool UnderscoredNameLeadsTo(const std::string& folder, const std::string& rest, dev_t device) {
    for (std::size_t i = rest.find('_'); i != std::string::npos; i = rest.find('_', i + 1)) {
        const std::string sub = folder + rest.substr(0, i);
        struct stat st {};
        if (i > 0 && ::stat(sub.c_str(), &st) == 0 && S_ISDIR(st.st_mode) &&
            UnderscoredNameLeadsTo(sub + "/", rest.substr(i + 1), device))
            return true;
    }
    const std::string candidate = folder + rest;
    struct stat st {};
    return ::stat(candidate.c_str(), &st) == 0 && S_ISCHR(st.st_mode) && st.st_rdev == device;
}

// Whether a lock file's name, read as a path under /dev (LCK..ttyUSB0,
// LCK..pts_3) or, in the underscore form, as a path of its own
// (LCK.._tmp_gen: /tmp/gen), leads to `device`.
bool LockNameLeadsTo(const std::string& name, dev_t device) {
    if (name.rfind("LCK..", 0) != 0 || name.size() == 5) return false;
    const std::string rest = name.substr(5);
    if (rest.front() == '_' && UnderscoredNameLeadsTo("/", rest.substr(1), device)) return true;
    return UnderscoredNameLeadsTo("/dev/", rest, device);
}

// Whether process `pid` has `device` open (readable for our own user's
// processes, and for every process when we are root).
bool ProcessHasOpen(pid_t pid, dev_t device) {
    const std::string folder = "/proc/" + std::to_string(pid) + "/fd";
    DIR* dir = ::opendir(folder.c_str());
    if (!dir) return false;
    bool found = false;
    while (const dirent* entry = ::readdir(dir)) {
        if (entry->d_name[0] == '.') continue;
        struct stat st {};
        const std::string fd = folder + "/" + entry->d_name;
        if (::stat(fd.c_str(), &st) == 0 && S_ISCHR(st.st_mode) && st.st_rdev == device) {
            found = true;
            break;
        }
    }
    ::closedir(dir);
    return found;
}

// The lock files we hold for one open port; removed when it is destroyed.
class TLockFiles {
public:
    TLockFiles() = default;
    ~TLockFiles();
    TLockFiles(const TLockFiles&) = delete;
    TLockFiles& operator=(const TLockFiles&) = delete;

    // Raises PortBusy when another program holds the port by a lock file
    // (of any name in `names` or `looked`, or of another name that is seen
    // to mean the port); otherwise takes every name in `names` that can be
    // taken.
    void Take(const std::string& port, const std::vector<std::string>& names, const std::vector<std::string>& looked,
              dev_t device);

private:
    void CheckOtherNames(const std::string& port, const std::vector<std::string>& names, dev_t device) const;
    std::string MakeTemporaryFile();

    struct TMade {
        std::string Path;
        dev_t Dev;
        ino_t Ino;
    };
    std::vector<TMade> fMade;
    std::string fTemporary;
    dev_t fTemporaryDev = 0;
    ino_t fTemporaryIno = 0;
};

TLockFiles::~TLockFiles() {
    if (!fTemporary.empty()) ::unlink(fTemporary.c_str());
    // Only files that are still ours: one that another program put in place
    // of ours (after judging ours stale, say) is left alone.
    for (const TMade& made : fMade) {
        const TLockFileState state = ExamineLockFile(made.Path);
        if (state.Kind == TLockFileState::Held && state.Pid == ::getpid() && state.Dev == made.Dev &&
            state.Ino == made.Ino)
            ::unlink(made.Path.c_str());
    }
}

std::string TLockFiles::MakeTemporaryFile() {
    static std::atomic<unsigned> serial{0};
    const std::string path = LockPath("LTMP." + std::to_string(::getpid()) + "." + std::to_string(serial++));
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0) return {};
    const std::string content = LockContent(::getpid());
    struct stat st {};
    // Readable by every user's programs, whatever our umask.
    const bool ok = ::fchmod(fd, 0644) == 0 &&
                    ::write(fd, content.data(), content.size()) == static_cast<ssize_t>(content.size()) &&
                    ::fstat(fd, &st) == 0;
    ::close(fd);
    if (!ok) {
        ::unlink(path.c_str());
        return {};
    }
    fTemporaryDev = st.st_dev;
    fTemporaryIno = st.st_ino;
    return path;
}

void TLockFiles::CheckOtherNames(const std::string& port, const std::vector<std::string>& names, dev_t device) const {
    DIR* dir = ::opendir(kLockFolder);
    if (!dir) return;
    std::optional<std::pair<std::string, TLockFileState>> held;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (name.rfind("LCK.", 0) != 0 || std::find(names.begin(), names.end(), name) != names.end()) continue;
        const std::string path = LockPath(name);
        const bool named = LockNameLeadsTo(name, device);
        const TLockFileState state = ExamineLockFile(path);
        const bool holds = named ? state.Kind == TLockFileState::Held || state.Kind == TLockFileState::Unreadable
                                 : state.Kind == TLockFileState::Held && state.Pid != ::getpid() &&
                                       ProcessHasOpen(state.Pid, device);
        if (holds) {
            held.emplace(path, state);
            break;
        }
    }
    ::closedir(dir);
    if (held) RaiseHeldByLockFile(port, held->first, held->second);
}

void TLockFiles::Take(const std::string& port, const std::vector<std::string>& names,
                      const std::vector<std::string>& looked, dev_t device) {
    struct stat folder {};
    if (::stat(kLockFolder, &folder) != 0 || !S_ISDIR(folder.st_mode)) return;
    for (const std::string& name : looked) {
        const TLockFileState state = ExamineLockFile(LockPath(name));
        if (state.Kind == TLockFileState::Held || state.Kind == TLockFileState::Unreadable)
            RaiseHeldByLockFile(port, LockPath(name), state);
    }
    std::vector<std::string> judged = names;
    judged.insert(judged.end(), looked.begin(), looked.end());
    CheckOtherNames(port, judged, device);
    fTemporary = MakeTemporaryFile(); // empty: we can only look
    for (const std::string& name : names) {
        const std::string path = LockPath(name);
        for (int attempt = 0;; ++attempt) {
            if (!fTemporary.empty() && ::link(fTemporary.c_str(), path.c_str()) == 0) {
                fMade.push_back({path, fTemporaryDev, fTemporaryIno});
                break;
            }
            // Any failure but EEXIST (a read-only folder, no hard links
            // there) leaves this name untaken; it is no hold by others.
            if (!fTemporary.empty() && errno != EEXIST) break;
            const TLockFileState state = ExamineLockFile(path);
            if (state.Kind == TLockFileState::Held || state.Kind == TLockFileState::Unreadable)
                RaiseHeldByLockFile(port, path, state);
            if (fTemporary.empty()) break;
            if (attempt == 5) {
                TLockFileState changing;
                changing.Kind = TLockFileState::Unreadable;
                changing.Why = "keeps changing";
                RaiseHeldByLockFile(port, path, changing);
            }
            if (state.Kind == TLockFileState::Stale) {
                // Removed only if it is still the file judged stale.
                struct stat now {};
                if (::lstat(path.c_str(), &now) != 0 || now.st_dev != state.Dev || now.st_ino != state.Ino) continue;
                if (::unlink(path.c_str()) != 0 && errno != ENOENT) break; // not ours to remove (sticky folder)
            }
        }
    }
    ::unlink(fTemporary.c_str());
    fTemporary.clear();
}

// The names of the port's lock: the ones we take, in one order for every
// program that takes them (so that two never wait on each other), and the
// ones we only look at; without repeats. `given` is an absolute path.
struct TLockNames {
    std::vector<std::string> Taken, Looked;
};

TLockNames LockNames(const std::string& given, const std::string& device, dev_t numbers) {
    TLockNames names;
    const auto add = [](std::vector<std::string>& to, const std::string& name) {
        if (std::find(to.begin(), to.end(), name) == to.end()) to.push_back(name);
    };
    for (const std::string& path : {given, device}) {
        const bool underDev = path.rfind("/dev/", 0) == 0;
        std::string underscored = underDev ? path.substr(5) : path;
        for (char& c : underscored)
            if (c == '/') c = '_';
        add(names.Taken, "LCK.." + underscored);
        if (underDev) add(names.Taken, "LCK.." + BaseName(path));
    }
    char svr4[32];
    std::snprintf(svr4, sizeof svr4, "LCK.%03u.%03u", major(numbers), minor(numbers));
    add(names.Taken, svr4);
    std::sort(names.Taken.begin(), names.Taken.end());
    for (const std::string& path : {given, device})
        if (const std::string bare = "LCK.." + BaseName(path);
            std::find(names.Taken.begin(), names.Taken.end(), bare) == names.Taken.end())
            add(names.Looked, bare);
    return names;
}

// ---------------------------------------------------------------------------
// flock, seen without opening the device.
// ---------------------------------------------------------------------------

// Whether some open of the device node holds an flock on it. The kernel lists
// every lock in /proc/locks, one a line:
//   "12: FLOCK  ADVISORY  WRITE 4242 00:1a:5 0 EOF"
// (a waiting request has "->" after the number), naming the file by the
// major and minor numbers of the file system it lives on, in hex, and its
// inode, in decimal. An flock belongs to the node that was opened, so the
// node that `path` leads to (stat() of it) is what is compared. Where
// /proc/locks cannot be read, the flock taken on the open device still
// tells.
bool FlockedByAnyone(const struct stat& node) {
    FILE* locks = std::fopen("/proc/locks", "re");
    if (!locks) return false;
    bool found = false;
    char line[256];
    while (!found && std::fgets(line, sizeof line, locks)) {
        char type[16] = {}, device[64] = {};
        // The waiting requests' "->" makes the type field read as "->".
        if (std::sscanf(line, "%*s %15s %*s %*s %*s %63s", type, device) != 2 || std::strcmp(type, "FLOCK") != 0)
            continue;
        unsigned major_ = 0, minor_ = 0;
        unsigned long long inode = 0;
        char end = 0;
        if (std::sscanf(device, "%x:%x:%llu%c", &major_, &minor_, &inode, &end) != 3) continue;
        found = major_ == major(node.st_dev) && minor_ == minor(node.st_dev) && inode == node.st_ino;
    }
    std::fclose(locks);
    return found;
}

// ---------------------------------------------------------------------------
// The device.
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

class TLinuxDevice final : public SerialSystem::TDevice {
public:
    explicit TLinuxDevice(std::string port) : fPort(std::move(port)) {}
    ~TLinuxDevice() override;

    // Every hold that can be seen without opening the device first (lock
    // files, flock), then one open of `device`, then the holds that only an
    // open device shows, and only then the line settings.
    void Open(const std::string& device, const struct stat& expected, const SerialSystem::TLineSettings& settings);
    void Write(std::string_view data, std::int64_t timeoutMs) override;
    void DiscardInput() override;

private:
    void OpenOnce(const std::string& device, dev_t expected);
    void Hold();
    void ApplyLineSettings(const SerialSystem::TLineSettings& settings);
    void Drain(std::chrono::steady_clock::time_point deadline);
    [[noreturn]] void FailWrite(const std::string& why);

    std::string fPort; // as the user named it, for the reasons
    std::int32_t fBaudRate = 9600;
    TLockFiles fLockFiles;
    int fFd = -1;
    bool fFlocked = false;
    bool fExclusive = false;
};

TLinuxDevice::~TLinuxDevice() {
    if (fFd < 0) return;
    // The terminal outlives this open when another program keeps it open (a
    // pseudo-terminal's owner does): exclusive mode would stay and keep the
    // next program out.
    if (fExclusive) ::ioctl(fFd, TIOCNXCL);
    if (fFlocked) ::flock(fFd, LOCK_UN);
    ::close(fFd);
    // The lock files go last, once the device is free.
}

void TLinuxDevice::Open(const std::string& device, const struct stat& expected,
                        const SerialSystem::TLineSettings& settings) {
    // Opening a real port is itself a change on its line: with a baud rate
    // set, the driver raises DTR and RTS on every open, also when another
    // program has the port open already (and resets the many boards that
    // reset on DTR). So a port that another program holds must be refused
    // before it is opened wherever that can be told from outside.
    const TLockNames names = LockNames(AbsolutePath(fPort), device, expected.st_rdev);
    fLockFiles.Take(fPort, names.Taken, names.Looked, expected.st_rdev);
    if (FlockedByAnyone(expected)) Raise(ComPortMessages::PortBusy, fPort, "locked by another program (flock)");
    OpenOnce(device, expected.st_rdev);
    Hold();
    ApplyLineSettings(settings);
    fBaudRate = settings.BaudRate;
}

void TLinuxDevice::OpenOnce(const std::string& device, dev_t expected) {
    // O_NONBLOCK: a line without carrier must not hang the open, and writes
    // wait in poll() where the deadline can bound them.
    do fFd = ::open(device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    while (fFd < 0 && errno == EINTR);
    if (fFd < 0) {
        const int err = errno;
        // EBUSY: exclusive mode set by another program (we are not root).
        if (err == EACCES || err == EPERM || err == EBUSY) Raise(ComPortMessages::PortBusy, fPort, std::strerror(err));
        if (err == ENOENT || err == ENXIO || err == ENODEV) Raise(ComPortMessages::NoSuchPort, fPort, std::strerror(err));
        Raise(ComPortMessages::SetupCommFailed, fPort, std::strerror(err));
    }
    struct stat opened {};
    if (::fstat(fFd, &opened) != 0 || !S_ISCHR(opened.st_mode) || opened.st_rdev != expected)
        Raise(ComPortMessages::SetupCommFailed, fPort, "the device changed while it was being opened");
    if (::isatty(fFd) != 1) Raise(ComPortMessages::SetupCommFailed, fPort, "not a terminal device");
}

void TLinuxDevice::Hold() {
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
        Raise(ComPortMessages::PortBusy, fPort, "in exclusive use (TIOCEXCL)");
    // flock is the one hold that settles a race between two programs; root
    // is not kept out by exclusive mode, so it must never be the only guard.
    int result;
    do result = ::flock(fFd, LOCK_EX | LOCK_NB);
    while (result != 0 && errno == EINTR);
    if (result != 0 && errno == EWOULDBLOCK) Raise(ComPortMessages::PortBusy, fPort, "locked by another program (flock)");
    fFlocked = result == 0; // a device that takes no flock is still held by the rest
    // Exclusive mode keeps others out of the open (root excepted).
    fExclusive = ::ioctl(fFd, TIOCEXCL) == 0;
}

void TLinuxDevice::ApplyLineSettings(const SerialSystem::TLineSettings& settings) {
    termios tio{};
    if (::tcgetattr(fFd, &tio) != 0) Raise(ComPortMessages::SetCommStateFailed, fPort, std::strerror(errno));
    const std::optional<speed_t> speed = SpeedOf(settings.BaudRate);
    if (!speed)
        Raise(ComPortMessages::SetCommStateFailed, fPort, std::to_string(settings.BaudRate) + " baud is not supported");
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
    if (::tcsetattr(fFd, TCSANOW, &tio) != 0) Raise(ComPortMessages::SetCommStateFailed, fPort, std::strerror(errno));
    // tcsetattr answers success when any part was taken: check the parts.
    termios now{};
    if (::tcgetattr(fFd, &now) != 0 || ::cfgetospeed(&now) != *speed || (now.c_cflag & CSIZE) != CS8 ||
        (now.c_cflag & (PARENB | CSTOPB | CRTSCTS)) != 0)
        Raise(ComPortMessages::SetCommStateFailed, fPort, "the driver did not take the line settings");
    // DTR and RTS inactive. A pseudo-terminal has no modem lines and refuses
    // this, which is no failure of the link.
    int lines = TIOCM_DTR | TIOCM_RTS;
    ::ioctl(fFd, TIOCMBIC, &lines);
}

void TLinuxDevice::FailWrite(const std::string& why) {
    // Drop what did not go out, so that a stale command never arrives late.
    ::tcflush(fFd, TCOFLUSH);
    Raise(ComPortMessages::WriteFailed, fPort, why);
}

void TLinuxDevice::Write(std::string_view data, std::int64_t timeoutMs) {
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
        if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) FailWrite(std::strerror(errno));
        // The line takes no more now: wait until it does, within the deadline.
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0) FailWrite("write time-out");
        pollfd p{fFd, POLLOUT, 0};
        if (::poll(&p, 1, static_cast<int>(std::min<std::int64_t>(left, INT_MAX))) < 0 && errno != EINTR)
            FailWrite(std::strerror(errno));
        if (p.revents & POLLNVAL) FailWrite("the port is not open");
    }
    Drain(deadline);
}

void TLinuxDevice::Drain(std::chrono::steady_clock::time_point deadline) {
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
    if (result != 0 && errno != EIO) FailWrite(std::strerror(errno));
}

void TLinuxDevice::DiscardInput() {
    // A line whose far end hung up refuses this with EIO.
    if (::tcflush(fFd, TCIFLUSH) != 0 && errno != EIO)
        Raise(ComPortMessages::PurgeCommFailed, fPort, std::strerror(errno));
}

} // namespace

namespace SerialSystem {

QString DevicePath(const QString& port) {
    return port.contains(QLatin1Char('/')) ? port : QStringLiteral("/dev/") + port;
}

std::unique_ptr<TDevice> Open(const QString& path, const TLineSettings& settings) {
    const std::string port = path.toLocal8Bit().toStdString();
    // What can be told without opening anything.
    struct stat st {};
    if (::stat(port.c_str(), &st) != 0) {
        const int err = errno;
        if (err == EACCES || err == EPERM) Raise(ComPortMessages::PortBusy, port, std::strerror(err));
        Raise(ComPortMessages::NoSuchPort, port, std::strerror(err));
    }
    if (!S_ISCHR(st.st_mode)) Raise(ComPortMessages::NoSuchPort, port, "not a character device");
    if (SysfsSaysNoTerminal(st.st_rdev)) Raise(ComPortMessages::SetupCommFailed, port, "not a terminal device");
    // The device itself, whatever links lead to it: its lock files are
    // named after it, and it is what is opened.
    std::string device = port;
    if (char* real = ::realpath(port.c_str(), nullptr)) {
        device = real;
        std::free(real);
    }
    auto opened = std::make_unique<TLinuxDevice>(port);
    opened->Open(device, st, settings);
    return opened;
}

QStringList SerialPortNames() {
    // The names are read from sysfs rather than through QSerialPortInfo,
    // which asks udev for every detail of every terminal (thousands of files
    // opened, tens of milliseconds at start-up) when only names are needed.
    // Every terminal the kernel knows is under /sys/class/tty; the serial
    // ports among them are the ones bound to a device driver. Nothing is
    // opened: a serial-core port whose UART type reads 0 is a placeholder
    // without hardware and is left out by its sysfs attribute alone.
    const QString root = QStringLiteral("/sys/class/tty");
    const QDir dir(root);
    if (!dir.exists() || !dir.isReadable())
        throw EComPort(ComPortMessages::PortListFailed, root.toStdString() + " cannot be read");
    QStringList names;
    for (const QString& name : dir.entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::System)) {
        const QString base = root + QLatin1Char('/') + name;
        if (!QFileInfo::exists(base + QStringLiteral("/device/driver"))) continue;
        QFile type(base + QStringLiteral("/type"));
        if (type.open(QIODevice::ReadOnly) && type.readAll().trimmed() == "0") continue;
        names << QStringLiteral("/dev/") + name;
    }
    return names;
}

} // namespace SerialSystem
