/*
 * Runs a client's queued lines through its instrument as a small state machine. Pump begins a line
 * and steps it until it finishes, needs a write or must wait for a sweep; fRunning marks the line
 * in progress, fSending and fWaiting why it has stopped. The writer's callback or SweepEnded
 * clears the flag and pumps again. The lock methods carry the instrument's requests to the bridge
 * under the identity LockOwner gives.
 */
#include "instrument/session/ScpiSession.h"

#include "instrument/session/ScpiBridge.h"

TScpiSession::TScpiSession(TScpiBridge& bridge) : fBridge(bridge), fInstrument(bridge.Generator()) {
    fSweepListener = fBridge.OnSweepEnded([this] { SweepEnded(); });
    fInstrument.SetLock(this);
}

TScpiSession::~TScpiSession() {
    fBridge.StopListening(fSweepListener);
    // A lock of its own goes with it; a holder's stays the holder's.
    if (!fLockHolder) fBridge.Unlock(this);
}

void TScpiSession::SetLockHolder(std::shared_ptr<TScpiLockHolder> holder) {
    // Gives up only a lock taken in the session's own name, which LockOwner would no longer return
    // once the holder is set.
    fBridge.Unlock(this);
    fLockHolder = std::move(holder);
    fNoLock.clear();
}

void TScpiSession::TakeNoLock(std::string why) {
    fBridge.Unlock(this);
    fLockHolder.reset();
    // A non-empty fNoLock is what marks the session as taking no lock, so an empty reason has to
    // be replaced.
    fNoLock = why.empty() ? std::string("this client cannot hold the lock") : std::move(why);
}

const void* TScpiSession::LockOwner() const {
    if (fLockHolder) return fLockHolder.get();
    if (!fNoLock.empty()) return nullptr;
    return this;
}

bool TScpiSession::HoldsLock() const {
    const void* owner = LockOwner();
    return owner != nullptr && fBridge.LockOwner() == owner;
}

TScpiLock::THolder TScpiSession::Holder() const {
    const TScpiBridge::TLockOwner owner = fBridge.LockOwner();
    THolder holder;
    holder.Held = owner != nullptr;
    // Held is tested first because a session that takes no lock has a null owner, equal to that of
    // a free lock.
    holder.Mine = holder.Held && owner == LockOwner();
    holder.Way = fBridge.LockWay();
    return holder;
}

bool TScpiSession::Request(std::string& why) {
    if (!fNoLock.empty()) {
        why = fNoLock;
        return false;
    }
    if (fLockHolder && fLockHolder->Closed) {
        why = "the page that would hold it has closed";
        return false;
    }
    return fBridge.Lock(LockOwner(), fWayIn);
}

void TScpiSession::Release() {
    if (const void* owner = LockOwner()) fBridge.Unlock(owner);
}

void TScpiSession::Queue(std::string line) {
    fQueuedBytes += line.size();
    fLines.push_back(std::move(line));
}

void TScpiSession::Pump() {
    while (!fSending && !fWaiting) {
        if (!fRunning) {
            if (fLines.empty()) break;
            const std::string line = std::move(fLines.front());
            fLines.pop_front();
            fQueuedBytes -= line.size();
            fInstrument.Begin(line);
            fRunning = true;
        }
        // fRunning stays set over a stop, so the next Pump resumes this line here instead of
        // beginning another.
        const TScpiInstrument::TStep step = fInstrument.Run();
        if (step.Kind == TScpiInstrument::TStep::EKind::Send) {
            fSending = true;
            // The write may end after the session is destroyed; the weak pointer then fails to
            // lock and the callback does nothing.
            std::weak_ptr<TScpiSession*> self = fSelf;
            fBridge.Writer().Submit(step.Hertz, [self](const std::string& failure) {
                const auto alive = self.lock();
                if (!alive) return;
                TScpiSession& s = **alive;
                s.fSending = false;
                s.fInstrument.SendDone(failure);
                s.Pump();
                s.Notify();
            });
            break;
        }
        if (step.Kind == TScpiInstrument::TStep::EKind::Wait) {
            fWaiting = true;
            break;
        }
        fRunning = false;
        const std::string answer = fInstrument.TakeAnswer();
        if (!fAbandoned) fOutput += answer;
        fBridge.LineRan();
    }
}

void TScpiSession::Abandon() {
    fAbandoned = true;
    fOutput.clear();
    // A line waiting for the writer is left alone: its callback pumps on, and the answers are
    // dropped there.
    if (fWaiting) {
        fWaiting = false;
        fRunning = false;
        fLines.clear();
        fQueuedBytes = 0;
    }
}

void TScpiSession::Clear() {
    fLines.clear();
    fQueuedBytes = 0;
    fOutput.clear();
    if (fWaiting) {
        fWaiting = false;
        fRunning = false;
        fInstrument.TakeAnswer(); // what the parked line had answered so far
    }
}

void TScpiSession::SweepEnded() {
    if (fWaiting) {
        // Cleared before Pump, whose loop does not run while it is set.
        fWaiting = false;
        Pump();
    }
    Notify();
}

void TScpiSession::Notify() {
    // The owner may destroy this session, and with it OnProgress: call a copy.
    const std::function<void()> notify = OnProgress;
    if (notify) notify();
}
