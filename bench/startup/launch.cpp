// fgen-bench-launch: starts programs many times and times their start-up.
//
//   fgen-bench-launch --mode frame|map [--runs N] [--settle-ms M] NAME=PROGRAM...
//
// frame: the program carries the first frame probe (support/FirstFrameProbe.h)
//        and prints "first-frame-ns T" on standard output; the figure is T
//        minus the monotonic clock read just before fork(); the CPU time is
//        the one the probe reports (the whole process up to that moment).
// map:   needs an X display. This program listens on the root window for
//        SubstructureNotify; the figure is the time from just before fork()
//        to the first MapNotify of a top-level window that is not
//        override-redirect, as this client receives it; the CPU time is the
//        sum of /proc/PID/task/*/schedstat when that event has been read.
//
// In both modes the program is left running for M ms after the event (200 by
// default), then its peak resident set (VmHWM) is read and it is ended with
// SIGTERM. The programs take turns, one run each per round, the order
// alternating between rounds; one round of warm-up is not counted.
// Printed per program: median, min and max of the times, the median CPU
// time, the median VmHWM, and one line
// "result NAME MODE MEDIAN_MS MEDIAN_CPU_MS HWM_KB" for scripts.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <optional>
#include <poll.h>
#include <signal.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#ifdef FGEN_HAVE_XCB
#include <xcb/xcb.h>
#endif

namespace {

long long MonotonicNs() {
    timespec now {};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec;
}

struct Program {
    std::string name;
    std::string path;
    std::vector<double> ms;
    std::vector<double> cpuMs;
    std::vector<long> hwmKb;
};

struct Sample {
    double ms = 0;
    double cpuMs = 0;
    long hwmKb = -1;
};

// CPU time of all threads of `pid` so far, from the scheduler's statistics.
double ProcessCpuMs(pid_t pid) {
    const std::string dir = "/proc/" + std::to_string(pid) + "/task";
    double total = 0;
    if (DIR* d = opendir(dir.c_str())) {
        while (dirent* e = readdir(d)) {
            if (e->d_name[0] == '.') continue;
            std::ifstream stat(dir + "/" + e->d_name + "/schedstat");
            long long ns = 0;
            if (stat >> ns) total += ns / 1e6;
        }
        closedir(d);
    }
    return total;
}

long ReadHwmKb(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmHWM:", 0) == 0) return std::strtol(line.c_str() + 6, nullptr, 10);
    return -1;
}

void Finish(pid_t pid) {
    kill(pid, SIGTERM);
    int status = 0;
    for (int i = 0; i < 200; ++i) {
        if (waitpid(pid, &status, WNOHANG) == pid) return;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
}

pid_t Start(const std::string& path, int stdoutFd) {
    const pid_t pid = fork();
    if (pid == 0) {
        const int devnull = open("/dev/null", O_RDWR);
        dup2(devnull, 0);
        dup2(stdoutFd >= 0 ? stdoutFd : devnull, 1);
        dup2(devnull, 2);
        execl(path.c_str(), path.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    return pid;
}

// One run in frame mode: the time to the probe's line, or nothing.
std::optional<Sample> RunFrame(const std::string& path, int settleMs) {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) return std::nullopt;
    const long long start = MonotonicNs();
    const pid_t pid = Start(path, fds[1]);
    close(fds[1]);
    std::string out;
    std::optional<Sample> result;
    const long long deadline = start + 20'000'000'000LL;
    while (!result && MonotonicNs() < deadline) {
        pollfd p {fds[0], POLLIN, 0};
        if (poll(&p, 1, 100) <= 0) continue;
        char buf[256];
        const ssize_t n = read(fds[0], buf, sizeof buf);
        if (n <= 0) break;
        out.append(buf, static_cast<std::size_t>(n));
        const auto at = out.find("first-frame-ns ");
        if (at != std::string::npos && out.find('\n', at) != std::string::npos) {
            char* end = nullptr;
            Sample sample;
            sample.ms = (std::strtoll(out.c_str() + at + 15, &end, 10) - start) / 1e6;
            if (const char* cpu = std::strstr(end, "cpu-ns ")) sample.cpuMs = std::strtoll(cpu + 7, nullptr, 10) / 1e6;
            result = sample;
        }
    }
    if (result) {
        std::this_thread::sleep_for(std::chrono::milliseconds(settleMs));
        result->hwmKb = ReadHwmKb(pid);
    }
    close(fds[0]);
    Finish(pid);
    return result;
}

#ifdef FGEN_HAVE_XCB
std::optional<Sample> RunMap(xcb_connection_t* conn, const std::string& path, int settleMs) {
    // Drop what is left of earlier runs.
    while (xcb_generic_event_t* e = xcb_poll_for_event(conn)) free(e);
    const long long start = MonotonicNs();
    const pid_t pid = Start(path, -1);
    std::optional<Sample> result;
    const long long deadline = start + 20'000'000'000LL;
    const int fd = xcb_get_file_descriptor(conn);
    while (!result && MonotonicNs() < deadline) {
        xcb_generic_event_t* e = xcb_poll_for_event(conn);
        if (!e) {
            if (xcb_connection_has_error(conn)) break;
            pollfd p {fd, POLLIN, 0};
            poll(&p, 1, 100);
            continue;
        }
        if ((e->response_type & 0x7F) == XCB_MAP_NOTIFY) {
            const auto* map = reinterpret_cast<xcb_map_notify_event_t*>(e);
            if (!map->override_redirect) {
                Sample sample;
                sample.ms = (MonotonicNs() - start) / 1e6;
                sample.cpuMs = ProcessCpuMs(pid);
                result = sample;
            }
        }
        free(e);
    }
    if (result) {
        std::this_thread::sleep_for(std::chrono::milliseconds(settleMs));
        result->hwmKb = ReadHwmKb(pid);
    }
    Finish(pid);
    return result;
}
#endif

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

int Usage() {
    std::fprintf(stderr, "usage: fgen-bench-launch --mode frame|map [--runs N] [--settle-ms M] NAME=PROGRAM...\n");
    return 2;
}

} // namespace

int main(int argc, char** argv) {
    std::string mode;
    int runs = 11;
    int settleMs = 200;
    std::vector<Program> programs;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--mode" && i + 1 < argc) mode = argv[++i];
        else if (arg == "--runs" && i + 1 < argc) runs = std::max(1, std::atoi(argv[++i]));
        else if (arg == "--settle-ms" && i + 1 < argc) settleMs = std::max(0, std::atoi(argv[++i]));
        else if (const auto eq = arg.find('='); eq != std::string::npos && eq > 0)
            programs.push_back({arg.substr(0, eq), arg.substr(eq + 1), {}, {}, {}});
        else return Usage();
    }
    if ((mode != "frame" && mode != "map") || programs.empty()) return Usage();
    signal(SIGPIPE, SIG_IGN);

#ifdef FGEN_HAVE_XCB
    xcb_connection_t* conn = nullptr;
    if (mode == "map") {
        int screenNumber = 0;
        conn = xcb_connect(nullptr, &screenNumber);
        if (xcb_connection_has_error(conn)) {
            std::fprintf(stderr, "fgen-bench-launch: cannot connect to the X display\n");
            return 1;
        }
        xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(conn));
        for (int s = 0; s < screenNumber; ++s) xcb_screen_next(&it);
        const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
        xcb_change_window_attributes(conn, it.data->root, XCB_CW_EVENT_MASK, &mask);
        xcb_flush(conn);
    }
#else
    if (mode == "map") {
        std::fprintf(stderr, "fgen-bench-launch: built without xcb, map mode unavailable\n");
        return 1;
    }
#endif

    for (int round = 0; round <= runs; ++round) {
        for (std::size_t k = 0; k < programs.size(); ++k) {
            Program& p = programs[round % 2 ? programs.size() - 1 - k : k];
            std::optional<Sample> sample;
#ifdef FGEN_HAVE_XCB
            if (mode == "map") sample = RunMap(conn, p.path, settleMs);
            else
#endif
                sample = RunFrame(p.path, settleMs);
            if (!sample) {
                std::fprintf(stderr, "fgen-bench-launch: %s gave no %s event\n", p.name.c_str(), mode.c_str());
                return 1;
            }
            if (round == 0) continue; // warm-up
            p.ms.push_back(sample->ms);
            p.cpuMs.push_back(sample->cpuMs);
            p.hwmKb.push_back(sample->hwmKb);
        }
    }

    for (const Program& p : programs) {
        std::vector<double> hwm(p.hwmKb.begin(), p.hwmKb.end());
        const double medianMs = Median(p.ms);
        const double medianCpu = Median(p.cpuMs);
        std::printf("%-12s %s: median %.1f ms (min %.1f, max %.1f, %zu runs), CPU median %.1f ms, "
                    "peak RSS median %.1f MB\n",
                    p.name.c_str(), mode.c_str(), medianMs, *std::min_element(p.ms.begin(), p.ms.end()),
                    *std::max_element(p.ms.begin(), p.ms.end()), p.ms.size(), medianCpu, Median(hwm) * 1024.0 / 1e6);
        std::printf("result %s %s %.2f %.2f %.0f\n", p.name.c_str(), mode.c_str(), medianMs, medianCpu, Median(hwm));
    }
    return 0;
}
