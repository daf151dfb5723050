// The generator behind the bridge, shared by every client: the frequency last
// sent and the way to send one. There is one generator, so a frequency set by
// one client is what every other client reads back.
#pragma once

#include "panel/FrequencyRanges.h"

#include <cstdint>
#include <functional>
#include <string>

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

    TScpiGenerator(std::string version, TSend send);

    // The program's version, for *IDN?.
    const std::string& Version() const { return fVersion; }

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

private:
    std::string fVersion;
    TSend fSend;
    std::int32_t fFrequency = kResetFrequency;
};
