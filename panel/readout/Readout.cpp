/*
 * Wraps FrequencyReadoutText for Qt, converting separator and result through UTF-8.
 */
#include "panel/readout/Readout.h"

QString FrequencyReadout(std::int32_t hertz, QChar decimalSeparator) {
    const QString separator(decimalSeparator);
    return QString::fromUtf8(FrequencyReadoutText(hertz, separator.toUtf8().toStdString()));
}
