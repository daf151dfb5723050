// A running fgen-sim for the tests: started on construction, its port read
// from its first line, stopped with SIGTERM and reaped on destruction.
#pragma once

#include "support/ProgramRun.h"

#include <QProcess>
#include <QString>
#include <QStringList>

// After the commands a test waited for: one short look that nothing more
// came, not a wait for a period of silence.
inline constexpr int kNothingMoreMs = 50;

class SimProcess {
public:
    explicit SimProcess(const QStringList& arguments = {});
    ~SimProcess();
    SimProcess(const SimProcess&) = delete;
    SimProcess& operator=(const SimProcess&) = delete;

    // The pseudo-terminal's path; empty if the simulator did not start.
    QString Port() const { return fPort; }

    // The lines printed after the port, time stamps removed.
    QStringList Lines();
    // Waits until `count` lines mention "Hz" or "malformed" (at most
    // `timeoutMs`) and returns those lines.
    QStringList WaitForCommands(int count, int timeoutMs = 3000);
    // Waits for a line containing `text`.
    bool WaitForLine(const QString& text, int timeoutMs = 3000);
    // Every line as printed, time stamps included.
    QStringList RawLines();

    // Sends `signal` and waits for the exit; returns false if it did not end.
    bool Stop(int signal, int timeoutMs = 5000);
    bool WaitForExit(int timeoutMs = 5000);
    QProcess& Process() { return fProcess; }

private:
    void Pump(int waitMs);

    QProcess fProcess;
    QString fPort;
    QString fPending;
    QStringList fLines; // after the port line
};

// fgen-send run to its end (at most `timeoutMs`, then killed).
inline ProgramRun RunSend(const QStringList& arguments, int timeoutMs = 10000) {
    return RunProgram(QStringLiteral(FGEN_SEND), arguments, timeoutMs);
}
