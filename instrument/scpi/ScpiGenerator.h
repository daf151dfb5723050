// The generator behind the bridge, shared by every client: the frequency last
// sent, the way to send one, and the sweep or list it is set up for. There is
// one generator, so what one client sets is what every other client reads back.
//
// The generator takes one frequency per command, so sweeps and lists are
// stepped: one command per point, each point held for its dwell time. The
// points are planned here; timing them is the sequencer's task, which the
// bridge provides (a caller without one runs no sweeps).
#pragma once

#include "panel/FrequencyRanges.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

// One point of a sweep or list: the frequency and how long it is held.
struct TScpiPoint {
    std::int32_t Hertz = 0;
    double Dwell = 0; // seconds
};

// What SOURce:FREQuency:MODE, SWEep, LIST, INITiate and TRIGger set up.
struct TScpiSweepSettings {
    enum class EMode { Fixed, Sweep, List };
    EMode Mode = EMode::Fixed;
    double Start = 100;     // hertz
    double Stop = 10000;    // hertz
    std::int32_t Points = 101;
    double Dwell = 0.01;    // seconds per point
    bool Logarithmic = false;
    std::vector<std::int32_t> ListFrequencies;
    std::vector<double> ListDwells; // one value for all, or one per frequency
    bool Continuous = false;
    bool BusTrigger = false; // TRIGger:SOURce BUS: wait for *TRG
};

// Runs a planned sweep in time. Step k is sent at start + the dwells of the
// steps before it, from a monotonic clock, so that errors never add up.
class TScpiSequencer {
public:
    virtual ~TScpiSequencer() = default;
    // `onFailure` hears of a step the line refused, while it is valid.
    virtual void Start(std::vector<TScpiPoint> points, bool continuous, bool waitForTrigger,
                       std::function<void(const std::string&)> onFailure) = 0;
    virtual void SetContinuous(bool continuous) = 0;
    virtual void Abort() = 0;
    // A bus trigger; true when a sweep was waiting for it.
    virtual bool Trigger() = 0;
    // Initiated and not yet ended (waiting for its trigger or running).
    virtual bool Busy() const = 0;
    // Sending its steps now.
    virtual bool Sweeping() const = 0;
    // How many sweeps have begun to run so far.
    virtual std::uint64_t Starts() const = 0;
};

class TScpiGenerator {
public:
    // Sends one frequency to the generator and returns once it is on the
    // line; a failure of the line is thrown as an exception whose what() is an
    // English description (the bridge's answers are ASCII).
    using TSend = std::function<void(std::int32_t hertz)>;

    // The frequency the panel starts with (its initial range, knob at that
    // range's position), and what *RST returns the generator to.
    static constexpr std::int32_t kResetFrequency =
        kFrequencyRanges[kInitialRange].Position * kFrequencyRanges[kInitialRange].Step;
    // The shortest dwell: the time the longest command (eight bytes of ten
    // bits each) takes on the line at 9600 baud.
    static constexpr double kMinDwell = 8 * 10 / 9600.0;
    static constexpr double kMaxDwell = 3600;
    static constexpr std::int32_t kMaxPoints = 10000;

    // `serialNumber` tells a board's generators apart in *IDN?.
    TScpiGenerator(std::string version, TSend send, std::string serialNumber = "0");

    // The program's version and the generator's serial number, for *IDN?.
    const std::string& Version() const { return fVersion; }
    const std::string& SerialNumber() const { return fSerialNumber; }

    // The frequency last sent successfully; kResetFrequency before any.
    std::int32_t Frequency() const { return fFrequency; }

    // Sends `hertz` (already within the generator's range) and remembers it.
    // If the send throws, the exception passes on and the frequency read
    // back stays the one sent before.
    void SetFrequency(std::int32_t hertz);

    // For a bridge that sends elsewhere (off its event loop): the send
    // itself, and the note that `hertz` reached the line.
    const TSend& Sender() const { return fSend; }
    void NoteSent(std::int32_t hertz) { fFrequency = hertz; }

    TScpiSweepSettings Sweep;
    // The points of the sweep or list as set up: each rounded to the
    // nearest hertz; empty in fixed mode. `error` is an SCPI error code when
    // the set-up cannot run (lists of different lengths), else 0.
    std::vector<TScpiPoint> Plan(int& error) const;

    // Whether the generator's port is there. While it has gone (unplugged,
    // hung up) `why` says so, and every command that needs the line fails
    // at once with -241 "Hardware missing" instead of being sent.
    void SetMissing(std::string why) { fMissing = std::move(why); }
    bool Missing() const { return !fMissing.empty(); }
    const std::string& MissingWhy() const { return fMissing; }
    // The error of a send that failed: -241 once the port has gone, else
    // -240 "Hardware error".
    int LineFailureError() const;

    void SetSequencer(TScpiSequencer* sequencer) { fSequencer = sequencer; }
    TScpiSequencer* Sequencer() const { return fSequencer; }

private:
    std::string fVersion;
    TSend fSend;
    std::string fSerialNumber;
    std::int32_t fFrequency = kResetFrequency;
    std::string fMissing;
    TScpiSequencer* fSequencer = nullptr;
};
