/*
 * Remembers the frequency last sent and expands the sweep or list settings into points with
 * dwells, which it neither sends nor times itself.
 */
#include "instrument/scpi/ScpiGenerator.h"

#include "instrument/scpi/ScpiErrorQueue.h"

#include <cmath>

TScpiGenerator::TScpiGenerator(std::string version, TSend send, std::string serialNumber)
    : fVersion(std::move(version)), fSend(std::move(send)), fSerialNumber(std::move(serialNumber)) {}

void TScpiGenerator::SetFrequency(std::int32_t hertz) {
    // Without a sender the frequency is still noted, as if it had been sent.
    if (fSend) fSend(hertz);
    NoteSent(hertz);
}

int TScpiGenerator::LineFailureError() const {
    return Missing() ? ScpiErrors::kHardwareMissing : ScpiErrors::kHardwareError;
}

std::vector<TScpiPoint> TScpiGenerator::Plan(int& error) const {
    error = ScpiErrors::kNoError;
    std::vector<TScpiPoint> points;
    // Rounded to the nearest hertz, a half to the even neighbour.
    const auto hertz = [](double f) { return static_cast<std::int32_t>(std::nearbyint(f)); };
    switch (Sweep.Mode) {
    case TScpiSweepSettings::EMode::Fixed: break;
    case TScpiSweepSettings::EMode::Sweep: {
        const int n = Sweep.Points;
        for (int k = 0; k < n; ++k) {
            // Both ends are included: 3 points from 100 to 10000 give 100, 5050, 10000 linearly
            // and 100, 1000, 10000 logarithmically. A single point is Start, which also avoids
            // dividing by zero.
            const double t = n > 1 ? static_cast<double>(k) / (n - 1) : 0.0;
            const double f = Sweep.Logarithmic ? Sweep.Start * std::pow(Sweep.Stop / Sweep.Start, t)
                                               : Sweep.Start + t * (Sweep.Stop - Sweep.Start);
            points.push_back({hertz(f), Sweep.Dwell});
        }
        break;
    }
    case TScpiSweepSettings::EMode::List: {
        const std::size_t n = Sweep.ListFrequencies.size();
        const std::size_t dwells = Sweep.ListDwells.size();
        // Three frequencies take one dwell or three; two dwells are refused, and so is an empty
        // list.
        if (n == 0 || (dwells != 1 && dwells != n)) {
            error = ScpiErrors::kListsNotSameLength;
            return {};
        }
        for (std::size_t k = 0; k < n; ++k)
            points.push_back({Sweep.ListFrequencies[k], Sweep.ListDwells[dwells == 1 ? 0 : k]});
        break;
    }
    }
    return points;
}
