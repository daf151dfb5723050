// fgen-bench-release-latency: the time from a mouse release on the knob to
// the frequency command being readable at the far end of the line.
//
// The panel's window runs offscreen, connected to a pseudo-terminal. Each
// sample presses the left button on the knob's face, then takes the clock,
// sends the release to the knob widget (through QTest, as the window system's
// event would arrive), and waits on the master side until the whole command
// up to its carriage return has been read. The press points alternate
// between two places on the face, so every release also settles a new
// position. Prints the percentiles in microseconds.
//
//   fgen-bench-release-latency [SAMPLES]     (default 2000, after 100 unrecorded)
#include "qt/Application.h"
#include "support/ConnectedPanel.h"
#include "support/LineLatency.h"

#include <QTest>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <poll.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    const int samples = argc > 1 ? std::max(10, std::atoi(argv[1])) : 2000;
    const int warmup = 100;

    TApplication app(argc, argv);
    ConnectedPanel panel;
    QWidget* knob = panel.Form().ak1Widget;
    const QPoint points[] = {QPoint(30, 40), QPoint(90, 40)};

    std::vector<double> us;
    us.reserve(samples);
    std::string command;
    for (int i = 0; i < warmup + samples; ++i) {
        const QPoint at = points[i % 2];
        QTest::mousePress(knob, Qt::LeftButton, {}, at);
        const Clock::time_point start = Clock::now();
        QTest::mouseRelease(knob, Qt::LeftButton, {}, at);
        if (!ReadCommand(panel.MasterFd(), command)) {
            std::fprintf(stderr, "no command arrived after release %d\n", i);
            return 1;
        }
        const Clock::time_point end = Clock::now();
        if (i >= warmup) us.push_back(std::chrono::duration<double, std::micro>(end - start).count());
    }

    std::sort(us.begin(), us.end());
    std::printf("release to bytes: %zu samples, last command \"%s\\r\"\n", us.size(),
                command.substr(0, command.find('\r')).c_str());
    std::printf("  p50 %.1f us  p90 %.1f us  p99 %.1f us  max %.1f us\n", Percentile(us, 50), Percentile(us, 90),
                Percentile(us, 99), us.back());
    std::printf("result release-latency %.1f %.1f %.1f\n", Percentile(us, 50), Percentile(us, 99), us.back());
    return 0;
}
