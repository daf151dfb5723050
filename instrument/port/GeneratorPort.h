// TGeneratorPort: a generator's serial port as the bridge holds it. It is
// opened at start with the panel's component and settings, and written to
// from the bridge's line writer, one command at a time.
//
// A port can go away while the bridge runs: a USB adapter unplugged, a
// pseudo-terminal whose far end ended. It has gone when its device hangs up,
// or when the name the user gave (a device, a /dev/serial/by-id/ link, any
// link) leads nowhere or to another device. (A serial server's network port
// has no name on this machine to look at: a failed write says so as it is.) Then it is closed, and said to
// be missing; a write that found it so fails. The name is then looked at
// every kWatchMs, and once it leads to a device again the port is opened
// again, with the same settings, and held again by every means; it is back.
// A pseudo-terminal named by its own path (/dev/pts/N, not a link to it)
// does not come back: a later one with that number is another program's.
// Both changes are told on the event loop, each once.
#pragma once

#include <QObject>
#include <QTimer>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <sys/types.h>

class TBComPort;

class TGeneratorPort : public QObject {
public:
    static constexpr int kWatchMs = 500;

    // `name` as the user gave it: a path, or a name under /dev.
    explicit TGeneratorPort(std::string name, QObject* parent = nullptr);
    ~TGeneratorPort() override;
    TGeneratorPort(const TGeneratorPort&) = delete;
    TGeneratorPort& operator=(const TGeneratorPort&) = delete;

    // Opens the port and begins to watch it; raises EComPort as
    // TBComPort::Open does.
    void Open();

    // Writes one frequency command and returns once it has left the port.
    // A failure throws, saying in English what failed; the message the panel
    // would show goes to Warn. Called on the line writer's thread.
    void Send(std::int32_t hertz);

    const std::string& Name() const { return fName; }
    // What tells this generator from the board's others, fit for *IDN?: the
    // serial number of the USB device behind the port where it has one,
    // else the port's name (under /dev: the rest of its path; elsewhere its
    // last component).
    std::string SerialNumber() const;
    // The device path the name means.
    std::string DevicePath() const;
    bool Present() const { return fPresent; }

    // On the event loop: the port has gone (`why` says how) or is back
    // (empty).
    std::function<void(const std::string& why)> OnChanged;
    // Lines for whoever watches the bridge (a failed write, a port gone or
    // back). May be called on the line writer's thread.
    std::function<void(const std::string& text)> Warn;

private:
    // Whether the open port has gone; why in `why`. Under fMutex.
    bool Gone(std::string& why) const;
    // Closes the port that has gone and tells of it. Under fMutex.
    void Lose(const std::string& why);
    // Opens the port again if its name leads to a device. Under fMutex.
    void TryReopen();
    void Watch();
    void Tell(const std::string& why);

    const std::string fName;
    const bool fNetwork; // a serial server's port, not a device
    bool fReopens = true; // a device that may come back under its name
    mutable std::mutex fMutex;
    std::unique_ptr<TBComPort> fPort;
    dev_t fDevice = 0;   // what the name led to when it was opened
    std::atomic<bool> fPresent{false};
    std::string fLastRefusal; // why the last reopening failed, said once
    QTimer fWatch;
};
