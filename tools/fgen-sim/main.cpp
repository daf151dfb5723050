// fgen-sim: a virtual generator on a pseudo-terminal. It prints the port to
// type into the panel and then one line per command that arrives.
#include "panel/readout/ReadoutText.h"
#include "tools/fgen-sim/CommandReader.h"
#include "Version.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <optional>
#include <poll.h>
#include <pty.h>
#include <string>
#include <sys/inotify.h>
#include <sys/ioctl.h>
#include <sys/signalfd.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

namespace {

constexpr const char* kUsage = R"(usage: fgen-sim [--link PATH] [--stall] [--hangup-after N]

A virtual square-wave generator on a pseudo-terminal, for trying the panel,
fgen-send or a generator's controller without a generator at hand.

It opens a pseudo-terminal, sets it raw at 9600 baud, 8 data bits, no parity,
1 stop bit, and prints the port's path on the first line of its output: type
that path into the panel's port box. Then it reads frequency commands (ASCII
digits ended by a carriage return) and prints each on its own line with a
time stamp, the frequency in hertz and the panel's readout text:

  14:03:27.512  1000 Hz  (1 kHz)

Anything else (a non-digit, an empty line, leading zeros, more than 7 digits,
a value outside 1..8000000, a line feed, more than 32 bytes without a carriage
return) is reported as malformed, shown escaped, and skipped.

options:
  --link PATH       also make a symbolic link PATH to the port; it is removed
                    on exit (an existing symbolic link there is replaced)
  --stall           never read: the line's output is held (as by flow
                    control), so a sender's writes wait and time out
  --hangup-after N  hang up after N well-formed commands: the port's far end
                    goes away, later writes fail, and fgen-sim exits
  --help            show this text
  --version         show the version

A program that ends without closing the port properly (killed, crashed) may
leave the line in exclusive mode (TIOCEXCL); a real port forgets it when its
last user closes it, and so does fgen-sim.

Ctrl-C (SIGINT), SIGTERM or SIGHUP stop it cleanly.
)";

struct TOptions {
    std::string Link;
    bool Stall = false;
    std::optional<long> HangupAfter;
};

[[noreturn]] void UsageError(const std::string& message) {
    std::fprintf(stderr, "fgen-sim: %s\nTry 'fgen-sim --help'.\n", message.c_str());
    std::exit(2);
}

TOptions ParseOptions(int argc, char** argv) {
    TOptions options;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const auto value = [&]() -> std::string {
            if (i + 1 >= argc) UsageError(arg + " needs a value");
            return argv[++i];
        };
        if (arg == "--help" || arg == "-h") {
            std::fputs(kUsage, stdout);
            std::exit(0);
        } else if (arg == "--version") {
            std::printf("fgen-sim %s\n", kFgenVersion);
            std::exit(0);
        } else if (arg == "--link") {
            options.Link = value();
            if (options.Link.empty()) UsageError("--link needs a path");
        } else if (arg == "--stall") {
            options.Stall = true;
        } else if (arg == "--hangup-after") {
            const std::string text = value();
            char* end = nullptr;
            errno = 0;
            const long n = std::strtol(text.c_str(), &end, 10);
            if (text.empty() || *end != '\0' || errno != 0 || n < 0)
                UsageError("--hangup-after needs a count of commands (0 or more), not \"" + text + "\"");
            options.HangupAfter = n;
        } else {
            UsageError("unknown argument \"" + arg + "\"");
        }
    }
    return options;
}

std::string TimeStamp() {
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    tm local{};
    ::localtime_r(&now.tv_sec, &local);
    char text[32];
    const std::size_t n = std::strftime(text, sizeof text, "%H:%M:%S", &local);
    std::snprintf(text + n, sizeof text - n, ".%03ld", now.tv_nsec / 1000000);
    return text;
}

void Report(const std::string& line) { std::printf("%s  %s\n", TimeStamp().c_str(), line.c_str()); }

std::string Describe(const TSimCommand& command) {
    if (command.WellFormed) {
        // The readout as the panel shows it, with "." as the separator.
        return std::to_string(command.Hertz) + " Hz  (" +
               FrequencyReadoutText(command.Hertz, ".") + ")";
    }
    return "malformed \"" + EscapeBytes(command.Raw) + "\": " + command.Problem;
}

// Raw, 9600 baud, 8N1, no flow control: what the panel sets on its side too.
bool SetLine(int fd) {
    termios tio{};
    if (::tcgetattr(fd, &tio) != 0) return false;
    ::cfmakeraw(&tio);
    ::cfsetispeed(&tio, B9600);
    ::cfsetospeed(&tio, B9600);
    tio.c_cflag &= ~(CSIZE | PARENB | CSTOPB | CRTSCTS);
    tio.c_cflag |= CS8 | CLOCAL | CREAD;
    tio.c_iflag &= ~(IXON | IXOFF | IXANY);
    return ::tcsetattr(fd, TCSANOW, &tio) == 0;
}

bool MakeLink(const std::string& link, const std::string& target) {
    struct stat st {};
    if (::lstat(link.c_str(), &st) == 0) {
        if (!S_ISLNK(st.st_mode)) {
            std::fprintf(stderr, "fgen-sim: %s exists and is not a symbolic link; leaving it alone\n", link.c_str());
            return false;
        }
        ::unlink(link.c_str()); // a link left by an earlier run
    }
    if (::symlink(target.c_str(), link.c_str()) != 0) {
        std::fprintf(stderr, "fgen-sim: cannot make the link %s: %s\n", link.c_str(), std::strerror(errno));
        return false;
    }
    return true;
}

// Whether a process other than this one has the terminal `line` (fstat() of
// it) open. An open file is ours when it is the very node: the device numbers
// alone name a pseudo-terminal only within one devpts instance, and another
// instance (a container's, another mount namespace's /dev/pts) has a
// /dev/pts/N of the same numbers. Processes of other users are seen only by
// root; they cannot open our terminal either, unless they are root.
bool OthersHaveOpen(const struct stat& line) {
    DIR* proc = ::opendir("/proc");
    if (!proc) return true;
    const std::string self = std::to_string(::getpid());
    bool found = false;
    while (!found) {
        const dirent* entry = ::readdir(proc);
        if (!entry) break;
        const std::string pid = entry->d_name;
        if (pid.find_first_not_of("0123456789") != std::string::npos || pid == self) continue;
        const std::string folder = "/proc/" + pid + "/fd";
        DIR* fds = ::opendir(folder.c_str());
        if (!fds) continue;
        while (const dirent* fd = ::readdir(fds)) {
            struct stat st {};
            if (fd->d_name[0] != '.' && ::stat((folder + "/" + fd->d_name).c_str(), &st) == 0 && S_ISCHR(st.st_mode) &&
                st.st_rdev == line.st_rdev && st.st_dev == line.st_dev && st.st_ino == line.st_ino) {
                found = true;
                break;
            }
        }
        ::closedir(fds);
    }
    ::closedir(proc);
    return found;
}

// Exclusive mode belongs to the terminal, not to an open of it. A real port
// loses it when its last user closes it; our pseudo-terminal is never closed
// by its last user, since we keep it open ourselves. So after each close of
// the port by some program, the mode is cleared when nobody else has the
// port open: a program killed while connected must not keep the next one out.
void ClearExclusiveModeLeftBehind(int slave) {
    int exclusive = 0;
    struct stat st {};
    if (::ioctl(slave, TIOCGEXCL, &exclusive) != 0 || exclusive == 0 || ::fstat(slave, &st) != 0) return;
    if (OthersHaveOpen(st)) return;
    if (::ioctl(slave, TIOCNXCL) == 0) Report("the line's last user left it in exclusive mode: cleared");
}

// Removes the link only if it is still ours.
void RemoveLink(const std::string& link, const std::string& target) {
    char buf[4096];
    const ssize_t n = ::readlink(link.c_str(), buf, sizeof buf);
    if (n >= 0 && std::string(buf, static_cast<std::size_t>(n)) == target) ::unlink(link.c_str());
}

} // namespace

int main(int argc, char** argv) {
    const TOptions options = ParseOptions(argc, argv);
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    std::signal(SIGPIPE, SIG_IGN);

    // Stop signals arrive through a descriptor, beside the line, so that the
    // loop ends cleanly whatever it is waiting for.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    sigaddset(&stopSignals, SIGHUP);
    if (::sigprocmask(SIG_BLOCK, &stopSignals, nullptr) != 0) return 1;
    const int stopFd = ::signalfd(-1, &stopSignals, SFD_CLOEXEC);
    if (stopFd < 0) {
        std::fprintf(stderr, "fgen-sim: signalfd: %s\n", std::strerror(errno));
        return 1;
    }

    int master = -1;
    int slave = -1;
    char name[256] = {};
    if (::openpty(&master, &slave, name, nullptr, nullptr) != 0) {
        std::fprintf(stderr, "fgen-sim: cannot open a pseudo-terminal: %s\n", std::strerror(errno));
        return 1;
    }
    ::fcntl(master, F_SETFD, FD_CLOEXEC);
    ::fcntl(slave, F_SETFD, FD_CLOEXEC);
    ::fcntl(master, F_SETFL, ::fcntl(master, F_GETFL) | O_NONBLOCK);
    // Our own slave descriptor stays open all the time: without it the master
    // would report a hang-up whenever the panel disconnects, and the line's
    // settings would be forgotten between connections.
    if (!SetLine(slave)) {
        std::fprintf(stderr, "fgen-sim: cannot set the line: %s\n", std::strerror(errno));
        return 1;
    }
    const std::string port = name;
    if (!options.Link.empty() && !MakeLink(options.Link, port)) return 1;

    std::printf("%s\n", port.c_str());
    std::string where = port;
    if (!options.Link.empty()) where += " (link " + options.Link + ")";
    Report("fgen-sim: generator on " + where + ", 9600 8N1");

    int rc = 0;
    bool lineOpen = true;
    long commands = 0;
    const auto hangUp = [&] {
        Report("hung up after " + std::to_string(commands) + (commands == 1 ? " command" : " commands"));
        ::close(master);
        master = -1;
        lineOpen = false;
    };

    if (options.Stall) {
        // A pseudo-terminal buffers kilobytes, so not reading alone would not
        // hold a short write back. Suspending the slave's output does: every
        // write to the port waits until output is resumed, which never happens.
        if (::tcflow(slave, TCOOFF) != 0) {
            std::fprintf(stderr, "fgen-sim: cannot hold the line: %s\n", std::strerror(errno));
            rc = 1;
            lineOpen = false;
        } else {
            Report("stalled: nothing is read, writes to the port wait");
        }
    }
    if (lineOpen && options.HangupAfter && *options.HangupAfter == 0) hangUp();

    // Every close of the port by a program that opened it by its path (the
    // panel, fgen-send, a terminal program) is told here.
    const int closes = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (closes < 0 || ::inotify_add_watch(closes, port.c_str(), IN_CLOSE_WRITE | IN_CLOSE_NOWRITE) < 0)
        std::fprintf(stderr, "fgen-sim: cannot watch the port's users: %s\n", std::strerror(errno));

    TCommandReader reader;
    bool running = lineOpen;
    while (running) {
        pollfd fds[3] = {{stopFd, POLLIN, 0}, {closes, POLLIN, 0}, {master, POLLIN, 0}};
        const nfds_t count = options.Stall ? 2 : 3;
        if (::poll(fds, count, -1) < 0) {
            if (errno == EINTR) continue;
            std::fprintf(stderr, "fgen-sim: poll: %s\n", std::strerror(errno));
            rc = 1;
            break;
        }
        if (fds[0].revents & POLLIN) {
            signalfd_siginfo info{};
            if (::read(stopFd, &info, sizeof info) == static_cast<ssize_t>(sizeof info))
                Report(std::string("stopped by ") + ::sigabbrev_np(static_cast<int>(info.ssi_signo)));
            break;
        }
        if (fds[1].revents & POLLIN) {
            char events[4096];
            while (::read(closes, events, sizeof events) > 0) {
            }
            ClearExclusiveModeLeftBehind(slave);
        }
        if (count < 3 || fds[2].revents == 0) continue;
        char buf[4096];
        const ssize_t n = ::read(master, buf, sizeof buf);
        if (n < 0 && (errno == EAGAIN || errno == EINTR)) continue;
        if (n <= 0) {
            // We hold the slave open, so this is no disconnect of the panel.
            std::fprintf(stderr, "fgen-sim: the line failed: %s\n", n < 0 ? std::strerror(errno) : "end of file");
            rc = 1;
            break;
        }
        for (const TSimCommand& command : reader.Feed(std::string_view(buf, static_cast<std::size_t>(n)))) {
            Report(Describe(command));
            if (command.WellFormed) ++commands;
            if (options.HangupAfter && commands >= *options.HangupAfter) {
                hangUp();
                running = false;
                break;
            }
        }
    }

    if (!options.Link.empty()) RemoveLink(options.Link, port);
    if (master >= 0) ::close(master);
    ::close(slave);
    if (closes >= 0) ::close(closes);
    ::close(stopFd);
    return rc;
}
