/*
 * Joins the generator, the line writer and the sweep runner, and tells clients what happened. Ends
 * of writes and sweeps, port changes and lock changes each become a TChange that Changed passes to
 * the observers. Sweep listeners and observers are kept in the same kind of list, keyed by id,
 * which callbacks may alter during a call.
 */
#include "instrument/session/ScpiBridge.h"

#include <algorithm>

TScpiBridge::TScpiBridge(TScpiGenerator& generator, QObject* context)
    : fGenerator(generator), fWriter(std::make_unique<TScpiLineWriter>(generator.Sender(), context)) {
    // The runner is given a reference to the writer, so the writer has to exist first.
    fSweeps = std::make_unique<TScpiSweepRunner>(generator, *fWriter);
    fSweeps->OnIdle = [this] { SweepEnded(); };
    fWriter->OnWritten = [this](std::int32_t hertz, const std::string& failure) {
        TChange change;
        change.Kind = failure.empty() ? TChange::EKind::Written : TChange::EKind::WriteFailed;
        change.Hertz = hertz;
        change.Failure = failure;
        if (!failure.empty()) change.Error = fGenerator.LineFailureError();
        Changed(change);
    };
    generator.SetSequencer(fSweeps.get());
}

TScpiBridge::~TScpiBridge() {
    // The generator is only referenced here and can outlive the bridge, so it lets go of the
    // runner before that is destroyed.
    fGenerator.SetSequencer(nullptr);
    fWriter.reset(); // no write ends after this
    fSweeps.reset();
}

template <typename Callback>
int TScpiBridge::TCallbacks<Callback>::Add(Callback c) {
    const int id = Next++;
    Entries.emplace_back(id, std::move(c));
    return id;
}

template <typename Callback>
void TScpiBridge::TCallbacks<Callback>::Remove(int id) {
    std::erase_if(Entries, [id](const auto& e) { return e.first == id; });
}

template <typename Callback>
template <typename... Args>
void TScpiBridge::TCallbacks<Callback>::CallEach(const Args&... args) {
    // A callback may remove itself or another (a session's owner may close
    // sessions while it hears of a sweep's end): each is looked up again
    // before it is called.
    const auto entries = Entries;
    // The loop runs over a copy: a callback that removes itself is not destroyed while it runs,
    // and one added meanwhile waits for the next round.
    for (const auto& entry : entries) {
        const int id = entry.first;
        if (std::any_of(Entries.begin(), Entries.end(), [id](const auto& e) { return e.first == id; }))
            entry.second(args...);
    }
}

int TScpiBridge::OnSweepEnded(std::function<void()> listener) { return fSweepListeners.Add(std::move(listener)); }

void TScpiBridge::StopListening(int id) { fSweepListeners.Remove(id); }

int TScpiBridge::Observe(TObserver observer) { return fObservers.Add(std::move(observer)); }

void TScpiBridge::Forget(int id) { fObservers.Remove(id); }

void TScpiBridge::SweepEnded() {
    fSweepListeners.CallEach();
    TChange change;
    change.Kind = TChange::EKind::SweepEnded;
    Changed(change);
}

void TScpiBridge::SetPortMissing(std::string why) {
    fGenerator.SetMissing(std::move(why));
    TChange change;
    change.Kind = TChange::EKind::PortChanged;
    Changed(change);
}

bool TScpiBridge::Lock(TLockOwner who, std::string way) {
    if (LockedByOther(who)) return false;
    // The holder asking again succeeds without a notice, and the way recorded first stays.
    if (fLockOwner == who) return true;
    fLockOwner = who;
    fLockWay = std::move(way);
    TChange change;
    change.Kind = TChange::EKind::LockChanged;
    Changed(change);
    return true;
}

void TScpiBridge::Unlock(TLockOwner who) {
    // With the lock free, a null `who` would equal fLockOwner and announce a change that never
    // happened.
    if (fLockOwner != who || who == nullptr) return;
    fLockOwner = nullptr;
    fLockWay.clear();
    TChange change;
    change.Kind = TChange::EKind::LockChanged;
    Changed(change);
}

void TScpiBridge::Changed(const TChange& change) { fObservers.CallEach(change); }
