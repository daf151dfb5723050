// fgen-bench-scpi-board-sweeps: whether a board's generators keep their
// sweeps' time when they all sweep at once on one bridge.
//
// Two fgen-scpi processes, each on pseudo-terminals of the benchmark's own
// (raw sockets only, on loopback): a board of one generator and a board of
// four. In turns (one, four, one, four, ...), so that whatever else the
// machine does falls on both, every generator of a board is set to sweep
// STEPS steps of 10 ms and then given INIT, the four INITs written back to
// back on their four sockets. The benchmark reads every master in one poll
// loop and takes the monotonic clock as each step's command arrives. A step's
// lateness is its arrival less its schedule: the sweep's first step's arrival
// on that generator's line plus k x 10 ms (as fgen-bench-scpi-clients takes
// it), for steps 1 to STEPS - 1. Percentiles of each round, then of all
// rounds: one generator, the four pooled and each of the four, and the ratio
// of the four's p99 to the one's (the goal: at most 1.2). Beside them, the
// same without the first step's share: each step's lateness less its sweep's
// median.
//
//   fgen-bench-scpi-board-sweeps [ROUNDS] [STEPS]   (defaults 6 and 200)
//
// FGEN_SCPI_PROGRAM runs another build of fgen-scpi (before a change).
#include "support/LineLatency.h"
#include "support/ScpiBridgeProcess.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
constexpr double kDwellUs = 10000;

bool Ask(int sock, const std::string& line, const std::string& expected) {
    std::string answer;
    if (SendAll(sock, line) && ReadAnswer(sock, answer) && answer == expected) return true;
    std::fprintf(stderr, "\"%s\" answered \"%s\"\n", line.c_str(), answer.c_str());
    return false;
}

// What is waiting on `fd` now, thrown away.
void Drain(int fd) {
    char buf[256];
    for (;;) {
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, 0) <= 0 || read(fd, buf, sizeof buf) <= 0) return;
    }
}

std::string LoadAverage() {
    std::ifstream in("/proc/loadavg");
    std::string one, five, fifteen;
    in >> one >> five >> fifteen;
    return one + " " + five + " " + fifteen;
}

struct TFigures {
    std::size_t Count = 0;
    double Min = 0, P50 = 0, P99 = 0, Max = 0;
};

TFigures Figures(std::vector<double> us) {
    TFigures f;
    if (us.empty()) return f;
    std::sort(us.begin(), us.end());
    f.Count = us.size();
    f.Min = us.front();
    f.P50 = Percentile(us, 50);
    f.P99 = Percentile(us, 99);
    f.Max = us.back();
    return f;
}

void PrintFigures(const char* what, const TFigures& f) {
    std::printf("  %-22s %5zu steps  p50 %7.1f us  p99 %7.1f us  max %7.1f us  (min %.1f us)\n", what, f.Count, f.P50,
                f.P99, f.Max, f.Min);
}

// A board of generators and a client on each one's raw socket.
struct TBoard {
    TBoardOnPtys Bridge;
    std::vector<int> Clients;

    bool Start(std::size_t count) {
        if (!Bridge.Start(count)) return false;
        for (const int port : Bridge.TcpPorts) {
            const int sock = ConnectLoopback(port);
            if (sock < 0) return false;
            Clients.push_back(sock);
        }
        return true;
    }
    ~TBoard() {
        for (const int sock : Clients) close(sock);
    }
};

// Sweeps every generator of `board` at once; each one's lateness of steps 1
// to steps - 1 in `late[g]`, its first step's arrival after its INIT was
// written in `first[g]`. False, saying why, when a step went astray.
bool SweepAll(TBoard& board, int steps, std::vector<std::vector<double>>& late, std::vector<double>& first) {
    const std::size_t n = board.Clients.size();
    const std::string setup = "FREQ:MODE SWE;STAR 1000;STOP " + std::to_string(1000 + steps - 1) +
                              ";:SWE:POIN " + std::to_string(steps) + ";DWEL 0.01;*OPC?\n";
    for (std::size_t g = 0; g < n; ++g)
        if (!Ask(board.Clients[g], setup, "1\n")) return false;
    for (const int master : board.Bridge.Masters) Drain(master);

    std::vector<Clock::time_point> initAt(n);
    for (std::size_t g = 0; g < n; ++g) {
        initAt[g] = Clock::now();
        if (!SendAll(board.Clients[g], ":INIT\n")) return false;
    }

    std::vector<std::vector<Clock::time_point>> arrivals(n);
    std::vector<std::string> pending(n);
    std::vector<pollfd> fds;
    for (const int master : board.Bridge.Masters) fds.push_back({master, POLLIN, 0});
    std::size_t done = 0;
    while (done < n) {
        if (poll(fds.data(), fds.size(), 2000) <= 0) {
            std::fprintf(stderr, "a sweep's step did not arrive within 2 s\n");
            return false;
        }
        for (std::size_t g = 0; g < n; ++g) {
            if (!(fds[g].revents & POLLIN)) continue;
            char buf[256];
            const ssize_t got = read(fds[g].fd, buf, sizeof buf);
            const Clock::time_point now = Clock::now();
            if (got <= 0) return false;
            pending[g].append(buf, static_cast<std::size_t>(got));
            for (std::size_t cr; (cr = pending[g].find('\r')) != std::string::npos;) {
                const std::string command = pending[g].substr(0, cr);
                pending[g].erase(0, cr + 1);
                const std::size_t k = arrivals[g].size();
                if (k >= static_cast<std::size_t>(steps) || command != std::to_string(1000 + k)) {
                    std::fprintf(stderr, "generator %zu, step %zu: \"%s\"\n", g, k, command.c_str());
                    return false;
                }
                arrivals[g].push_back(now);
                if (k + 1 == static_cast<std::size_t>(steps)) ++done;
            }
        }
    }
    for (std::size_t g = 0; g < n; ++g)
        if (!Ask(board.Clients[g], "*OPC?\n", "1\n")) return false;

    late.assign(n, {});
    first.assign(n, 0);
    for (std::size_t g = 0; g < n; ++g) {
        first[g] = std::chrono::duration<double, std::micro>(arrivals[g][0] - initAt[g]).count();
        for (int k = 1; k < steps; ++k)
            late[g].push_back(std::chrono::duration<double, std::micro>(arrivals[g][k] - arrivals[g][0]).count() -
                              k * kDwellUs);
    }
    return true;
}

// Each step's lateness less the median of its sweep's: how far steps stray
// from one another, whatever the first step's own delay made of the schedule.
std::vector<double> Spread(const std::vector<double>& late) {
    std::vector<double> sorted = late;
    std::sort(sorted.begin(), sorted.end());
    const double median = Percentile(sorted, 50);
    std::vector<double> out;
    for (const double us : late) out.push_back(us - median);
    return out;
}

std::vector<double> Pooled(const std::vector<std::vector<double>>& each) {
    std::vector<double> all;
    for (const auto& v : each) all.insert(all.end(), v.begin(), v.end());
    return all;
}

} // namespace

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 6;
    const int steps = argc > 2 ? std::max(10, std::atoi(argv[2])) : 200;
    constexpr std::size_t kBoard = 4;

    TBoard one, four;
    if (!one.Start(1) || !four.Start(kBoard)) return 1;
    std::printf("load average at the start: %s\n", LoadAverage().c_str());

    // One unrecorded sweep on each, so that neither round 1 pays for a first time.
    {
        std::vector<std::vector<double>> late;
        std::vector<double> first;
        if (!SweepAll(one, 20, late, first) || !SweepAll(four, 20, late, first)) return 1;
    }

    std::vector<double> allOne, spreadOne, spreadFour;
    std::vector<std::vector<double>> allFour(kBoard);
    std::vector<double> firstOne, firstFour;
    std::vector<double> ratios;
    for (int r = 1; r <= rounds; ++r) {
        std::vector<std::vector<double>> late1, late4;
        std::vector<double> first1, first4;
        if (!SweepAll(one, steps, late1, first1) || !SweepAll(four, steps, late4, first4)) return 1;
        const TFigures f1 = Figures(late1[0]);
        const TFigures f4 = Figures(Pooled(late4));
        std::printf("round %d (load %s): lateness of %d steps of 10 ms against the schedule\n", r,
                    LoadAverage().c_str(), steps);
        PrintFigures("1 generator", f1);
        PrintFigures("4 generators, pooled", f4);
        for (std::size_t g = 0; g < kBoard; ++g) {
            const std::string what = "  generator " + std::to_string(g);
            PrintFigures(what.c_str(), Figures(late4[g]));
        }
        const double ratio = f1.P99 > 0 ? f4.P99 / f1.P99 : 0;
        std::printf("  p99 four / one: %.2f\n", ratio);
        ratios.push_back(ratio);
        allOne.insert(allOne.end(), late1[0].begin(), late1[0].end());
        for (std::size_t g = 0; g < kBoard; ++g) allFour[g].insert(allFour[g].end(), late4[g].begin(), late4[g].end());
        const std::vector<double> s1 = Spread(late1[0]);
        spreadOne.insert(spreadOne.end(), s1.begin(), s1.end());
        for (const auto& late : late4) {
            const std::vector<double> s4 = Spread(late);
            spreadFour.insert(spreadFour.end(), s4.begin(), s4.end());
        }
        firstOne.insert(firstOne.end(), first1.begin(), first1.end());
        firstFour.insert(firstFour.end(), first4.begin(), first4.end());
    }

    const TFigures f1 = Figures(allOne);
    const TFigures f4 = Figures(Pooled(allFour));
    std::printf("all %d rounds (load at the end %s):\n", rounds, LoadAverage().c_str());
    PrintFigures("1 generator", f1);
    PrintFigures("4 generators, pooled", f4);
    for (std::size_t g = 0; g < kBoard; ++g) {
        const std::string what = "  generator " + std::to_string(g);
        PrintFigures(what.c_str(), Figures(allFour[g]));
    }
    const TFigures i1 = Figures(firstOne), i4 = Figures(firstFour);
    std::printf("  INIT written to the first step's arrival: 1 generator p50 %.1f us, max %.1f us; "
                "4 generators p50 %.1f us, max %.1f us\n",
                i1.P50, i1.Max, i4.P50, i4.Max);
    const TFigures s1 = Figures(spreadOne), s4 = Figures(spreadFour);
    std::printf("  lateness less its sweep's median: 1 generator p99 %.1f us, 4 generators p99 %.1f us (%.2f)\n", s1.P99,
                s4.P99, s1.P99 > 0 ? s4.P99 / s1.P99 : 0);
    const double ratio = f1.P99 > 0 ? f4.P99 / f1.P99 : 0;
    std::sort(ratios.begin(), ratios.end());
    std::printf("p99 four / one, all rounds: %.2f (goal <= 1.2: %s); rounds' ratios from %.2f to %.2f, median %.2f\n",
                ratio, ratio <= 1.2 ? "met" : "missed", ratios.front(), ratios.back(), ratios[ratios.size() / 2]);
    std::printf("result scpi-board-sweep-1 %.1f %.1f %.1f\n", f1.P50, f1.P99, f1.Max);
    std::printf("result scpi-board-sweep-4 %.1f %.1f %.1f\n", f4.P50, f4.P99, f4.Max);
    std::printf("result scpi-board-sweep-ratio %.2f %.2f\n", ratio, ratios[ratios.size() / 2]);
    return 0;
}
