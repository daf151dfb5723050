// Lock files of other serial programs and our own, and flock seen from
// outside.
#include "serial/posix/LockFiles.h"

#include "serial/posix/Errors.h"
#include "serial/posix/Paths.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <optional>
#include <signal.h>
#include <sys/file.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace PosixSerial {

namespace {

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
// there first, and that file is then judged as above. We keep the file open
// with an flock on it until the names are removed: Qt SerialPort takes a
// lock file whose flock it can get, and whose time is older than its stale
// time (30 s), for one left behind, whatever process id it holds. An flock
// ends with the process, so a lock file of ours that a crash left behind is
// still taken over by its process id. Taking over a stale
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
        state.Why = errno == ELOOP ? "is a symbolic link" : std::string("cannot be read: ") + SystemWords(errno);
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
        state.Why = std::string("cannot be read: ") + SystemWords(readError);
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
    const std::string path = "/proc/" + std::to_string(pid) + "/comm";
    FILE* comm = std::fopen(path.c_str(), "re");
    if (!comm) return {};
    char text[64] = {};
    const std::size_t n = std::fread(text, 1, sizeof text - 1, comm);
    std::fclose(comm);
    std::string name(text, n);
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; };
    while (!name.empty() && blank(name.back())) name.pop_back();
    std::size_t first = 0;
    while (first < name.size() && blank(name[first])) ++first;
    return name.substr(first);
}

[[noreturn]] void RaiseHeldByLockFile(const std::string& port, const std::string& file, const TLockFileState& state) {
    if (state.Kind == TLockFileState::Unreadable)
        Raise(TComPortFailure::PortHeld, port,
              "lock file " + file + " " + state.Why + " (remove it if no program uses the port)");
    std::string who;
    if (state.Pid == ::getpid())
        who = "this program, ";
    else if (const std::string program = ProgramOf(state.Pid); !program.empty())
        who = program + ", ";
    Raise(TComPortFailure::PortHeld, port,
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

} // namespace

TLockFiles::~TLockFiles() {
    if (!fTemporary.empty()) ::unlink(fTemporary.c_str());
    // The flock goes with the last descriptor, once the names are gone.
    struct TCloseLock {
        int Fd;
        ~TCloseLock() {
            if (Fd >= 0) ::close(Fd);
        }
    } closeLock{fLockFd};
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
    // The flock is taken before any name leads to the file, so that no
    // program ever sees one of our names without it. A folder whose file
    // system has no flock still gets the names.
    if (ok) ::flock(fd, LOCK_EX | LOCK_NB);
    if (!ok) {
        ::close(fd);
        ::unlink(path.c_str());
        return {};
    }
    fLockFd = fd;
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
    if (fMade.empty() && fLockFd >= 0) {
        ::close(fLockFd);
        fLockFd = -1;
    }
}

TLockNames LockNames(const std::string& port, const std::string& device, dev_t numbers) {
    // The path as a program given it in full would name it.
    const std::string given = AbsolutePath(port);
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

} // namespace PosixSerial
