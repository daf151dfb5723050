/*
 * Limits warnings with one optional end time: while fEnds is set, Add only counts, and Tick turns
 * the count into a line once that time has passed.
 */
#include "instrument/net/RefusalLog.h"

#include <algorithm>

TRefusalLog::TRefusalLog(TWarn warn, std::string done, std::string why, QObject* parent)
    : QObject(parent), fWarn(std::move(warn)), fDone(std::move(done)), fWhy(std::move(why)) {
    fTimer.setSingleShot(true);
    connect(&fTimer, &QTimer::timeout, this, [this] { Tick(); });
}

void TRefusalLog::Add(const std::string& text) {
    // An interval may be over before its timer has fired. Closing it here lets this text be said
    // at once if nothing was counted, or else counts it in the next interval.
    Tick();
    if (fEnds) {
        ++fCount;
        return;
    }
    if (fWarn) fWarn(text);
    fEnds = Now() + kInterval;
    Arm();
}

void TRefusalLog::Tick() {
    if (!fEnds) return;
    const Clock::time_point now = Now();
    if (now < *fEnds) {
        Arm();
        return;
    }
    if (fCount == 0) {
        fEnds.reset();
        return;
    }
    const std::string line = std::to_string(fCount) + (fCount == 1 ? " connection " : " connections ") + fDone +
                             " in the last " + std::to_string(kInterval.count()) + " s: " + fWhy;
    fCount = 0;
    // A line was said: the next one waits for an interval of its own.
    fEnds = now + kInterval;
    Arm();
    // Said last, when count and interval are already set anew, so an Add made from within fWarn is
    // simply counted.
    if (fWarn) fWarn(line);
}

// Needs fEnds to be set.
void TRefusalLog::Arm() {
    const auto wait = std::chrono::ceil<std::chrono::milliseconds>(std::max(*fEnds - Now(), Clock::duration{}));
    fTimer.start(static_cast<int>(wait.count()));
}
