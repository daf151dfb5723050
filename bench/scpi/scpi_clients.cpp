// fgen-bench-scpi-clients: what lab clients see of fgen-scpi's answers.
//
// 1. Write-then-query with Nagle on at the client, as PyVISA and every
//    PyMeasure set-and-read does: "FREQ <n>\n" and "FREQ?\n" in two sends on
//    a socket without TCP_NODELAY; the time until the answer is read.
// 2. A sweep's step timing: 200 steps of 10 ms; when each step's command
//    arrives on the line against its schedule (the first step's arrival plus
//    k x dwell).
// 3. Another client's "*IDN?" round trip while one client's write is
//    stalled on the line (its output suspended, as by flow control).
// Prints the percentiles in microseconds.
//
//   fgen-bench-scpi-clients [SAMPLES]     (default 2000, after 100 unrecorded)
#include "support/LineLatency.h"
#include "support/ScpiBridgeProcess.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <string>
#include <termios.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

void Print(const char* what, const char* key, std::vector<double>& us) {
    std::sort(us.begin(), us.end());
    std::printf("%s: %zu samples\n  p50 %.1f us  p99 %.1f us  max %.1f us\n", what, us.size(), Percentile(us, 50),
                Percentile(us, 99), us.back());
    std::printf("result %s %.1f %.1f %.1f\n", key, Percentile(us, 50), Percentile(us, 99), us.back());
}

} // namespace

int main(int argc, char** argv) {
    const int samples = argc > 1 ? std::max(10, std::atoi(argv[1])) : 2000;
    const int warmup = 100;
    TBridgeOnPty bridge;
    if (!bridge.Start()) return 1;
    const int master = bridge.Master;
    const int slave = bridge.Slave;
    const int tcpPort = bridge.TcpPort;

    // 1. Write, then query, Nagle on.
    const int client = ConnectLoopback(tcpPort);
    if (client < 0) return 1;
    std::vector<double> us;
    std::string answer, command;
    for (int i = 0; i < warmup + samples; ++i) {
        const std::string hertz = std::to_string(1000 + i % 7000000);
        const Clock::time_point start = Clock::now();
        if (!SendAll(client, "FREQ " + hertz + "\n") || !SendAll(client, "FREQ?\n") || !ReadAnswer(client, answer)) {
            std::fprintf(stderr, "no answer for sample %d\n", i);
            return 1;
        }
        const Clock::time_point end = Clock::now();
        if (answer != hertz + "\n" || !ReadCommand(master, command)) {
            std::fprintf(stderr, "sample %d: wrong answer \"%s\"\n", i, answer.c_str());
            return 1;
        }
        if (i >= warmup) us.push_back(std::chrono::duration<double, std::micro>(end - start).count());
    }
    Print("write-then-query, Nagle on at the client", "scpi-write-query", us);

    // 2. A sweep against its schedule.
    {
        const int steps = 200;
        const double dwell = 0.01;
        if (!SendAll(client, "FREQ:MODE SWE;STAR 1000;STOP " + std::to_string(1000 + steps - 1) + ";:SWE:POIN " +
                                 std::to_string(steps) + ";DWEL " + std::to_string(dwell) + ";:INIT\n"))
            return 1;
        std::vector<double> late;
        Clock::time_point first;
        for (int k = 0; k < steps; ++k) {
            if (!ReadCommand(master, command) || command != std::to_string(1000 + k) + "\r") {
                std::fprintf(stderr, "sweep step %d: \"%s\"\n", k, command.c_str());
                return 1;
            }
            const Clock::time_point now = Clock::now();
            if (k == 0) first = now;
            late.push_back(std::abs(std::chrono::duration<double, std::micro>(now - first).count() - k * dwell * 1e6));
        }
        if (!SendAll(client, "*OPC?\n") || !ReadAnswer(client, answer) || answer != "1\n") return 1;
        Print("sweep step against its schedule (|deviation|), 200 steps of 10 ms", "scpi-sweep-deviation", late);
    }

    // 3. The line stalls; one client's write waits, another asks.
    tcflow(slave, TCOOFF);
    if (!SendAll(client, "FREQ 2000;*OPC?\n")) return 1;
    const int other = ConnectLoopback(tcpPort);
    if (other < 0) return 1;
    us.clear();
    const int stalledSamples = std::min(samples, 500);
    for (int i = 0; i < stalledSamples; ++i) {
        const Clock::time_point start = Clock::now();
        if (!SendAll(other, "*IDN?\n") || !ReadAnswer(other, answer)) return 1;
        us.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
    }
    pollfd p{client, POLLIN, 0};
    const bool stalledStillWaits = poll(&p, 1, 0) == 0;
    Print("another client's *IDN? while a write is stalled", "scpi-query-during-stall", us);
    std::printf("  the stalled client had %s when the last sample ended\n", stalledStillWaits ? "no answer yet" : "an answer");
    tcflow(slave, TCOON);
    close(other);
    close(client);
    return 0;
}
