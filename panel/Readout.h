// The frequency readout: a value in hertz as the label shows it, with the
// unit chosen by its size (" Hz", " kHz", " MHz").
#pragma once

#include <QChar>
#include <QString>

#include <cstdint>

QString FrequencyReadout(std::int32_t hertz, QChar decimalSeparator);
