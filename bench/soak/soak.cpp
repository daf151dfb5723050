// fgen-bench-soak: the panel's serial component sends a long run of commands
// to the virtual generator as fast as the line takes them; every command must
// arrive, in order, none malformed, and this process's resident memory must
// not creep.
//
//   fgen-bench-soak [--sim PATH] [--commands N] [--max-growth-kb K]
//
// fgen-sim is started on a fresh pseudo-terminal; its first output line is
// the port. TBComPort opens that port and writes N commands back to back
// (1 Hz to 8 MHz, spread over the range, each the panel's wire command),
// while a second thread reads fgen-sim's report of every line it received
// and holds it against the sequence sent. VmRSS is taken from
// /proc/self/status after the first 1000 commands and after the last one.
// Printed: commands, arrived, lost, out of order, malformed, the memory at
// 1000 and at the end, the time; and one line
//   result soak COMMANDS LOST MALFORMED OUT_OF_ORDER RSS1000_KB RSSEND_KB SECONDS
// for scripts. Exit status 0 when nothing was lost, misordered or malformed
// and the memory grew by at most K kB (default 512).
#include "core/FrequencyCommand.h"
#include "serial/ComPort.h"
#include "serial/EComPort.h"

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

// The i-th frequency of the run: a stride through the whole range, so that
// every length of command (1 to 7 digits) comes up.
std::int32_t FrequencyAt(long i) {
    if (i % 1000 == 0) return kMinFrequency;
    if (i % 1000 == 1) return kMaxFrequency;
    return static_cast<std::int32_t>(1 + (static_cast<std::int64_t>(i) * 7919 + i / 97) % kMaxFrequency);
}

long VmRssKb() {
    std::FILE* f = std::fopen("/proc/self/status", "r");
    if (!f) return -1;
    char line[256];
    long kb = -1;
    while (std::fgets(line, sizeof line, f)) {
        if (std::strncmp(line, "VmRSS:", 6) == 0) {
            kb = std::strtol(line + 6, nullptr, 10);
            break;
        }
    }
    std::fclose(f);
    return kb;
}

double Seconds(std::chrono::steady_clock::time_point since) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

// What fgen-sim reported, counted by the reading thread.
struct Arrivals {
    std::atomic<long> inOrder{0};
    std::atomic<long> outOfOrder{0};
    std::atomic<long> malformed{0};
    std::atomic<bool> ended{false};

    long Lines() const { return inOrder + outOfOrder + malformed; }
};

// One report line after its time stamp ("HH:MM:SS.mmm  "): "1000 Hz  (1 kHz)"
// or "malformed ...". Other lines (the greeting) are no commands.
void Judge(std::string_view line, Arrivals& a) {
    if (line.size() < 14) return;
    line.remove_prefix(14);
    if (line.substr(0, 9) == "malformed") {
        ++a.malformed;
        std::fprintf(stderr, "soak: fgen-sim saw %.*s\n", static_cast<int>(line.size()), line.data());
        return;
    }
    const std::size_t hz = line.find(" Hz  (");
    if (hz == std::string_view::npos || hz == 0) return;
    std::int64_t value = 0;
    for (char c : line.substr(0, hz)) {
        if (c < '0' || c > '9') return;
        value = value * 10 + (c - '0');
    }
    const long next = a.inOrder + a.outOfOrder;
    if (value == FrequencyAt(next)) {
        ++a.inOrder;
    } else {
        if (a.outOfOrder == 0)
            std::fprintf(stderr, "soak: command %ld arrived as %lld, sent %d\n", next, static_cast<long long>(value),
                         FrequencyAt(next));
        ++a.outOfOrder;
    }
}

// Reads fgen-sim's output to its end, a line at a time, in a fixed buffer.
void ReadReports(int fd, Arrivals& a) {
    char buf[65536];
    std::size_t have = 0;
    for (;;) {
        const ssize_t n = ::read(fd, buf + have, sizeof buf - have);
        if (n <= 0) break;
        have += static_cast<std::size_t>(n);
        std::size_t start = 0;
        for (std::size_t i = 0; i < have; ++i) {
            if (buf[i] != '\n') continue;
            Judge(std::string_view(buf + start, i - start), a);
            start = i + 1;
        }
        std::memmove(buf, buf + start, have - start);
        have -= start;
        if (have == sizeof buf) have = 0; // a line longer than the buffer is no report of ours
    }
    a.ended = true;
}

} // namespace

int main(int argc, char** argv) {
    std::string sim = FGEN_SIM_PATH;
    long commands = 100000;
    long maxGrowthKb = 512;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--sim" && i + 1 < argc) {
            sim = argv[++i];
        } else if (arg == "--commands" && i + 1 < argc) {
            commands = std::strtol(argv[++i], nullptr, 10);
        } else if (arg == "--max-growth-kb" && i + 1 < argc) {
            maxGrowthKb = std::strtol(argv[++i], nullptr, 10);
        } else {
            std::fprintf(stderr, "usage: fgen-bench-soak [--sim PATH] [--commands N] [--max-growth-kb K]\n");
            return 2;
        }
    }
    if (commands < 1000) commands = 1000;

    int out[2];
    if (::pipe(out) != 0) return 1;
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(out[1], STDOUT_FILENO);
        ::close(out[0]);
        ::close(out[1]);
        ::execl(sim.c_str(), sim.c_str(), static_cast<char*>(nullptr));
        std::_Exit(127);
    }
    ::close(out[1]);

    // The first line is the port.
    std::string port;
    for (char c; ::read(out[0], &c, 1) == 1 && c != '\n';) port += c;
    if (port.empty()) {
        std::fprintf(stderr, "soak: %s printed no port\n", sim.c_str());
        return 1;
    }
    Arrivals arrivals;
    std::thread reader(ReadReports, out[0], std::ref(arrivals));

    int rc = 0;
    long rssAt1000 = -1, rssAtEnd = -1;
    long sent = 0;
    double seconds = 0;
    const auto start = std::chrono::steady_clock::now();
    try {
        TBComPort com;
        com.SetPort(port);
        com.Open();
        for (; sent < commands; ++sent) {
            com.WriteStr(FrequencyCommand(FrequencyAt(sent)));
            if (sent + 1 == 1000) rssAt1000 = VmRssKb();
        }
        rssAtEnd = VmRssKb();
        // Closing discards what the far end has not read yet: wait for it first.
        auto lastProgress = std::chrono::steady_clock::now();
        for (long seen = arrivals.Lines(); seen < commands && !arrivals.ended;) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            if (arrivals.Lines() != seen) {
                seen = arrivals.Lines();
                lastProgress = std::chrono::steady_clock::now();
            } else if (Seconds(lastProgress) > 10) {
                break;
            }
        }
        seconds = Seconds(start);
        com.Close();
    } catch (const EComPort& e) {
        std::fprintf(stderr, "soak: after %ld commands: %s (%s)\n", sent, e.what(), e.Reason().c_str());
        rc = 1;
        seconds = Seconds(start);
    }

    ::kill(pid, SIGTERM);
    ::waitpid(pid, nullptr, 0);
    reader.join();
    ::close(out[0]);

    const long lost = commands - arrivals.Lines();
    const long growth = rssAtEnd - rssAt1000;
    std::printf("soak: %ld commands sent to fgen-sim on %s in %.2f s (%.0f commands/s)\n", sent, port.c_str(), seconds,
                static_cast<double>(sent) / seconds);
    std::printf("soak: arrived in order %ld, out of order %ld, malformed %ld, lost %ld\n", arrivals.inOrder.load(),
                arrivals.outOfOrder.load(), arrivals.malformed.load(), lost);
    std::printf("soak: VmRSS %ld kB after 1000 commands, %ld kB after %ld: %+ld kB\n", rssAt1000, rssAtEnd, sent,
                growth);
    std::printf("result soak %ld %ld %ld %ld %ld %ld %.2f\n", sent, lost, arrivals.malformed.load(),
                arrivals.outOfOrder.load(), rssAt1000, rssAtEnd, seconds);
    if (lost != 0 || arrivals.malformed != 0 || arrivals.outOfOrder != 0 || sent != commands) rc = 1;
    if (rssAt1000 < 0 || rssAtEnd < 0 || growth > maxGrowthKb) {
        std::fprintf(stderr, "soak: memory grew by %ld kB, more than %ld kB\n", growth, maxGrowthKb);
        rc = 1;
    }
    return rc;
}
