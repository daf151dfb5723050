/*
 * Sends a list of frequency points to the line writer at their due times, woken by a one-shot
 * timerfd on the Qt event loop. Start stores the list and either begins at once or arms it for
 * Trigger. Begin rewinds to the first step and runs Tick, which submits whatever is due and sets
 * the next wake-up. Each write's callback counts down the outstanding steps, and OnIdle runs once
 * nothing is armed, running or outstanding.
 */
#include "instrument/session/ScpiSweepRunner.h"

#include <cmath>
#include <sys/timerfd.h>
#include <unistd.h>

TScpiSweepRunner::TScpiSweepRunner(TScpiGenerator& generator, TScpiLineWriter& writer)
    : fGenerator(generator), fWriter(writer) {
    // std::chrono::steady_clock is CLOCK_MONOTONIC on Linux.
    fTimerFd = ::timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC);
    fTimer = std::make_unique<QSocketNotifier>(fTimerFd, QSocketNotifier::Read);
    QObject::connect(fTimer.get(), &QSocketNotifier::activated, [this] {
        std::uint64_t expirations = 0;
        if (::read(fTimerFd, &expirations, sizeof expirations) > 0) Tick();
    });
}

TScpiSweepRunner::~TScpiSweepRunner() {
    // The notifier goes first, while the descriptor it watches is still open.
    fTimer.reset();
    ::close(fTimerFd);
}

void TScpiSweepRunner::WakeAt(Clock::time_point when) {
    const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(when.time_since_epoch()).count();
    itimerspec deadline{};
    deadline.it_value.tv_sec = static_cast<time_t>(ns / 1000000000);
    deadline.it_value.tv_nsec = static_cast<long>(ns % 1000000000);
    if (deadline.it_value.tv_sec == 0 && deadline.it_value.tv_nsec == 0) deadline.it_value.tv_nsec = 1; // 0 would disarm
    ::timerfd_settime(fTimerFd, TFD_TIMER_ABSTIME, &deadline, nullptr);
}

void TScpiSweepRunner::StopTimer() {
    const itimerspec disarm{};
    ::timerfd_settime(fTimerFd, TFD_TIMER_ABSTIME, &disarm, nullptr);
}

void TScpiSweepRunner::Start(std::vector<TScpiPoint> points, bool continuous, bool waitForTrigger,
                             std::function<void(const std::string&)> onFailure) {
    fPoints = std::move(points);
    fContinuous = continuous;
    fWaitForTrigger = waitForTrigger;
    fOnFailure = std::move(onFailure);
    // Writes of an earlier list still in flight now carry an old number, so their failures do not
    // reach the new fOnFailure.
    ++fGeneration;
    if (waitForTrigger)
        fArmed = true;
    else
        Begin(Clock::now());
}

bool TScpiSweepRunner::Trigger() {
    if (!fArmed) return false;
    fArmed = false;
    Begin(Clock::now());
    return true;
}

void TScpiSweepRunner::Abort() {
    StopTimer();
    fArmed = false;
    fRunning = false;
    ++fGeneration;
    // Writes already submitted still count in fOutstanding, so OnIdle may have to wait for the
    // last one's callback.
    CheckIdle();
}

void TScpiSweepRunner::Begin(Clock::time_point start) {
    fRunning = true;
    ++fStarts;
    fStart = start;
    fElapsed = 0;
    fNext = 0;
    Tick();
}

void TScpiSweepRunner::Tick() {
    if (!fRunning) return;
    const auto dueAt = [this] {
        return fStart + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(fElapsed));
    };
    // Every step that is due: normally one; more only when the loop was held up.
    while (fNext < fPoints.size() && Clock::now() >= dueAt()) {
        const TScpiPoint point = fPoints[fNext++];
        // From here dueAt() is the time of the following step: dwells of 0.5 and 0.2 s put the
        // steps at 0 and 0.5 s and the sweep's end at 0.7 s.
        fElapsed += point.Dwell;
        ++fOutstanding;
        const std::uint64_t generation = fGeneration;
        fWriter.Submit(point.Hertz, [this, point, generation](const std::string& failure) {
            --fOutstanding;
            // A success is noted even after an abort; only failures are filtered by generation.
            if (failure.empty())
                fGenerator.NoteSent(point.Hertz);
            else if (generation == fGeneration && fOnFailure)
                fOnFailure(failure);
            CheckIdle();
        });
    }
    if (fNext >= fPoints.size() && Clock::now() >= dueAt()) {
        // The last step's dwell is over: the sweep has ended.
        if (fContinuous && !fWaitForTrigger) {
            const Clock::time_point next = dueAt(); // no gap, no drift
            fRunning = false;
            Begin(next);
            return;
        }
        fRunning = false;
        // A continuous sweep that waits for triggers is armed again, which keeps Busy() true and
        // OnIdle silent.
        fArmed = fContinuous && fWaitForTrigger;
        CheckIdle();
        return;
    }
    WakeAt(dueAt());
}

void TScpiSweepRunner::CheckIdle() {
    if (!Busy() && OnIdle) OnIdle();
}
