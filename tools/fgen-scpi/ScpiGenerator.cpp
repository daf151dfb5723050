/*
 * Stores the sender and runs it before recording a frequency; without one, only records.
 */
#include "tools/fgen-scpi/ScpiGenerator.h"

TScpiGenerator::TScpiGenerator(std::string version, TSend send)
    : fVersion(std::move(version)), fSend(std::move(send)) {}

void TScpiGenerator::SetFrequency(std::int32_t hertz) {
    if (fSend) fSend(hertz);
    NoteSent(hertz);
}
