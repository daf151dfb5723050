// What every way in shares, in the process: a client's bytes into its
// session (TScpiInput), its lines run in order against a line that may hold
// it up (TScpiSession), and the bridge that tells of every change and of a
// sweep's end (TScpiBridge). The line here is a send that a test opens and
// closes like a gate.
#include "instrument/session/ScpiBridge.h"
#include "instrument/session/ScpiInput.h"
#include "instrument/session/ScpiSession.h"
#include "support/GatedLine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace {

struct Shared : ::testing::Test {
    TGatedLine Line;
    TScpiGenerator Generator{"9.9", [this](std::int32_t hertz) { Line.Send(hertz); }};
    QObject Context;
    TScpiBridge Bridge{Generator, &Context};
    std::vector<TScpiBridge::TChange> Changes;
    int Observer = Bridge.Observe([this](const TScpiBridge::TChange& c) { Changes.push_back(c); });

    ~Shared() override { Line.SetOpen(true); }

    // Feeds `bytes` and runs what can run now.
    static void Feed(TScpiSession& session, TScpiInput& input, std::string_view bytes, bool end = false) {
        input.Feed(bytes, end);
        session.Pump();
    }
};

TEST_F(Shared, InputCutsLinesAsEveryWayInDoes) {
    // A POSTed body ends its last line, a stream keeps it for later; CR LF
    // ends a line as LF does, and empty lines do nothing.
    TScpiSession session(Bridge);
    TScpiInput input(session);
    Feed(session, input, "*IDN?\r\n\nSYST:ERR?\n*ESR?", true);
    EXPECT_EQ(session.Output(), "fgen-panel,fgen-scpi,0,9.9\n0,\"No error\"\n0\n");
    session.Output().clear();

    Feed(session, input, "*OPC?");
    EXPECT_EQ(input.Buffered(), 5u);
    EXPECT_EQ(session.Output(), "") << "no line without its end";
    Feed(session, input, "\n");
    EXPECT_EQ(session.Output(), "1\n");
    session.Output().clear();

    // An over-long line is not run: its client reads -363 instead.
    Feed(session, input, std::string(TScpiInput::kMaxLine + 1, 'x') + "\nSYST:ERR?\n");
    EXPECT_EQ(session.Output(), "-363,\"Input buffer overrun\"\n");
    session.Output().clear();
    // ... also a message that ends without a line feed: the next begins afresh.
    Feed(session, input, std::string(TScpiInput::kMaxLine + 10, 'x'), true);
    Feed(session, input, "SYST:ERR?", true);
    EXPECT_EQ(session.Output(), "-363,\"Input buffer overrun\"\n");
}

TEST_F(Shared, SessionWaitsForItsOwnWriteOnlyAndKeepsItsOrder) {
    TScpiSession held(Bridge), other(Bridge);
    TScpiInput heldInput(held), otherInput(other);
    Line.SetOpen(false);
    int progress = 0;
    held.OnProgress = [&] { ++progress; };

    Feed(held, heldInput, "FREQ 1234\nFREQ?\n");
    EXPECT_TRUE(held.Sending());
    EXPECT_FALSE(held.Idle());
    EXPECT_EQ(held.Output(), "") << "its query waits behind its write";

    Feed(other, otherInput, "*IDN?\n");
    EXPECT_EQ(other.Output(), "fgen-panel,fgen-scpi,0,9.9\n") << "another client is answered at once";

    Line.SetOpen(true);
    ASSERT_TRUE(RunUntil([&] { return held.Idle(); }));
    EXPECT_EQ(held.Output(), "1234\n");
    EXPECT_EQ(progress, 1);
    EXPECT_EQ(Line.Sent(), std::vector<std::int32_t>{1234});
}

TEST_F(Shared, InputIsHeldBackAtItsBoundsWhileTheLineWaits) {
    TScpiSession session(Bridge);
    TScpiInput input(session);
    Line.SetOpen(false);
    Feed(session, input, "FREQ 2000\n");
    ASSERT_TRUE(session.Sending());

    const std::string line = std::string(1000, ' ') + "*OPC\n"; // 1005 bytes, 1004 kept
    while (!input.HeldBack()) Feed(session, input, line);
    EXPECT_GE(session.QueuedBytes(), TScpiInput::kMaxPendingInput);
    EXPECT_LT(session.QueuedBytes(), TScpiInput::kMaxPendingInput + line.size());
    EXPECT_FALSE(input.Fits(1));

    Line.SetOpen(true);
    ASSERT_TRUE(RunUntil([&] { return session.Idle(); }));
    EXPECT_FALSE(input.HeldBack());
    EXPECT_TRUE(input.Fits(TScpiInput::kMaxPendingInput));
    EXPECT_FALSE(input.Fits(TScpiInput::kMaxPendingInput + 1));
}

TEST_F(Shared, ClearDropsQueuedLinesAndAnswersAbandonDropsAnswersOnly) {
    TScpiSession session(Bridge);
    TScpiInput input(session);
    Line.SetOpen(false);
    Feed(session, input, "*IDN?\nFREQ 3000\nFREQ 4000\n*IDN?\n");
    EXPECT_FALSE(session.Output().empty());
    session.Clear();
    EXPECT_EQ(session.Output(), "");
    EXPECT_EQ(session.QueuedBytes(), 0u);
    Line.SetOpen(true);
    ASSERT_TRUE(RunUntil([&] { return session.Idle(); }));
    EXPECT_EQ(Line.Sent(), std::vector<std::int32_t>{3000}) << "the write already handed over still ends";
    EXPECT_EQ(session.Output(), "");

    Line.SetOpen(false);
    Feed(session, input, "FREQ 5000\n*IDN?\n");
    session.Abandon();
    Line.SetOpen(true);
    ASSERT_TRUE(RunUntil([&] { return session.Idle(); }));
    EXPECT_EQ(Line.Sent(), (std::vector<std::int32_t>{3000, 5000})) << "what was queued still runs";
    EXPECT_EQ(session.Output(), "") << "nobody reads its answers";
}

TEST_F(Shared, ObserversHearOfLinesWritesAndFailures) {
    TScpiSession session(Bridge);
    TScpiInput input(session);
    Feed(session, input, "FREQ 6000\n");
    ASSERT_TRUE(RunUntil([&] { return session.Idle(); }));
    Line.SetFailure("serial write failed: gone");
    Feed(session, input, "FREQ 7000\n");
    ASSERT_TRUE(RunUntil([&] { return session.Idle(); }));
    Bridge.Forget(Observer);
    Feed(session, input, "*IDN?\n");

    using K = TScpiBridge::TChange::EKind;
    std::vector<K> kinds;
    for (const auto& c : Changes) kinds.push_back(c.Kind);
    // The line that waited for a write ends before the write is told.
    EXPECT_EQ(kinds, (std::vector<K>{K::LineRan, K::Written, K::LineRan, K::WriteFailed}));
    ASSERT_EQ(Changes.size(), 4u);
    EXPECT_EQ(Changes[1].Hertz, 6000);
    EXPECT_EQ(Changes[3].Hertz, 7000);
    EXPECT_EQ(Changes[3].Failure, "serial write failed: gone");
}

TEST_F(Shared, SweepsEndWakesEverySessionParkedOnIt) {
    TScpiSession runner(Bridge), waiter(Bridge);
    TScpiInput runnerInput(runner), waiterInput(waiter);
    Feed(runner, runnerInput, "FREQ:STAR 1000;STOP 2000;MODE SWE;:SWE:POIN 3;DWEL 0.01\nINIT\n");
    Feed(waiter, waiterInput, "*OPC?\n");
    EXPECT_TRUE(waiter.Blocked()) << "parked until the sweep has ended";
    // A session closed while others hear of the sweep's end is not told.
    auto closed = std::make_unique<TScpiSession>(Bridge);
    int told = 0;
    closed->OnProgress = [&] { ++told; };
    waiter.OnProgress = [&] { closed.reset(); };

    ASSERT_TRUE(RunUntil([&] { return waiter.Idle(); }));
    EXPECT_EQ(waiter.Output(), "1\n");
    EXPECT_EQ(told, 0);
    EXPECT_EQ(Line.Sent(), (std::vector<std::int32_t>{1000, 1500, 2000}));
    EXPECT_EQ(Changes.back().Kind, TScpiBridge::TChange::EKind::SweepEnded);
}

// The bridge's lock through its sessions: a raw client's, a VXI-11 link's
// (device_lock takes it for the link's session), a page's.
TEST_F(Shared, ASessionHoldsTheLockForItsClientAndGivesItBackWhenItGoes) {
    auto holder = std::make_unique<TScpiSession>(Bridge);
    holder->SetWayIn(ScpiWayIn::kSocket);
    TScpiSession other(Bridge);
    other.SetWayIn(ScpiWayIn::kVxi11);
    TScpiInput holderInput(*holder), otherInput(other);
    Feed(*holder, holderInput, "SYST:LOCK:REQ?\n");
    EXPECT_EQ(holder->Output(), "1\n");
    EXPECT_EQ(Bridge.LockWay(), "SOCKET");
    EXPECT_TRUE(Bridge.LockedByOther(&other));

    Feed(other, otherInput, "FREQ 2222;FREQ?;SYST:ERR?;:SYST:LOCK:REQ?;OWN?\n");
    EXPECT_EQ(other.Output(), "1000;-203,\"Command protected;locked by a raw socket client\";0;\"SOCKET\",0\n");
    other.Output().clear();

    // Its client has gone (closed, dropped): the lock goes with its session.
    holder.reset();
    EXPECT_EQ(Bridge.LockOwner(), nullptr);
    Feed(other, otherInput, "FREQ 2222;*OPC?\n");
    ASSERT_TRUE(RunUntil([&] { return other.Idle(); }));
    EXPECT_EQ(other.Output(), "1\n");
    EXPECT_EQ(Line.Sent(), std::vector<std::int32_t>{2222});
    other.Output().clear();

    // A lock the bridge gave the link's session (device_lock) holds the others off the same way.
    ASSERT_TRUE(Bridge.Lock(&other, std::string(ScpiWayIn::kVxi11)));
    TScpiSession raw(Bridge);
    TScpiInput rawInput(raw);
    Feed(raw, rawInput, "APPL:SQU 5000;:SYST:ERR?;:SYST:LOCK:OWN?\n");
    EXPECT_EQ(raw.Output(), "-203,\"Command protected;locked by a VXI-11 link\";\"VXI-11\",0\n");
    Feed(other, otherInput, "SYST:LOCK:OWN?;REL;OWN?\n");
    EXPECT_EQ(other.Output(), "\"VXI-11\",1;\"NONE\",0\n");

    using K = TScpiBridge::TChange::EKind;
    EXPECT_EQ(std::count_if(Changes.begin(), Changes.end(), [](const auto& c) { return c.Kind == K::LockChanged; }), 4)
        << "taken, given back, taken, given back: each told";
    EXPECT_EQ(Line.Sent(), std::vector<std::int32_t>{2222});
}

TEST_F(Shared, APagesLockOutlivesItsPostsAndEndsWithThePage) {
    const auto page = std::make_shared<TScpiLockHolder>();
    const auto post = [&](std::string_view lines, std::shared_ptr<TScpiLockHolder> holder) {
        TScpiSession session(Bridge);
        session.SetWayIn(ScpiWayIn::kWeb);
        if (holder)
            session.SetLockHolder(std::move(holder));
        else
            session.TakeNoLock("no page");
        TScpiInput(session).Feed(lines, true);
        session.Pump();
        RunUntil([&] { return session.Idle(); });
        return session.Output();
    };
    EXPECT_EQ(post("SYST:LOCK:REQ?", page), "1\n");
    EXPECT_EQ(Bridge.LockOwner(), page.get()) << "the POST's session has gone, the page's lock stays";
    EXPECT_EQ(post("SYST:LOCK:OWN?\nFREQ 3000\n*OPC?", page), "\"WEB\",1\n1\n");
    // A POST that names no page takes no lock, and is held off like any other client.
    EXPECT_EQ(post("FREQ 4000;SYST:ERR?;:SYST:LOCK:REQ?;:SYST:ERR?", nullptr),
              "-203,\"Command protected;locked by a web panel\";0;-203,\"Command protected;no page\"\n");
    // The page has closed: its lock is given back, and none of its POSTs takes one again.
    page->Closed = true;
    Bridge.Unlock(page.get());
    EXPECT_EQ(post("SYST:LOCK:REQ?;:SYST:ERR?", page),
              "0;-203,\"Command protected;the page that would hold it has closed\"\n");
    EXPECT_EQ(Bridge.LockOwner(), nullptr);
    EXPECT_EQ(Line.Sent(), std::vector<std::int32_t>{3000});
}

} // namespace
