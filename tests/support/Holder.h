// A second program that holds a port, started and stopped by a test (see
// PortHolder.cpp for the ways it can hold one).
#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>

class PortHolderProcess {
public:
    // Starts the holder with the serial component on `port`.
    explicit PortHolderProcess(const QString& port) : PortHolderProcess(QStringList{port}) {}
    // Starts the holder with `arguments`; Held() tells whether it got the port.
    explicit PortHolderProcess(const QStringList& arguments) {
        fProcess.start(QStringLiteral(PORT_HOLDER), arguments);
        fProcess.waitForStarted(5000);
        fProcess.waitForReadyRead(5000);
        fFirstLine = QString::fromUtf8(fProcess.readLine()).trimmed();
    }
    ~PortHolderProcess() { Stop(); }
    PortHolderProcess(const PortHolderProcess&) = delete;
    PortHolderProcess& operator=(const PortHolderProcess&) = delete;

    bool Held() const { return fFirstLine == QLatin1String("held"); }
    QString FirstLine() const { return fFirstLine; }
    qint64 Pid() const { return fProcess.processId(); }
    // Ends it with SIGKILL, as a crash would: nothing of its own is undone.
    void Kill() {
        fProcess.kill();
        fProcess.waitForFinished(5000);
    }
    void Stop() {
        if (fProcess.state() == QProcess::NotRunning) return;
        fProcess.closeWriteChannel();
        if (!fProcess.waitForFinished(5000)) {
            fProcess.kill();
            fProcess.waitForFinished(5000);
        }
    }

private:
    QProcess fProcess;
    QString fFirstLine;
};
