// Lock files of the UUCP convention in the system's lock folder, as other
// serial programs write them, for the tests of a port held by one. Every
// name a test uses is its own: named after its own pseudo-terminal, or after
// a link whose name carries the test's process id.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>
#include <sys/types.h>

namespace lock_files {

// The system's lock folder.
QString Folder();
// Whether this process can create files there (tests that need it skip otherwise).
bool FolderWritable();
// The text form: the process id in ten characters and a line feed.
QByteArray UucpContent(pid_t pid);
// The binary form of old programs: the process id as a native 4-byte integer.
QByteArray BinaryContent(pid_t pid);
// The names programs give the lock of the device `device` (e.g. /dev/pts/7):
// LCK..7 (its base name), LCK..pts_7 (its path under /dev with '/' as '_'),
// LCK.136.007 (major and minor device numbers).
QStringList NamesOfDevice(const QString& device);
// The name programs on Qt SerialPort give the lock of the port at `path`:
// LCK.. and the path without a leading /dev/, every '/' written as '_'
// (/tmp/gen: LCK.._tmp_gen; /dev/pts/7: LCK..pts_7).
QString QtName(const QString& path);
// Whether `content` is a lock file of process `pid` whose first line is the
// text form above.
bool HeldBy(const std::optional<QByteArray>& content, pid_t pid);
// The content of the lock file `name`, or nothing when there is none.
std::optional<QByteArray> Read(const QString& name);
bool Write(const QString& name, const QByteArray& content);
// The id of a process that has run and exited: a lock file with it is stale.
pid_t ExitedProcessId();

} // namespace lock_files

// Removes the named lock files (or folders of that name) on construction and
// again on destruction, so that a failing test leaves nothing behind.
class LockFileCleanup {
public:
    explicit LockFileCleanup(QStringList names);
    ~LockFileCleanup();
    LockFileCleanup(const LockFileCleanup&) = delete;
    LockFileCleanup& operator=(const LockFileCleanup&) = delete;
    const QStringList& Names() const { return fNames; }

private:
    void RemoveAll() const;
    QStringList fNames;
};
