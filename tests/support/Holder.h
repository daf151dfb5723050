// A second program that holds a port, started and stopped by a test.
#pragma once

#include <QProcess>
#include <QString>

class PortHolderProcess {
public:
    // Starts the holder on `port`; Held() tells whether it got the port.
    explicit PortHolderProcess(const QString& port) {
        fProcess.start(QStringLiteral(PORT_HOLDER), {port});
        fProcess.waitForStarted(5000);
        fProcess.waitForReadyRead(5000);
        fFirstLine = QString::fromUtf8(fProcess.readLine()).trimmed();
    }
    ~PortHolderProcess() { Stop(); }
    bool Held() const { return fFirstLine == QLatin1String("held"); }
    QString FirstLine() const { return fFirstLine; }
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
