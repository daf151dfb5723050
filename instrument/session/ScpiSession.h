// TScpiSession: one client of the instrument, whatever carries its bytes.
// It keeps the client's whole lines in order and runs them one at a time
// through its own TScpiInstrument: a command that needs the line hands its
// frequency to the bridge's writer and the session stops there until the
// write has ended; *OPC? and *WAI during a sweep park it until the sweep
// ends. Every other session goes on meanwhile. Answers gather in Output()
// until the owner takes them.
//
// The owner feeds lines (Queue), calls Pump() after feeding, and hears
// through OnProgress of what went on without it (a write ended, a sweep
// ended); it may destroy the session from there.
//
// The generator's lock: the session's instrument asks the bridge's lock
// through it (TScpiLock), naming the session's way in. A session holds the
// lock for itself and gives it back when it is destroyed, so that a client
// that closes, whatever way it came in by, frees the generator; or, set by
// its owner, for a holder that outlives it (a web page, whose every POST is
// a session of its own), or not at all.
#pragma once

#include "instrument/scpi/ScpiInstrument.h"

#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

class TScpiBridge;

// Who holds the generator's lock across sessions: an open web page. Once it
// has closed (its owner gives its lock back then), no session takes the lock
// for it again.
struct TScpiLockHolder {
    bool Closed = false;
};

class TScpiSession : private TScpiLock {
public:
    explicit TScpiSession(TScpiBridge& bridge);
    ~TScpiSession() override;
    TScpiSession(const TScpiSession&) = delete;
    TScpiSession& operator=(const TScpiSession&) = delete;

    TScpiInstrument& Instrument() { return fInstrument; }

    // The way in this client came by (ScpiWayIn::kSocket, ...), as the lock
    // names its holder.
    void SetWayIn(std::string_view way) { fWayIn = way; }
    // The lock this session takes and gives back is `holder`'s, which keeps
    // it after the session has gone.
    void SetLockHolder(std::shared_ptr<TScpiLockHolder> holder);
    // This session takes no lock: SYSTem:LOCK:REQuest? answers 0, and says
    // `why` in its error queue.
    void TakeNoLock(std::string why);

    // A whole line, its terminator removed, to run after those before it.
    void Queue(std::string line);
    // Bytes of the lines queued and not yet begun.
    std::size_t QueuedBytes() const { return fQueuedBytes; }

    // Runs what can run now.
    void Pump();

    // Whether the bridge's lock is this session's client's now.
    bool HoldsLock() const;

    // Nothing queued and no line running.
    bool Idle() const { return !fRunning && fLines.empty(); }
    // A line is running and waits for the line writer or for a sweep.
    bool Blocked() const { return fSending || fWaiting; }
    // ... for the line writer.
    bool Sending() const { return fSending; }

    // The answers not yet taken, each ended by LF.
    std::string& Output() { return fOutput; }
    const std::string& Output() const { return fOutput; }

    // Nobody reads answers any more: they are dropped. What was queued still
    // runs, unless a line is parked on a sweep (a continuous one may never
    // end): then it is given up with everything after it.
    void Abandon();

    // Device clear: the queued lines and the answers are dropped, and a line
    // parked on a sweep is given up; a write already handed to the line
    // writer still ends there.
    void Clear();

    // After a write or a sweep ended on the event loop, once the session has
    // run on. The owner may destroy the session from here.
    std::function<void()> OnProgress;

private:
    void SweepEnded();
    void Notify();

    // The lock as the instrument asks it.
    THolder Holder() const override;
    bool Request(std::string& why) override;
    void Release() override;
    // Who the bridge's lock knows this session as: itself, its holder, or
    // nobody (nullptr) when it takes no lock.
    const void* LockOwner() const;

    TScpiBridge& fBridge;
    std::string fWayIn;
    std::shared_ptr<TScpiLockHolder> fLockHolder;
    std::string fNoLock; // why it takes none
    int fSweepListener = 0;
    TScpiInstrument fInstrument;
    std::deque<std::string> fLines;
    std::size_t fQueuedBytes = 0;
    bool fRunning = false; // a line has begun and not ended
    bool fSending = false; // ... and waits for the line writer
    bool fWaiting = false; // ... or for the sweep to end (*OPC?, *WAI)
    bool fAbandoned = false;
    std::string fOutput;
    // Alive while the session is: a write that ends later checks it.
    std::shared_ptr<TScpiSession*> fSelf = std::make_shared<TScpiSession*>(this);
};
