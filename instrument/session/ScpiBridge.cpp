#include "instrument/session/ScpiBridge.h"

#include "instrument/session/ScpiSession.h"

#include <algorithm>

TScpiBridge::TScpiBridge(TScpiGenerator& generator, QObject* context)
    : fGenerator(generator), fWriter(std::make_unique<TScpiLineWriter>(generator.Sender(), context)) {
    fSweeps = std::make_unique<TScpiSweepRunner>(generator, *fWriter);
    fSweeps->OnIdle = [this] { SweepEnded(); };
    fWriter->OnWritten = [this](std::int32_t hertz, const std::string& failure) {
        TChange change;
        change.Kind = failure.empty() ? TChange::EKind::Written : TChange::EKind::WriteFailed;
        change.Hertz = hertz;
        change.Failure = failure;
        Changed(change);
    };
    generator.SetSequencer(fSweeps.get());
}

TScpiBridge::~TScpiBridge() {
    fGenerator.SetSequencer(nullptr);
    fWriter.reset(); // no write ends after this
    fSweeps.reset();
}

void TScpiBridge::Attach(TScpiSession* session) { fSessions.push_back(session); }

void TScpiBridge::Detach(TScpiSession* session) { std::erase(fSessions, session); }

void TScpiBridge::SweepEnded() {
    // A session's owner may close sessions (its own, or others) while it
    // hears of it: each is looked up again before it is told.
    const std::vector<TScpiSession*> sessions = fSessions;
    for (TScpiSession* s : sessions)
        if (std::find(fSessions.begin(), fSessions.end(), s) != fSessions.end()) s->SweepEnded();
    TChange change;
    change.Kind = TChange::EKind::SweepEnded;
    Changed(change);
}

int TScpiBridge::Observe(TObserver observer) {
    const int id = fNextObserver++;
    fObservers.emplace_back(id, std::move(observer));
    return id;
}

void TScpiBridge::Forget(int id) {
    std::erase_if(fObservers, [id](const auto& o) { return o.first == id; });
}

void TScpiBridge::Changed(const TChange& change) {
    // An observer may forget itself (or another) while it is told.
    const auto observers = fObservers;
    for (const auto& entry : observers) {
        const int id = entry.first;
        if (std::any_of(fObservers.begin(), fObservers.end(), [id](const auto& o) { return o.first == id; }))
            entry.second(change);
    }
}
