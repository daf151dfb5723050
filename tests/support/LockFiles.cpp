/*
 * Builds the names and contents of lock files, and reads, writes and removes them in one fixed
 * folder. Functions that touch a lock take a bare file name and put the folder before it, so the
 * names from NamesOfDevice() and QtName() can be passed on directly. LockFileCleanup clears such
 * names before and after a test.
 */
#include "support/LockFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

namespace lock_files {

QString Folder() { return QStringLiteral("/var/lock"); }

bool FolderWritable() {
    const QByteArray probe = (Folder() + QStringLiteral("/fgen-test-probe.%1").arg(::getpid())).toLocal8Bit();
    // Creating a file tests the folder itself; O_EXCL and the process id in the name keep the
    // probe from touching an existing file.
    const int fd = ::open(probe.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0) return false;
    ::close(fd);
    ::unlink(probe.constData());
    return true;
}

QByteArray UucpContent(pid_t pid) {
    char text[32];
    // Process 1234 gives six spaces, 1234 and a line feed, 11 bytes in all.
    std::snprintf(text, sizeof text, "%10d\n", static_cast<int>(pid));
    return QByteArray(text);
}

QByteArray BinaryContent(pid_t pid) {
    const std::int32_t value = pid;
    return QByteArray(reinterpret_cast<const char*>(&value), sizeof value);
}

QStringList NamesOfDevice(const QString& device) {
    QStringList names{QStringLiteral("LCK..") + QFileInfo(device).fileName()};
    if (device.startsWith(QLatin1String("/dev/"))) {
        QString underscored = device.mid(5);
        underscored.replace(QLatin1Char('/'), QLatin1Char('_'));
        // For /dev/ttyS0 both forms are LCK..ttyS0, which is listed once.
        if (!names.contains(QStringLiteral("LCK..") + underscored)) names << QStringLiteral("LCK..") + underscored;
    }
    struct stat st {};
    // The numbers come from the device node, so a missing device yields no such name.
    if (::stat(device.toLocal8Bit().constData(), &st) == 0)
        names << QString::asprintf("LCK.%03u.%03u", major(st.st_rdev), minor(st.st_rdev));
    return names;
}

QString QtName(const QString& path) {
    QString name = path.startsWith(QLatin1String("/dev/")) ? path.mid(5) : path;
    name.replace(QLatin1Char('/'), QLatin1Char('_'));
    return QStringLiteral("LCK..") + name;
}

bool HeldBy(const std::optional<QByteArray>& content, pid_t pid) {
    // The padding and line feed keep process 123 from matching 1234, while further lines may
    // follow.
    return content && content->startsWith(UucpContent(pid));
}

std::optional<QByteArray> Read(const QString& name) {
    QFile f(Folder() + QLatin1Char('/') + name);
    if (!f.open(QIODevice::ReadOnly)) return std::nullopt;
    return f.readAll();
}

bool Write(const QString& name, const QByteArray& content) {
    QFile f(Folder() + QLatin1Char('/') + name);
    // NewOnly makes this fail when the lock already exists, so another holder's file is not
    // overwritten.
    return f.open(QIODevice::WriteOnly | QIODevice::NewOnly) && f.write(content) == content.size();
}

pid_t ExitedProcessId() {
    const pid_t child = ::fork();
    if (child == 0) ::_exit(0);
    int status = 0;
    ::waitpid(child, &status, 0);
    return child;
}

} // namespace lock_files

LockFileCleanup::LockFileCleanup(QStringList names) : fNames(std::move(names)) { RemoveAll(); }

LockFileCleanup::~LockFileCleanup() { RemoveAll(); }

void LockFileCleanup::RemoveAll() const {
    for (const QString& name : fNames) {
        const QString path = lock_files::Folder() + QLatin1Char('/') + name;
        // QFile::remove() does not take a folder, and rmdir() takes only an empty one.
        if (!QFile::remove(path)) QDir().rmdir(path);
    }
}
