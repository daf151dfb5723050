// The frequency readout as a Qt string, for what shows it with Qt; the rule
// itself is in ReadoutText.h.
#pragma once

#include "panel/readout/ReadoutText.h"

#include <QChar>
#include <QString>

#include <cstdint>

// The label's text: the formatted quotient, `decimalSeparator` in place of
// the ".", then the unit.
QString FrequencyReadout(std::int32_t hertz, QChar decimalSeparator);
