/*
 * Runs the simulator as a child process and sorts its standard output into lines. Bytes gather in
 * fPending until Pump cuts off whole lines: the first becomes the port, later ones go to fLines.
 * Nothing is removed from fLines, so the waiting methods also find lines printed before they were
 * called.
 */
#include "support/SimProcess.h"

#include <QElapsedTimer>

#include <csignal>

SimProcess::SimProcess(const QStringList& arguments) {
    fProcess.setProcessChannelMode(QProcess::SeparateChannels);
    fProcess.start(QStringLiteral(FGEN_SIM), arguments);
    if (!fProcess.waitForStarted(5000)) return;
    QElapsedTimer timer;
    timer.start();
    while (fPort.isEmpty() && !timer.hasExpired(5000) && fProcess.state() == QProcess::Running) {
        Pump(100);
    }
}

SimProcess::~SimProcess() {
    if (fProcess.state() != QProcess::NotRunning && !Stop(SIGTERM)) {
        fProcess.kill();
        fProcess.waitForFinished(5000);
    }
}

void SimProcess::Pump(int waitMs) {
    // Waits only when nothing is buffered, so Pump(0) collects what is there without blocking.
    if (fProcess.bytesAvailable() == 0 && fProcess.state() == QProcess::Running) fProcess.waitForReadyRead(waitMs);
    fPending += QString::fromUtf8(fProcess.readAllStandardOutput());
    qsizetype end;
    while ((end = fPending.indexOf(QLatin1Char('\n'))) >= 0) {
        const QString line = fPending.left(end);
        fPending.remove(0, end + 1);
        if (fPort.isEmpty())
            fPort = line;
        else
            fLines.append(line);
    }
}

QStringList SimProcess::RawLines() {
    Pump(0);
    return fLines;
}

QStringList SimProcess::Lines() {
    QStringList out;
    // The stamp's 12 characters and two spaces make 14.
    for (const QString& line : RawLines()) out.append(line.mid(14)); // "HH:MM:SS.mmm  "
    return out;
}

QStringList SimProcess::WaitForCommands(int count, int timeoutMs) {
    QElapsedTimer timer;
    timer.start();
    QStringList commands;
    for (;;) {
        // Rebuilt from all lines on each pass, so no command is counted twice; on timeout the
        // shorter list is returned.
        commands.clear();
        for (const QString& line : Lines())
            if (line.contains(QLatin1String(" Hz  (")) || line.startsWith(QLatin1String("malformed")))
                commands.append(line);
        if (commands.size() >= count || timer.hasExpired(timeoutMs)) return commands;
        Pump(50);
    }
}

bool SimProcess::WaitForLine(const QString& text, int timeoutMs) {
    QElapsedTimer timer;
    timer.start();
    for (;;) {
        for (const QString& line : Lines())
            if (line.contains(text)) return true;
        if (timer.hasExpired(timeoutMs)) return false;
        Pump(50);
    }
}

bool SimProcess::WaitForExit(int timeoutMs) {
    const bool ended = fProcess.state() == QProcess::NotRunning || fProcess.waitForFinished(timeoutMs);
    fPending += QString::fromUtf8(fProcess.readAllStandardOutput());
    // A last line without a line feed would stay in fPending; adding one lets Pump deliver it.
    if (!fPending.isEmpty() && !fPending.endsWith(QLatin1Char('\n'))) fPending += QLatin1Char('\n');
    Pump(0);
    return ended;
}

bool SimProcess::Stop(int signal, int timeoutMs) {
    if (fProcess.state() == QProcess::Running) ::kill(static_cast<pid_t>(fProcess.processId()), signal);
    // Going through WaitForExit also collects what the simulator prints while it shuts down.
    return WaitForExit(timeoutMs);
}

