/*
 * Keeps, per connection id, the time of its last traffic and an optional deadline for an
 * unfinished request. Calls from the way in update these entries, and an id not entered by Opened,
 * or already Closed, is ignored. Deadlines run through Arm and Expire on the one timer, while
 * Idlest only reads the activity times and leaves the closing to its caller.
 */
#include "instrument/net/ConnectionWatch.h"

#include <algorithm>

std::optional<int> ChooseIdlest(const std::vector<TIdleCandidate>& candidates,
                                std::chrono::steady_clock::time_point now, std::chrono::steady_clock::duration minIdle) {
    const TIdleCandidate* best = nullptr;
    for (const TIdleCandidate& c : candidates) {
        // A connection idle for exactly minIdle already qualifies.
        if (c.Busy || now - c.LastActive < minIdle) continue;
        if (!best || c.LastActive < best->LastActive) best = &c;
    }
    if (!best) return std::nullopt;
    return best->Id;
}

TConnectionWatch::TConnectionWatch(std::chrono::milliseconds halfSent, std::chrono::milliseconds evictAfter,
                                   QObject* parent)
    : QObject(parent), fHalfSent(halfSent), fEvictAfter(evictAfter) {
    fTimer.setSingleShot(true);
    connect(&fTimer, &QTimer::timeout, this, [this] { Expire(); });
}

// Assignment replaces any entry left under the same id, so a reused id starts with no deadline.
void TConnectionWatch::Opened(int id) { fConnections[id] = {Clock::now(), std::nullopt}; }

void TConnectionWatch::Closed(int id) { fConnections.erase(id); }

void TConnectionWatch::Received(int id, bool halfSent) {
    const auto it = fConnections.find(id);
    if (it == fConnections.end()) return;
    it->second.LastActive = Clock::now();
    if (halfSent)
        StartClock(id);
    else
        it->second.Due.reset();
}

void TConnectionWatch::Sent(int id) {
    const auto it = fConnections.find(id);
    if (it != fConnections.end()) it->second.LastActive = Clock::now();
}

void TConnectionWatch::StartClock(int id) {
    const auto it = fConnections.find(id);
    if (it == fConnections.end()) return;
    const Clock::time_point due = Clock::now() + fHalfSent;
    it->second.Due = due;
    Arm(due);
}

// The timer is left running: Expire then finds nothing due for this id and arms for the earliest
// deadline left, if there is one.
void TConnectionWatch::StopClock(int id) {
    const auto it = fConnections.find(id);
    if (it != fConnections.end()) it->second.Due.reset();
}

std::optional<int> TConnectionWatch::Idlest(const std::vector<int>& candidates,
                                            const std::function<bool(int)>& busy) const {
    std::vector<TIdleCandidate> idle;
    for (int id : candidates) {
        const auto it = fConnections.find(id);
        if (it != fConnections.end()) idle.push_back({id, it->second.LastActive, busy(id)});
    }
    return ChooseIdlest(idle, Clock::now(), fEvictAfter);
}

TConnectionWatch::Clock::duration TConnectionWatch::Idle(int id) const {
    const auto it = fConnections.find(id);
    return it == fConnections.end() ? Clock::duration{} : Clock::now() - it->second.LastActive;
}

// For example, armed for second 10, a connection that sends more at second 4 is due at 14. The
// timer stays at 10, where Expire finds nothing due and arms for 14.
void TConnectionWatch::Arm(Clock::time_point due) {
    // A clock stopped or started again later leaves the timer early, never
    // late: Expire looks and arms it anew.
    if (fTimer.isActive() && fArmedFor && *fArmedFor <= due) return;
    fArmedFor = due;
    // Rounded up, since a wait cut down to whole milliseconds could end before the deadline and
    // make Expire run again for nothing. A deadline already past gives 0.
    const auto wait = std::chrono::ceil<std::chrono::milliseconds>(std::max(due - Clock::now(), Clock::duration{}));
    fTimer.start(static_cast<int>(wait.count()));
}

void TConnectionWatch::Expire() {
    fArmedFor.reset();
    const Clock::time_point now = Clock::now();
    std::vector<int> due;
    for (auto& [id, c] : fConnections)
        if (c.Due && *c.Due <= now) {
            // Cleared before OnDue runs, so that a clock started again inside the callback is
            // kept. The ids are gathered first because Closed erases from the map being walked.
            c.Due.reset();
            due.push_back(id);
        }
    // OnDue closes connections (and may start clocks): each is looked up again.
    for (int id : due)
        if (fConnections.count(id) && OnDue) OnDue(id);
    // Looked for only after the callbacks, so deadlines they set or removed are taken into
    // account.
    std::optional<Clock::time_point> next;
    for (const auto& [id, c] : fConnections)
        if (c.Due && (!next || *c.Due < *next)) next = c.Due;
    if (next) Arm(*next);
}
