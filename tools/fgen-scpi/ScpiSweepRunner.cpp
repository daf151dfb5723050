/*
 * Plays a list of frequency points to the line writer on a timetable, at once or after a trigger.
 * Begin fixes the start time, and Tick submits the points that are due and sets the single-shot
 * timer for the next one. Due times are sums of dwells counted from the start, so a late wake-up
 * does not shift later points. The writer answers through a callback, which lowers the count of
 * outstanding commands and checks for idleness.
 */
#include "tools/fgen-scpi/ScpiSweepRunner.h"

#include <cmath>

TScpiSweepRunner::TScpiSweepRunner(TScpiGenerator& generator, TScpiLineWriter& writer)
    : fGenerator(generator), fWriter(writer) {
    fTimer.setSingleShot(true);
    fTimer.setTimerType(Qt::PreciseTimer);
    QObject::connect(&fTimer, &QTimer::timeout, [this] { Tick(); });
}

void TScpiSweepRunner::Start(std::vector<TScpiPoint> points, bool continuous, bool waitForTrigger,
                             std::function<void(const std::string&)> onFailure) {
    fPoints = std::move(points);
    fContinuous = continuous;
    fWaitForTrigger = waitForTrigger;
    fOnFailure = std::move(onFailure);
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
    fTimer.stop();
    fArmed = false;
    fRunning = false;
    ++fGeneration;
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
        fElapsed += point.Dwell;
        ++fOutstanding;
        // Start and Abort both raise fGeneration, so a failure of a command from an earlier sweep
        // differs here and is not reported to the current handler.
        const std::uint64_t generation = fGeneration;
        fWriter.Submit(point.Hertz, [this, point, generation](const std::string& failure) {
            --fOutstanding;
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
        fArmed = fContinuous && fWaitForTrigger;
        CheckIdle();
        return;
    }
    // Rounded up to whole milliseconds, so that the timer is not set short of the due time: 1200
    // us gives (1200 + 999) / 1000 = 2 ms. A due time already past gives 0.
    const auto wait = std::chrono::duration_cast<std::chrono::microseconds>(dueAt() - Clock::now()).count();
    fTimer.start(static_cast<int>(std::max<long long>(0, (wait + 999) / 1000)));
}

void TScpiSweepRunner::CheckIdle() {
    if (!Busy() && OnIdle) OnIdle();
}
