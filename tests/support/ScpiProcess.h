// A running fgen-scpi for the tests: started on a port, listening on a free
// TCP port of the loopback (so that tests run side by side), its TCP port read
// from its first line, stopped with SIGTERM and reaped on destruction. And a
// raw socket client with blocking helpers.
#pragma once

#include "support/ProgramRun.h"

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTcpSocket>

class ScpiProcess {
public:
    // Runs `fgen-scpi generatorPort --listen listen more...`.
    explicit ScpiProcess(const QString& generatorPort, const QString& listen = QStringLiteral("127.0.0.1:0"),
                         const QStringList& more = {});
    ~ScpiProcess();
    ScpiProcess(const ScpiProcess&) = delete;
    ScpiProcess& operator=(const ScpiProcess&) = delete;

    // The TCP port it listens on; 0 if it did not start listening.
    quint16 Port() const { return fPort; }
    QString FirstLine() const { return fFirstLine; }
    // The VXI-11 resource string of the start line; empty without one.
    QString Vxi11Resource() const { return fVxi11; }
    // What *IDN? answers for the generator on the port it was started with:
    // its third field is the port's name (under /dev, the rest of its path).
    QByteArray Identity() const;
    // What it printed on standard error so far.
    QString Err();
    // Waits until its standard error holds `text`.
    bool WaitForErr(const QString& text, int timeoutMs = 3000);

    bool Stop(int signal, int timeoutMs = 5000);
    QProcess& Process() { return fProcess; }

private:
    QProcess fProcess;
    QString fGeneratorPort;
    quint16 fPort = 0;
    QString fFirstLine;
    QString fVxi11;
    QString fErr;
};

// fgen-scpi run to its end with `arguments` (at most `timeoutMs`, then killed).
inline ProgramRun RunScpi(const QStringList& arguments, int timeoutMs = 10000) {
    return RunProgram(QStringLiteral(FGEN_SCPI), arguments, timeoutMs);
}

class ScpiClient {
public:
    explicit ScpiClient(quint16 port, const QString& host = QStringLiteral("127.0.0.1"));
    bool Connected() const { return fSocket.state() == QAbstractSocket::ConnectedState; }
    // Writes the bytes as they stand and waits until they left.
    void Send(const QByteArray& bytes);
    // One answer line without its LF; empty after `timeoutMs` without one.
    QByteArray ReadLine(int timeoutMs = 3000);
    // Sends `line` + LF and reads the answer.
    QByteArray Query(const QByteArray& line, int timeoutMs = 3000);
    // True when the bridge closes the connection within `timeoutMs`.
    bool WaitClosedByPeer(int timeoutMs = 3000);
    void Close();
    QTcpSocket& Socket() { return fSocket; }

private:
    QTcpSocket fSocket;
};
