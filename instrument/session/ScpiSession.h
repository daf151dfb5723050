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
#pragma once

#include "instrument/scpi/ScpiInstrument.h"

#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <string>

class TScpiBridge;

class TScpiSession {
public:
    explicit TScpiSession(TScpiBridge& bridge);
    ~TScpiSession();
    TScpiSession(const TScpiSession&) = delete;
    TScpiSession& operator=(const TScpiSession&) = delete;

    TScpiInstrument& Instrument() { return fInstrument; }

    // A whole line, its terminator removed, to run after those before it.
    void Queue(std::string line);
    // Bytes of the lines queued and not yet begun.
    std::size_t QueuedBytes() const { return fQueuedBytes; }

    // Runs what can run now.
    void Pump();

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

    TScpiBridge& fBridge;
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
