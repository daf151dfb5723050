// A pseudo-terminal pair: the slave plays the generator's serial port, the
// test reads what arrives on the master.
#pragma once

#include <string>

// The Qt form of the port name is there only where Qt is: the tests of the
// toolkit-free logic use this pair without it.
#if __has_include(<QString>)
#include <QString>
#define FGEN_PTY_HAS_QT 1
#endif

class PtyPair {
public:
    PtyPair();
    ~PtyPair();
    PtyPair(const PtyPair&) = delete;
    PtyPair& operator=(const PtyPair&) = delete;

    // The port name to hand to the panel, e.g. /dev/pts/7.
#ifdef FGEN_PTY_HAS_QT
    QString SlavePath() const { return QString::fromStdString(fSlavePath); }
#endif
    const std::string& SlaveName() const { return fSlavePath; }
    int MasterFd() const { return fMaster; }

    // Tests wait for the bytes they expect, never for a period of silence:
    // read exactly what is owed, then check once that nothing else came. The
    // serial component's writes return when the bytes have left the port, so
    // what a synchronous action sent is on the master when the action returns.

    // Reads until `count` bytes arrived or `totalMs` passed.
    std::string ReadExactly(std::size_t count, int totalMs = 3000);
    // Reads exactly as many bytes as `expected` holds, to compare with it.
    std::string ReadExactly(const std::string& expected, int totalMs = 3000) {
        return ReadExactly(expected.size(), totalMs);
    }
    // The final check: what arrived and was not read, after one short wait.
    std::string Unread(int waitMs = 20) { return ReadAvailable(waitMs, waitMs * 4); }
    // Everything that arrives within `quietMs` of silence (at most `totalMs`).
    std::string ReadAvailable(int quietMs = 100, int totalMs = 2000);

    // The far end vanishes: the slave sees a hang-up.
    void CloseMaster();
    // Stops the slave's output, as a line held by flow control: writes on
    // the slave then wait.
    void SuspendSlaveOutput();
    void ResumeSlaveOutput();
    // The line settings of the slave as they stand now.
    bool SlaveSettings(struct termios& out) const;
    // Whether the slave is in exclusive mode (TIOCEXCL), as the kernel reports it.
    bool SlaveExclusive() const;
    // Whether some open of the slave holds an flock on it: this test's own
    // open of it cannot take one.
    bool SlaveLockedByFlock() const;

private:
    int fMaster = -1;
    int fSlaveKeeper = -1; // keeps the slave open so that the line exists between opens
    std::string fSlavePath;
};

// CPU time (user + system) used by this process so far, in milliseconds.
double ProcessCpuMs();
