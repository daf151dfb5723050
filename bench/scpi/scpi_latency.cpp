// fgen-bench-scpi-latency: the time from a FREQ command written on the TCP
// socket of fgen-scpi to the frequency command being readable at the far end
// of the generator's line.
//
// It opens a pseudo-terminal, starts the real fgen-scpi on its slave
// (listening on a free loopback port), connects, and for each sample takes
// the clock, writes "FREQ <n>\n" on the socket and waits on the master until
// the whole command up to its carriage return has been read. The frequency
// changes from one sample to the next. Prints the percentiles in microseconds.
//
//   fgen-bench-scpi-latency [SAMPLES]     (default 5000, after 200 unrecorded)
#include "support/LineLatency.h"
#include "support/ScpiBridgeProcess.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <pty.h>
#include <string>
#include <sys/socket.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

} // namespace

int main(int argc, char** argv) {
    const int samples = argc > 1 ? std::max(10, std::atoi(argv[1])) : 5000;
    const int warmup = 200;

    int master = -1;
    int slave = -1;
    char name[256] = {};
    if (openpty(&master, &slave, name, nullptr, nullptr) != 0) {
        std::perror("openpty");
        return 1;
    }
    // The bench keeps its own slave descriptor open, so the line stays up.
    int tcpPort = 0;
    const pid_t bridge = StartBridge(name, tcpPort);
    if (bridge < 0 || tcpPort == 0) {
        std::fprintf(stderr, "fgen-scpi did not start on %s\n", name);
        return 1;
    }
    const auto stopBridge = [&] {
        kill(bridge, SIGTERM);
        waitpid(bridge, nullptr, 0);
    };

    const int sock = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<std::uint16_t>(tcpPort));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const int one = 1;
    setsockopt(sock, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    if (connect(sock, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        std::perror("connect");
        stopBridge();
        return 1;
    }

    std::vector<double> us;
    us.reserve(samples);
    std::string command;
    for (int i = 0; i < warmup + samples; ++i) {
        const std::string hertz = std::to_string(1000 + i % 7000000);
        const std::string line = "FREQ " + hertz + "\n";
        const Clock::time_point start = Clock::now();
        if (write(sock, line.data(), line.size()) != static_cast<ssize_t>(line.size()) ||
            !ReadCommand(master, command)) {
            std::fprintf(stderr, "no command arrived for sample %d\n", i);
            stopBridge();
            return 1;
        }
        const Clock::time_point end = Clock::now();
        if (command != hertz + "\r") {
            std::fprintf(stderr, "sample %d: expected \"%s\\r\" on the line\n", i, hertz.c_str());
            stopBridge();
            return 1;
        }
        if (i >= warmup) us.push_back(std::chrono::duration<double, std::micro>(end - start).count());
    }
    close(sock);
    stopBridge();
    close(slave);
    close(master);

    std::sort(us.begin(), us.end());
    std::printf("SCPI FREQ command to bytes on the line: %zu samples\n", us.size());
    std::printf("  p50 %.1f us  p90 %.1f us  p99 %.1f us  max %.1f us\n", Percentile(us, 50), Percentile(us, 90),
                Percentile(us, 99), us.back());
    std::printf("result scpi-latency %.1f %.1f %.1f\n", Percentile(us, 50), Percentile(us, 99), us.back());
    return 0;
}
