// TScpiBridge: what every way into the instrument shares. One generator, one
// line writer (so the event loop never waits for the line and writes keep the
// order they were accepted in), one sweep runner, and the sessions that are
// its clients: a raw socket, a VXI-11 link, a browser.
//
// When a sweep ends, every session hears of it (each listens through
// OnSweepEnded): one parked on *OPC? or *WAI goes on, and its owner may look
// at the session's status again (a service request the sweep's end raised).
//
// Observers (a page that shows the generator) hear of every change any
// client may have made: a line a session ran, a write that reached the line
// or failed, a sweep that ended. They are told on the event loop and must
// not destroy the bridge from there.
#pragma once

#include "instrument/scpi/ScpiGenerator.h"
#include "instrument/session/ScpiLineWriter.h"
#include "instrument/session/ScpiSweepRunner.h"

#include <QObject>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class TScpiBridge {
public:
    // Writes are handed back on the event loop of `context`.
    TScpiBridge(TScpiGenerator& generator, QObject* context);
    ~TScpiBridge();
    TScpiBridge(const TScpiBridge&) = delete;
    TScpiBridge& operator=(const TScpiBridge&) = delete;

    TScpiGenerator& Generator() { return fGenerator; }
    TScpiLineWriter& Writer() { return *fWriter; }
    const TScpiSweepRunner& Sweeps() const { return *fSweeps; }

    // What changed, for observers.
    struct TChange {
        enum class EKind { LineRan, Written, WriteFailed, SweepEnded, PortChanged, LockChanged };
        EKind Kind = EKind::LineRan;
        std::int32_t Hertz = 0; // Written, WriteFailed: the frequency
        std::string Failure;    // WriteFailed: why, in English
        int Error = 0;          // WriteFailed: its SCPI error (-240, or -241 once the port has gone)
    };
    using TObserver = std::function<void(const TChange&)>;
    // Returns an id for Forget.
    int Observe(TObserver observer);
    void Forget(int id);
    // A client ran a line: observers hear of it.
    void LineRan() { Changed(TChange{}); }
    // The generator's port has gone (`why` says how) or is back (empty):
    // commands that need the line fail at once while it is gone.
    void SetPortMissing(std::string why);

    // The generator's lock. While a client holds it, no other client may
    // take it, and no other client's command changes the generator. A holder
    // names itself by an address of its own (its session, or a web page's
    // TScpiLockHolder); `way` says which way in it came by (ScpiWayIn), for
    // whoever shows the lock.
    using TLockOwner = const void*;
    TLockOwner LockOwner() const { return fLockOwner; }
    const std::string& LockWay() const { return fLockWay; }
    bool LockedByOther(TLockOwner who) const { return fLockOwner != nullptr && fLockOwner != who; }
    // Takes the lock for `who`; false when another holds it.
    bool Lock(TLockOwner who, std::string way);
    // Gives the lock back if `who` holds it; observers hear of it.
    void Unlock(TLockOwner who);

    // Those who wait for a sweep to end (the sessions); an id for
    // StopListening. Each is told before the observers.
    int OnSweepEnded(std::function<void()> listener);
    void StopListening(int id);

private:
    // Callbacks by id, which may come and go while they are being called.
    template <typename Callback>
    struct TCallbacks {
        std::vector<std::pair<int, Callback>> Entries;
        int Next = 1;
        int Add(Callback c);
        void Remove(int id);
        template <typename... Args>
        void CallEach(const Args&... args);
    };

    void SweepEnded();
    void Changed(const TChange& change);

    TScpiGenerator& fGenerator;
    std::unique_ptr<TScpiLineWriter> fWriter;
    std::unique_ptr<TScpiSweepRunner> fSweeps;
    TCallbacks<std::function<void()>> fSweepListeners;
    TCallbacks<TObserver> fObservers;
    TLockOwner fLockOwner = nullptr;
    std::string fLockWay;
};
