// The connection rules every way in shares, in the process: which connection
// gives its place to a newcomer, the half-sent clock (with a short time, on
// the event loop), and the refusal log's lines and counts on a clock of the
// test's own.
#include "instrument/net/ConnectionWatch.h"
#include "instrument/net/RefusalLog.h"
#include "support/GatedLine.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

TEST(ChooseIdlest, TheIdleLongestThatHoldsNothingOnceIdleLongEnough) {
    const Clock::time_point now = Clock::now();
    const auto idle = [now](int id, Clock::duration idleFor, bool busy = false) {
        return TIdleCandidate{id, now - idleFor, busy};
    };
    struct TCase {
        const char* Name;
        std::vector<TIdleCandidate> Candidates;
        std::optional<int> Chosen;
    };
    const TCase cases[] = {
        {"none at all", {}, std::nullopt},
        {"none idle long enough", {idle(1, 29s), idle(2, 1s)}, std::nullopt},
        {"exactly the threshold qualifies", {idle(1, 29s), idle(2, 30s)}, 2},
        {"the idle longest", {idle(1, 31s), idle(2, 90s), idle(3, 45s)}, 2},
        {"a busy one is passed over, however long idle", {idle(1, 3600s, true), idle(2, 40s), idle(3, 35s)}, 2},
        {"all busy", {idle(1, 100s, true), idle(2, 200s, true)}, std::nullopt},
        {"the first of equals", {idle(4, 50s), idle(7, 50s)}, 4},
    };
    for (const TCase& c : cases) EXPECT_EQ(ChooseIdlest(c.Candidates, now, 30s), c.Chosen) << c.Name;
}

TEST(ConnectionWatch, IdlestIsChosenAmongTheCandidatesGiven) {
    TConnectionWatch watch(10000ms, 0ms);
    for (int id : {1, 2, 3, 4}) watch.Opened(id);
    watch.Sent(1);
    watch.Received(3, false); // 3 was active last
    // 2 is idle longest, but busy; 4 next; among {1, 3} only, 1 (3 was active after it).
    EXPECT_EQ(watch.Idlest({1, 2, 3, 4}, [](int id) { return id == 2; }), 4);
    EXPECT_EQ(watch.Idlest({1, 3}, [](int) { return false; }), 1);
    EXPECT_EQ(watch.Idlest({3, 1}, [](int) { return false; }), 1);
    watch.Closed(4);
    EXPECT_EQ(watch.Idlest({4}, [](int) { return false; }), std::nullopt) << "a closed one is no candidate";
    TConnectionWatch strict(10000ms, 30000ms);
    strict.Opened(1);
    EXPECT_EQ(strict.Idlest({1}, [](int) { return false; }), std::nullopt) << "idle for less than its threshold";
}

TEST(ConnectionWatch, HalfSentIsDueOnlyAfterItsTimeWithoutProgress) {
    constexpr auto kHalfSent = 300ms;
    TConnectionWatch watch(kHalfSent, 30000ms);
    std::vector<int> due;
    std::vector<Clock::time_point> at;
    watch.OnDue = [&](int id) {
        due.push_back(id);
        at.push_back(Clock::now());
        watch.Closed(id);
    };
    for (int id : {1, 2, 3, 4, 5}) watch.Opened(id);
    const Clock::time_point start = Clock::now();
    watch.Received(1, true);  // half a request, then nothing
    watch.Received(2, true);  // ... then the rest of it
    watch.Received(3, true);  // ... then more of it, later
    watch.Received(4, false); // whole requests only
    watch.StartClock(5);      // must be whole in time, whatever comes meanwhile
    RunUntil([] { return false; }, 100);
    watch.Received(2, false);
    watch.Received(5, true);
    RunUntil([] { return false; }, 150);
    watch.Received(3, true);
    const Clock::time_point progress = Clock::now();
    ASSERT_TRUE(RunUntil([&] { return due.size() >= 3; }, 3000)) << due.size();
    RunUntil([] { return false; }, 200); // one short look that nothing else comes
    EXPECT_EQ(due, (std::vector<int>{1, 5, 3}));
    EXPECT_GE(at[0] - start, kHalfSent);
    EXPECT_GE(at[2] - progress, kHalfSent) << "progress starts the clock again";

    // A way in that is itself the reason for the wait starts the clock again.
    TConnectionWatch patient(kHalfSent, 30000ms);
    int calls = 0;
    patient.OnDue = [&](int id) {
        if (++calls == 1) patient.StartClock(id);
    };
    patient.Opened(9);
    patient.Received(9, true);
    EXPECT_TRUE(RunUntil([&] { return calls == 2; }, 3000));
}

namespace {

struct TLogged {
    Clock::time_point Now = Clock::time_point{} + 1000s;
    std::vector<std::string> Lines;
    TRefusalLog Log{[this](const std::string& text) { Lines.push_back(text); }, "refused",
                    "every place taken (raw socket)"};
    TLogged() {
        Log.Now = [this] { return Now; };
    }
    void At(Clock::duration since, int refusals = 0) {
        Now = Clock::time_point{} + 1000s + since;
        for (int k = 0; k < refusals; ++k) Log.Add("closed the connection from 10.0.0." + std::to_string(k));
        Log.Tick();
    }
};

} // namespace

TEST(RefusalLog, OneLinePerIntervalWithACountOfTheRest) {
    TLogged a;
    a.At(0s, 13);
    EXPECT_EQ(a.Lines, std::vector<std::string>{"closed the connection from 10.0.0.0"}) << "the first at once, in full";
    a.At(9900ms, 0);
    EXPECT_EQ(a.Lines.size(), 1u) << "nothing before the interval's end";
    a.At(10s);
    ASSERT_EQ(a.Lines.size(), 2u);
    EXPECT_EQ(a.Lines[1], "12 connections refused in the last 10 s: every place taken (raw socket)");
    // Refusals go on: one count per interval.
    a.At(12s, 1);
    a.At(19s, 2);
    a.At(20s);
    ASSERT_EQ(a.Lines.size(), 3u);
    EXPECT_EQ(a.Lines[2], "3 connections refused in the last 10 s: every place taken (raw socket)");
    a.At(25s, 1);
    a.At(30s);
    ASSERT_EQ(a.Lines.size(), 4u);
    EXPECT_EQ(a.Lines[3], "1 connection refused in the last 10 s: every place taken (raw socket)");
    // A quiet interval ends with nothing said; the next refusal is said at once.
    a.At(40s);
    EXPECT_EQ(a.Lines.size(), 4u);
    a.At(41s, 1);
    ASSERT_EQ(a.Lines.size(), 5u);
    EXPECT_EQ(a.Lines[4], "closed the connection from 10.0.0.0");

    // One refusal alone: one line, and none at the interval's end.
    TLogged b;
    b.At(0s, 1);
    b.At(10s);
    b.At(60s);
    EXPECT_EQ(b.Lines.size(), 1u);
    // A refusal long after: said at once, not counted.
    b.At(3600s, 1);
    EXPECT_EQ(b.Lines.size(), 2u);
}
