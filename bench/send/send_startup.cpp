// fgen-bench-send-startup: how long a command-line sender takes from its
// start to its command's bytes on the line.
//
//   fgen-bench-send-startup [--runs N] NAME=PROGRAM...
//
// Each run opens a fresh pseudo-terminal, reads the monotonic clock, forks
// and execs `PROGRAM SLAVE 1000`, and takes the time when "1000\r" has
// arrived on the master; then it waits for the program to exit and takes the
// time again. The programs take turns, one run each per round, the order
// alternating between rounds; one round of warm-up is not counted.
// Printed per program: median, min and max to the bytes, the median to exit,
// and one line "result NAME MEDIAN_BYTES_MS MEDIAN_EXIT_MS" for scripts.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <string>
#include <sys/wait.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>
#include <vector>

namespace {

double MonotonicMs() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return now.tv_sec * 1000.0 + now.tv_nsec / 1e6;
}

struct Program {
    std::string name;
    std::string path;
    std::vector<double> toBytes;
    std::vector<double> toExit;
};

// One start of `path`; false when the bytes did not arrive within 10 s.
bool RunOnce(const std::string& path, double& toBytes, double& toExit) {
    int master = -1, slave = -1;
    char name[256] = {};
    if (::openpty(&master, &slave, name, nullptr, nullptr) != 0) return false;
    termios tio{};
    ::tcgetattr(slave, &tio);
    ::cfmakeraw(&tio);
    ::tcsetattr(slave, TCSANOW, &tio);
    ::fcntl(master, F_SETFL, ::fcntl(master, F_GETFL) | O_NONBLOCK);

    const double start = MonotonicMs();
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(master);
        ::close(slave);
        const int null = ::open("/dev/null", O_WRONLY);
        ::dup2(null, STDOUT_FILENO);
        ::execl(path.c_str(), path.c_str(), name, "1000", static_cast<char*>(nullptr));
        ::_exit(127);
    }
    std::string got;
    bool arrived = false;
    while (MonotonicMs() - start < 10000) {
        pollfd p{master, POLLIN, 0};
        if (::poll(&p, 1, 100) <= 0) continue;
        char buf[64];
        const ssize_t n = ::read(master, buf, sizeof buf);
        if (n > 0) got.append(buf, static_cast<std::size_t>(n));
        if (got.find("1000\r") != std::string::npos) {
            toBytes = MonotonicMs() - start;
            arrived = true;
            break;
        }
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    toExit = MonotonicMs() - start;
    ::close(master);
    ::close(slave);
    return arrived && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

} // namespace

int main(int argc, char** argv) {
    int runs = 21;
    std::vector<Program> programs;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--runs" && i + 1 < argc) {
            runs = std::atoi(argv[++i]);
        } else if (const auto eq = arg.find('='); eq != std::string::npos) {
            programs.push_back({arg.substr(0, eq), arg.substr(eq + 1), {}, {}});
        } else {
            std::fprintf(stderr, "usage: fgen-bench-send-startup [--runs N] NAME=PROGRAM...\n");
            return 2;
        }
    }
    if (programs.empty() || runs < 1) {
        std::fprintf(stderr, "usage: fgen-bench-send-startup [--runs N] NAME=PROGRAM...\n");
        return 2;
    }
    for (int round = 0; round <= runs; ++round) {
        for (std::size_t k = 0; k < programs.size(); ++k) {
            Program& p = programs[round % 2 ? programs.size() - 1 - k : k];
            double bytes = 0, exit = 0;
            if (!RunOnce(p.path, bytes, exit)) {
                std::fprintf(stderr, "%s: no command arrived, or it failed\n", p.path.c_str());
                return 1;
            }
            if (round == 0) continue; // warm-up
            p.toBytes.push_back(bytes);
            p.toExit.push_back(exit);
        }
    }
    for (const Program& p : programs) {
        const auto [lo, hi] = std::minmax_element(p.toBytes.begin(), p.toBytes.end());
        std::printf("%s: start to bytes median %.1f ms (min %.1f, max %.1f), start to exit median %.1f ms, %d runs\n",
                    p.name.c_str(), Median(p.toBytes), *lo, *hi, Median(p.toExit), runs);
    }
    for (const Program& p : programs)
        std::printf("result %s %.2f %.2f\n", p.name.c_str(), Median(p.toBytes), Median(p.toExit));
    return 0;
}
