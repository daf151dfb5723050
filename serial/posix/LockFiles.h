// Holds on a serial port that other programs can see from outside: the lock
// files of the UUCP convention in the system's lock folder (the rules are at
// the top of LockFiles.cpp), and an flock on the device node.
#pragma once

#include <string>
#include <sys/stat.h>
#include <sys/types.h>
#include <vector>

namespace PosixSerial {

// The names of the port's lock: the ones we take, in one order for every
// program that takes them (so that two never wait on each other), and the
// ones we only look at; without repeats. `given` is the port's path as the
// user gave it, `device` the device it leads to, `numbers` its numbers.
struct TLockNames {
    std::vector<std::string> Taken, Looked;
};
TLockNames LockNames(const std::string& given, const std::string& device, dev_t numbers);

// The lock files we hold for one open port; removed when it is destroyed.
// Every name is a hard link of one file, on which we hold an flock for as
// long as the port is held: programs on Qt SerialPort judge a lock file whose
// flock they can take, once it is older than their stale time, as left
// behind, and remove it.
class TLockFiles {
public:
    TLockFiles() = default;
    ~TLockFiles();
    TLockFiles(const TLockFiles&) = delete;
    TLockFiles& operator=(const TLockFiles&) = delete;

    // Raises PortHeld when another program holds the port by a lock file
    // (of any name in `names` or `looked`, or of another name that is seen
    // to mean the port); otherwise takes every name in `names` that can be
    // taken.
    void Take(const std::string& port, const std::vector<std::string>& names, const std::vector<std::string>& looked,
              dev_t device);

private:
    void CheckOtherNames(const std::string& port, const std::vector<std::string>& names, dev_t device) const;
    std::string MakeTemporaryFile();

    struct TMade {
        std::string Path;
        dev_t Dev;
        ino_t Ino;
    };
    std::vector<TMade> fMade;
    std::string fTemporary;
    int fLockFd = -1; // the one file behind every name, flocked while we hold the port
    dev_t fTemporaryDev = 0;
    ino_t fTemporaryIno = 0;
};

// Whether some open of the device node `node` (stat() of the path) holds an
// flock on it, as /proc/locks tells without opening the device.
bool FlockedByAnyone(const struct stat& node);

} // namespace PosixSerial
