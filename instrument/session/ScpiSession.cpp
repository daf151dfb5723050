#include "instrument/session/ScpiSession.h"

#include "instrument/session/ScpiBridge.h"

TScpiSession::TScpiSession(TScpiBridge& bridge) : fBridge(bridge), fInstrument(bridge.Generator()) {
    fSweepListener = fBridge.OnSweepEnded([this] { SweepEnded(); });
}

TScpiSession::~TScpiSession() { fBridge.StopListening(fSweepListener); }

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
        const TScpiInstrument::TStep step = fInstrument.Run();
        if (step.Kind == TScpiInstrument::TStep::EKind::Send) {
            fSending = true;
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
