#include "tools/fgen-scpi/ScpiBridge.h"

#include "tools/fgen-scpi/ScpiSession.h"

#include <algorithm>

TScpiBridge::TScpiBridge(TScpiGenerator& generator, QObject* context)
    : fGenerator(generator), fWriter(std::make_unique<TScpiLineWriter>(generator.Sender(), context)) {
    fSweeps = std::make_unique<TScpiSweepRunner>(generator, *fWriter);
    fSweeps->OnIdle = [this] { SweepEnded(); };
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
}
