/*
 * Runs the bridge as a child process and talks to it over TCP, using blocking waits instead of an
 * event loop. The constructor starts the child and takes the TCP port from its first output line;
 * a client is then made with that port. Standard output and standard error are kept apart, the
 * first for the start line, the second gathered in fErr so that a search covers everything printed
 * so far.
 */
#include "support/ScpiProcess.h"

#include <QElapsedTimer>
#include <QRegularExpression>

#include <csignal>

QByteArray ScpiProcess::Identity() const {
    // /dev/pts/7 gives pts/7; a path outside /dev, such as /tmp/a/port, gives only its last part,
    // port.
    const QString serial = fGeneratorPort.startsWith(QStringLiteral("/dev/")) ? fGeneratorPort.mid(5)
                                                                            : fGeneratorPort.section(u'/', -1);
    return "fgen-panel,fgen-scpi," + serial.toUtf8() + "," FGEN_VERSION;
}

ScpiProcess::ScpiProcess(const QString& generatorPort, const QString& listen, const QStringList& more)
    : fGeneratorPort(generatorPort) {
    fProcess.setProcessChannelMode(QProcess::SeparateChannels);
    // The web pages are tested on their own (scpi_web_test.py).
    fProcess.start(QStringLiteral(FGEN_SCPI),
                   QStringList{generatorPort, QStringLiteral("--listen"), listen, QStringLiteral("--no-http")} + more);
    if (!fProcess.waitForStarted(5000)) return;
    QElapsedTimer timer;
    timer.start();
    // The short waits let the loop notice a child that exits before printing a whole line; fPort
    // then stays 0.
    while (!fProcess.canReadLine() && !timer.hasExpired(10000) && fProcess.state() == QProcess::Running)
        fProcess.waitForReadyRead(100);
    if (!fProcess.canReadLine()) return;
    fFirstLine = QString::fromUtf8(fProcess.readLine()).trimmed();
    static const QRegularExpression where(QStringLiteral("^fgen-scpi: (.*, )?TCPIP::\\S+::(\\d+)::SOCKET, generator on "));
    const QRegularExpressionMatch m = where.match(fFirstLine);
    if (m.hasMatch()) fPort = static_cast<quint16>(m.captured(2).toUInt());
    static const QRegularExpression instr(QStringLiteral("(TCPIP::\\S+::INSTR) \\(VXI-11\\)"));
    const QRegularExpressionMatch v = instr.match(fFirstLine);
    if (v.hasMatch()) fVxi11 = v.captured(1);
}

ScpiProcess::~ScpiProcess() {
    if (fProcess.state() != QProcess::NotRunning && !Stop(SIGTERM)) {
        fProcess.kill();
        fProcess.waitForFinished(5000);
    }
}

QString ScpiProcess::Err() {
    fErr += QString::fromUtf8(fProcess.readAllStandardError());
    return fErr;
}

bool ScpiProcess::WaitForErr(const QString& text, int timeoutMs) {
    QElapsedTimer timer;
    timer.start();
    // waitForReadyRead reacts to the current read channel only, so standard error is selected for
    // the wait and standard output restored after it.
    fProcess.setReadChannel(QProcess::StandardError);
    while (!Err().contains(text) && !timer.hasExpired(timeoutMs) && fProcess.state() == QProcess::Running)
        fProcess.waitForReadyRead(50);
    fProcess.setReadChannel(QProcess::StandardOutput);
    // Reads once more, to catch text that came just before the exit or the timeout.
    return Err().contains(text);
}

bool ScpiProcess::Stop(int signal, int timeoutMs) {
    if (fProcess.state() == QProcess::Running) ::kill(static_cast<pid_t>(fProcess.processId()), signal);
    // waitForFinished returns false for a process that has already ended, so the state is checked
    // first.
    return fProcess.state() == QProcess::NotRunning || fProcess.waitForFinished(timeoutMs);
}


ScpiClient::ScpiClient(quint16 port, const QString& host) {
    fSocket.connectToHost(host, port);
    fSocket.waitForConnected(5000);
}

void ScpiClient::Send(const QByteArray& bytes) {
    fSocket.write(bytes);
    while (fSocket.bytesToWrite() > 0 && fSocket.waitForBytesWritten(5000)) {
    }
}

QByteArray ScpiClient::ReadLine(int timeoutMs) {
    QElapsedTimer timer;
    timer.start();
    while (!fSocket.canReadLine()) {
        // Only the time left is waited for, so an answer arriving in pieces cannot stretch the
        // timeout.
        const qint64 left = timeoutMs - timer.elapsed();
        if (left <= 0 || !fSocket.waitForReadyRead(static_cast<int>(left))) break;
    }
    if (!fSocket.canReadLine()) return {};
    QByteArray line = fSocket.readLine();
    line.chop(1);
    return line;
}

QByteArray ScpiClient::Query(const QByteArray& line, int timeoutMs) {
    Send(line + '\n');
    return ReadLine(timeoutMs);
}

bool ScpiClient::WaitClosedByPeer(int timeoutMs) {
    if (fSocket.state() == QAbstractSocket::UnconnectedState) return true;
    QElapsedTimer timer;
    timer.start();
    while (fSocket.state() != QAbstractSocket::UnconnectedState && !timer.hasExpired(timeoutMs)) {
        // Data still arriving is dropped here and cannot be read afterwards.
        fSocket.readAll();
        fSocket.waitForReadyRead(50);
    }
    return fSocket.state() == QAbstractSocket::UnconnectedState;
}

void ScpiClient::Close() {
    fSocket.disconnectFromHost();
    if (fSocket.state() != QAbstractSocket::UnconnectedState) fSocket.waitForDisconnected(3000);
}
