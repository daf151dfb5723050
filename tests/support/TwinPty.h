// A pseudo-terminal of another devpts instance, started and stopped by a test.
#pragma once

#include <QFileInfo>
#include <QProcess>
#include <QString>

#include <dirent.h>
#include <string>
#include <sys/stat.h>

// A pseudo-terminal of another devpts instance (as a container has, or a
// program in a mount namespace of its own) with the number of `port`: its
// slave open, with an flock on it, in port_holder --pty-numbered there.
class PtyOfTheSameNumberElsewhere {
public:
    explicit PtyOfTheSameNumberElsewhere(const QString& port) {
        fProcess.start(QStringLiteral("unshare"),
                       {"--mount", "sh", "-c",
                        R"(mount -t devpts -o newinstance,ptmxmode=0666 devpts /dev/pts &&
                           mount --bind /dev/pts/ptmx /dev/ptmx && exec "$1" --pty-numbered "$2")",
                        "sh", QStringLiteral(PORT_HOLDER), QFileInfo(port).fileName()});
        if (!fProcess.waitForStarted(5000)) return;
        fProcess.waitForReadyRead(5000);
        fFirstLine = QString::fromUtf8(fProcess.readLine()).trimmed();
        struct stat ours {};
        if (fFirstLine != QLatin1String("held") || ::stat(port.toLocal8Bit().constData(), &ours) != 0) return;
        // What makes it a twin: the same device numbers on another node.
        const std::string folder = "/proc/" + std::to_string(fProcess.processId()) + "/fd";
        if (DIR* fds = ::opendir(folder.c_str())) {
            while (const dirent* fd = ::readdir(fds)) {
                struct stat st {};
                if (::stat((folder + "/" + fd->d_name).c_str(), &st) == 0 && S_ISCHR(st.st_mode) &&
                    st.st_rdev == ours.st_rdev && st.st_dev != ours.st_dev)
                    fHeld = true;
            }
            ::closedir(fds);
        }
    }
    ~PtyOfTheSameNumberElsewhere() {
        fProcess.closeWriteChannel();
        if (!fProcess.waitForFinished(5000)) fProcess.kill();
        fProcess.waitForFinished(5000);
    }
    PtyOfTheSameNumberElsewhere(const PtyOfTheSameNumberElsewhere&) = delete;
    PtyOfTheSameNumberElsewhere& operator=(const PtyOfTheSameNumberElsewhere&) = delete;

    bool Held() const { return fHeld; }
    qint64 Pid() const { return fProcess.processId(); }
    QString Why() { return fFirstLine + QString::fromUtf8(fProcess.readAllStandardError()); }

private:
    QProcess fProcess;
    QString fFirstLine;
    bool fHeld = false;
};
