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
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

} // namespace

int main(int argc, char** argv) {
    const int samples = argc > 1 ? std::max(10, std::atoi(argv[1])) : 5000;
    const int warmup = 200;

    TBridgeOnPty bridge;
    if (!bridge.Start()) return 1;
    const int master = bridge.Master;
    const int sock = ConnectLoopback(bridge.TcpPort);
    if (sock < 0) {
        std::perror("connect");
        return 1;
    }
    // Each command goes out at once, as a latency-minded client sends it.
    const int one = 1;
    setsockopt(sock, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);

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
            return 1;
        }
        const Clock::time_point end = Clock::now();
        if (command != hertz + "\r") {
            std::fprintf(stderr, "sample %d: expected \"%s\\r\" on the line\n", i, hertz.c_str());
            return 1;
        }
        if (i >= warmup) us.push_back(std::chrono::duration<double, std::micro>(end - start).count());
    }
    close(sock);

    std::sort(us.begin(), us.end());
    std::printf("SCPI FREQ command to bytes on the line: %zu samples\n", us.size());
    std::printf("  p50 %.1f us  p90 %.1f us  p99 %.1f us  max %.1f us\n", Percentile(us, 50), Percentile(us, 90),
                Percentile(us, 99), us.back());
    std::printf("result scpi-latency %.1f %.1f %.1f\n", Percentile(us, 50), Percentile(us, 99), us.back());
    return 0;
}
