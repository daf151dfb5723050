// Avahi's event-loop interface over Qt's loop, held to what Avahi relies on:
// a watch reports what happened on its descriptor (and only what it asked
// for), a timeout fires once at its absolute time, and either may be updated
// or freed from inside its own callback.
#include "instrument/mdns/AvahiQtPoll.h"

#include "support/GatedLine.h"

#include <QElapsedTimer>

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <functional>
#include <vector>

namespace {

struct TCalls {
    std::vector<AvahiWatchEvent> Events;
    std::vector<AvahiWatchEvent> Reported; // watch_get_events inside the callback
    std::function<void(AvahiWatch*, int fd)> Then;
    const AvahiPoll* Api = nullptr;
};

void OnWatch(AvahiWatch* w, int fd, AvahiWatchEvent event, void* userdata) {
    auto* calls = static_cast<TCalls*>(userdata);
    calls->Events.push_back(event);
    calls->Reported.push_back(calls->Api->watch_get_events(w));
    if (calls->Then) calls->Then(w, fd);
}

struct TTicks {
    int Count = 0;
    std::function<void(AvahiTimeout*)> Then;
};

void OnTimeout(AvahiTimeout* t, void* userdata) {
    auto* ticks = static_cast<TTicks*>(userdata);
    ++ticks->Count;
    if (ticks->Then) ticks->Then(t);
}

timeval In(int ms) {
    timeval tv{};
    ::gettimeofday(&tv, nullptr);
    tv.tv_usec += ms * 1000L;
    tv.tv_sec += tv.tv_usec / 1000000;
    tv.tv_usec %= 1000000;
    if (tv.tv_usec < 0) {
        tv.tv_usec += 1000000;
        --tv.tv_sec;
    }
    return tv;
}

// Runs the loop for `ms` milliseconds.
void RunFor(int ms) {
    RunUntil([] { return false; }, ms);
}

class AvahiQtPollTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK, 0, fds), 0); }
    void TearDown() override {
        for (int fd : fds)
            if (fd >= 0) ::close(fd);
    }
    int fds[2] = {-1, -1};
};

TEST_F(AvahiQtPollTest, AWatchReportsWhatHappenedAndWhatItWasUpdatedTo) {
    TAvahiQtPoll poll;
    const AvahiPoll* api = poll.Api();
    TCalls calls;
    calls.Api = api;
    char byte = 0;
    calls.Then = [&](AvahiWatch*, int fd) {
        if (calls.Events.back() & AVAHI_WATCH_IN) (void)::read(fd, &byte, 1);
    };
    AvahiWatch* w = api->watch_new(api, fds[0], AVAHI_WATCH_IN, &OnWatch, &calls);
    RunFor(50);
    EXPECT_TRUE(calls.Events.empty()) << "nothing to read yet";

    ASSERT_EQ(::write(fds[1], "x", 1), 1);
    ASSERT_TRUE(RunUntil([&] { return !calls.Events.empty(); }));
    EXPECT_EQ(calls.Events, std::vector<AvahiWatchEvent>{AVAHI_WATCH_IN});
    EXPECT_EQ(calls.Reported, calls.Events);
    EXPECT_EQ(byte, 'x');

    // Writable at once; then nothing asked, nothing reported though it stays so.
    calls.Events.clear();
    api->watch_update(w, AVAHI_WATCH_OUT);
    ASSERT_TRUE(RunUntil([&] { return !calls.Events.empty(); }));
    EXPECT_EQ(calls.Events.front(), AVAHI_WATCH_OUT);
    api->watch_update(w, static_cast<AvahiWatchEvent>(0));
    calls.Events.clear();
    ASSERT_EQ(::write(fds[1], "y", 1), 1);
    RunFor(50);
    EXPECT_TRUE(calls.Events.empty());

    // The peer gone: what is left to read, then the hang-up with it.
    ::close(fds[1]);
    fds[1] = -1;
    api->watch_update(w, AVAHI_WATCH_IN);
    ASSERT_TRUE(RunUntil([&] { return calls.Events.size() >= 2; }));
    EXPECT_EQ(calls.Events[0] & AVAHI_WATCH_IN, AVAHI_WATCH_IN);
    EXPECT_EQ(calls.Events[1], AVAHI_WATCH_IN | AVAHI_WATCH_HUP);
    api->watch_free(w);
    EXPECT_EQ(poll.Watches(), 0u);
}

TEST_F(AvahiQtPollTest, AWatchFreedInItsOwnCallbackIsCalledNoMore) {
    TAvahiQtPoll poll;
    const AvahiPoll* api = poll.Api();
    TCalls calls;
    calls.Api = api;
    calls.Then = [&](AvahiWatch* w, int) { api->watch_free(w); };
    api->watch_new(api, fds[0], AVAHI_WATCH_OUT, &OnWatch, &calls);
    // A second watch on the same descriptor goes on.
    TCalls other;
    other.Api = api;
    other.Then = [&](AvahiWatch* w, int) { api->watch_update(w, static_cast<AvahiWatchEvent>(0)); };
    AvahiWatch* kept = api->watch_new(api, fds[0], AVAHI_WATCH_OUT, &OnWatch, &other);
    ASSERT_TRUE(RunUntil([&] { return !calls.Events.empty() && !other.Events.empty(); }));
    RunFor(50);
    EXPECT_EQ(calls.Events.size(), 1u);
    EXPECT_EQ(other.Events.size(), 1u);
    EXPECT_EQ(poll.Watches(), 1u);
    api->watch_free(kept);
}

TEST_F(AvahiQtPollTest, ATimeoutFiresOnceAtItsAbsoluteTimeUntilUpdated) {
    TAvahiQtPoll poll;
    const AvahiPoll* api = poll.Api();
    TTicks ticks;
    QElapsedTimer clock;
    clock.start();
    timeval at = In(80);
    AvahiTimeout* t = api->timeout_new(api, &at, &OnTimeout, &ticks);
    ASSERT_TRUE(RunUntil([&] { return ticks.Count > 0; }));
    EXPECT_GE(clock.elapsed(), 79);
    RunFor(150);
    EXPECT_EQ(ticks.Count, 1) << "expired, it stays off";

    // Updated from inside its callback: again, twice more.
    ticks.Then = [&](AvahiTimeout* self) {
        if (ticks.Count < 3) {
            const timeval next = In(10);
            api->timeout_update(self, &next);
        }
    };
    const timeval past = In(-1000); // a time gone by: at once
    api->timeout_update(t, &past);
    ASSERT_TRUE(RunUntil([&] { return ticks.Count == 3; }, 1000));
    RunFor(100);
    EXPECT_EQ(ticks.Count, 3);

    // Disabled: never.
    const timeval soon = In(20);
    api->timeout_update(t, &soon);
    api->timeout_update(t, nullptr);
    RunFor(100);
    EXPECT_EQ(ticks.Count, 3);
    api->timeout_free(t);

    TTicks never;
    AvahiTimeout* off = api->timeout_new(api, nullptr, &OnTimeout, &never);
    RunFor(50);
    EXPECT_EQ(never.Count, 0);
    api->timeout_free(off);
    EXPECT_EQ(poll.Timeouts(), 0u);
}

TEST_F(AvahiQtPollTest, ATimeoutFreedInItsOwnCallbackAndWhatIsLeftAtTheEnd) {
    TTicks ticks;
    {
        TAvahiQtPoll poll;
        const AvahiPoll* api = poll.Api();
        ticks.Then = [&](AvahiTimeout* self) { api->timeout_free(self); };
        const timeval now = In(0);
        api->timeout_new(api, &now, &OnTimeout, &ticks);
        ASSERT_TRUE(RunUntil([&] { return ticks.Count > 0; }));
        EXPECT_EQ(poll.Timeouts(), 0u);
        // Left to the poll's end: freed there, and never called after.
        ticks.Then = nullptr;
        const timeval later = In(30);
        api->timeout_new(api, &later, &OnTimeout, &ticks);
        TCalls calls;
        calls.Api = api;
        api->watch_new(api, fds[0], AVAHI_WATCH_OUT, &OnWatch, &calls);
    }
    RunFor(80);
    EXPECT_EQ(ticks.Count, 1);
}

} // namespace
