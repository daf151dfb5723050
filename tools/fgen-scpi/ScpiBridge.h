// TScpiBridge: what every way into the instrument shares. One generator, one
// line writer (so the event loop never waits for the line and writes keep the
// order they were accepted in), one sweep runner, and the sessions that are
// its clients: a raw socket, a VXI-11 link, a browser.
//
// When a sweep ends, every session hears of it: one parked on *OPC? or *WAI
// goes on, and its owner may look at the session's status again (a service
// request the sweep's end raised).
#pragma once

#include "tools/fgen-scpi/ScpiGenerator.h"
#include "tools/fgen-scpi/ScpiLineWriter.h"
#include "tools/fgen-scpi/ScpiSweepRunner.h"

#include <QObject>

#include <memory>
#include <vector>

class TScpiSession;

class TScpiBridge {
public:
    // Writes are handed back on the event loop of `context`.
    TScpiBridge(TScpiGenerator& generator, QObject* context);
    ~TScpiBridge();
    TScpiBridge(const TScpiBridge&) = delete;
    TScpiBridge& operator=(const TScpiBridge&) = delete;

    TScpiGenerator& Generator() { return fGenerator; }
    TScpiLineWriter& Writer() { return *fWriter; }

private:
    friend class TScpiSession;
    void Attach(TScpiSession* session);
    void Detach(TScpiSession* session);
    void SweepEnded();

    TScpiGenerator& fGenerator;
    std::unique_ptr<TScpiLineWriter> fWriter;
    std::unique_ptr<TScpiSweepRunner> fSweeps;
    std::vector<TScpiSession*> fSessions;
};
