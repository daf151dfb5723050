// The generator's line for the tests of the instrument in the process: a
// send that records what reached it, that a test closes and opens like a
// gate (a stalled serial line), and that throws a failure when one is set.
// Sends come from the bridge's line writer thread.
#pragma once

#include <QCoreApplication>
#include <QElapsedTimer>

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

struct TGatedLine {
    void Send(std::int32_t hertz) {
        std::unique_lock lock(fMutex);
        fChanged.wait(lock, [this] { return fOpen; });
        if (!fFailure.empty()) throw std::runtime_error(fFailure);
        fSent.push_back(hertz);
    }
    void SetOpen(bool open) {
        {
            std::lock_guard lock(fMutex);
            fOpen = open;
        }
        fChanged.notify_all();
    }
    // Every send from now on fails with `failure` (empty: none does).
    void SetFailure(std::string failure) {
        std::lock_guard lock(fMutex);
        fFailure = std::move(failure);
    }
    std::vector<std::int32_t> Sent() {
        std::lock_guard lock(fMutex);
        return fSent;
    }

private:
    std::mutex fMutex;
    std::condition_variable fChanged;
    std::vector<std::int32_t> fSent;
    bool fOpen = true;
    std::string fFailure;
};

// Runs the event loop until `done` or `ms` milliseconds have passed; whether
// it was done.
template <typename Predicate>
bool RunUntil(Predicate done, int ms = 5000) {
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > ms) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}
