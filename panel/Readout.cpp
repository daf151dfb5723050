#include "panel/Readout.h"

// Provisional: whole units only. The exact "#.###" formatting replaces this.
QString FrequencyReadout(std::int32_t hertz, QChar /*decimalSeparator*/) {
    if (hertz >= 1000000) return QString::number(hertz / 1000000) + QStringLiteral(" MHz");
    if (hertz >= 1000) return QString::number(hertz / 1000) + QStringLiteral(" kHz");
    return QString::number(hertz) + QStringLiteral(" Hz");
}
