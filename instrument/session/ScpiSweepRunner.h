// TScpiSweepRunner: runs the generator's sweeps and lists on the bridge's
// event loop. Step k is due at the sweep's start plus the dwells of the steps
// before it, taken from a monotonic clock (a late tick does not delay the
// steps after it), and is handed to the line writer like any other command.
// A sweep has ended when its last step's dwell is over and every step's
// write has finished; a continuous one then starts again at once (or on the
// next bus trigger), its new start the old one plus the whole sweep's time.
// The steps are woken by a timerfd on the same monotonic clock, so that each
// goes out within microseconds of its time when the machine is not busy.
#pragma once

#include "instrument/scpi/ScpiGenerator.h"
#include "instrument/session/ScpiLineWriter.h"

#include <QSocketNotifier>

#include <memory>

#include <chrono>
#include <functional>

class TScpiSweepRunner : public TScpiSequencer {
public:
    TScpiSweepRunner(TScpiGenerator& generator, TScpiLineWriter& writer);
    ~TScpiSweepRunner() override;
    TScpiSweepRunner(const TScpiSweepRunner&) = delete;
    TScpiSweepRunner& operator=(const TScpiSweepRunner&) = delete;

    // Called on the event loop whenever Busy() turns false.
    std::function<void()> OnIdle;

    void Start(std::vector<TScpiPoint> points, bool continuous, bool waitForTrigger,
               std::function<void(const std::string&)> onFailure) override;
    void SetContinuous(bool continuous) override { fContinuous = continuous; }
    void Abort() override;
    bool Trigger() override;
    bool Busy() const override { return fArmed || fRunning || fOutstanding > 0; }
    bool Sweeping() const override { return fRunning; }
    std::uint64_t Starts() const override { return fStarts; }
    // The running sweep's progress: steps handed to the line so far, of all.
    std::size_t StepsBegun() const { return fNext; }
    std::size_t StepCount() const { return fPoints.size(); }

private:
    using Clock = std::chrono::steady_clock;
    void Begin(Clock::time_point start);
    void Tick();
    void CheckIdle();
    // Wakes Tick at `when` (an absolute time of the monotonic clock), to the
    // microsecond; a timer of the event loop would round to milliseconds.
    void WakeAt(Clock::time_point when);
    void StopTimer();

    TScpiGenerator& fGenerator;
    TScpiLineWriter& fWriter;
    int fTimerFd = -1;
    std::unique_ptr<QSocketNotifier> fTimer;
    std::vector<TScpiPoint> fPoints;
    std::function<void(const std::string&)> fOnFailure;
    bool fContinuous = false;
    bool fWaitForTrigger = false;
    bool fArmed = false;   // initiated, waiting for its trigger
    bool fRunning = false; // sending steps
    int fOutstanding = 0;  // step writes not yet finished
    std::uint64_t fStarts = 0;
    std::uint64_t fGeneration = 0; // an aborted sweep's writes report to nobody
    Clock::time_point fStart;
    double fElapsed = 0; // seconds from fStart to the next step
    std::size_t fNext = 0;
};
