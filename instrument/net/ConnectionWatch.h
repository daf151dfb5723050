// TConnectionWatch: the clocks of one way in's connections, for the two
// rules that give back a place a client no longer uses (the third, a peer
// that has vanished, is TCP's: Keepalive.h):
//
// - Half-sent: a request left unfinished (a raw line without its end, part
//   of an RPC record, an HTTP request not yet whole) closes its connection
//   when kHalfSent passes without progress. The way in starts a
//   connection's clock when it holds part of a request (Received with
//   halfSent, or StartClock), and stops it when the request is whole; when
//   the time is up, OnDue says which connection, once, and the way in closes
//   it (or starts its clock again when it is itself the reason for the wait,
//   e.g. while it takes no more of the client's bytes).
//   A connection with nothing unfinished is never closed by this rule: VISA
//   sessions are held open for hours.
//
// - Idle longest: when every place of a way in is taken, the connection
//   idle longest (no byte received or sent for at least kEvictAfter) that
//   holds nothing (no lock, no call waiting, no answer unsent) gives its place
//   to the new client (Idlest). Only when none qualifies is the newcomer
//   refused. The candidates are the connections that share the places in
//   question (those of one channel, or of one generator), so the rule serves
//   any division of places.
//
// One single-shot timer serves every clock, armed at the earliest.
#pragma once

#include <QObject>
#include <QTimer>

#include <chrono>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

// One connection as the choice of the idle longest sees it.
struct TIdleCandidate {
    int Id = 0;
    std::chrono::steady_clock::time_point LastActive{};
    bool Busy = false; // holds a lock, has a call waiting or an answer unsent
};

// The candidate idle longest, idle for at least `minIdle` at `now` and not
// busy; the first of equals. None when no candidate qualifies.
std::optional<int> ChooseIdlest(const std::vector<TIdleCandidate>& candidates,
                                std::chrono::steady_clock::time_point now, std::chrono::steady_clock::duration minIdle);

class TConnectionWatch : public QObject {
public:
    using Clock = std::chrono::steady_clock;
    static constexpr std::chrono::milliseconds kHalfSent{10000};
    static constexpr std::chrono::milliseconds kEvictAfter{30000};

    // "10 s", "30 s", as messages name them.
    static std::string HalfSentText() { return Seconds(kHalfSent); }
    static std::string EvictAfterText() { return Seconds(kEvictAfter); }
    static std::string Seconds(Clock::duration d) {
        return std::to_string(std::chrono::duration_cast<std::chrono::seconds>(d).count()) + " s";
    }

    // `halfSent` and `evictAfter` other than the rules' own only in tests.
    explicit TConnectionWatch(std::chrono::milliseconds halfSent = kHalfSent,
                              std::chrono::milliseconds evictAfter = kEvictAfter, QObject* parent = nullptr);

    // A connection is accepted (active now), and is gone.
    void Opened(int id);
    void Closed(int id);
    // Bytes came from it; `halfSent`: it now holds part of a request (the
    // clock starts again), or none (the clock stops).
    void Received(int id, bool halfSent);
    // Bytes went to it.
    void Sent(int id);
    // Its request must be whole within kHalfSent from now (StartClock) or is
    // (StopClock), whatever comes meanwhile.
    void StartClock(int id);
    void StopClock(int id);

    // Of `candidates`, the one to close for a newcomer; `busy` says which
    // hold something.
    std::optional<int> Idlest(const std::vector<int>& candidates, const std::function<bool(int)>& busy) const;
    // How long it has been idle.
    Clock::duration Idle(int id) const;

    // The half-sent time of `id` is up. Its clock is stopped before the call;
    // the way in closes the connection (calling Closed) or starts it again.
    std::function<void(int id)> OnDue;

private:
    struct TClocks {
        Clock::time_point LastActive;
        std::optional<Clock::time_point> Due;
    };

    void Arm(Clock::time_point due);
    void Expire();

    std::chrono::milliseconds fHalfSent;
    std::chrono::milliseconds fEvictAfter;
    std::map<int, TClocks> fConnections;
    QTimer fTimer;
    std::optional<Clock::time_point> fArmedFor;
};
