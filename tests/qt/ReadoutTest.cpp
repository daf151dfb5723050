// The readout's text as a Qt string: the toolkit-free text, with the
// separator the user's settings give, also one outside Latin-1.
#include "qt/Readout.h"

#include <gtest/gtest.h>

#include <QString>

#include <cstdint>

namespace {

TEST(QtReadout, IsTheTextWithTheUsersSeparator) {
    for (const std::int32_t hertz : {1, 999, 1000, 1500, 12345, 999999, 1000500, 1234567, 8000000, 0, -5}) {
        EXPECT_EQ(FrequencyReadout(hertz, QLatin1Char('.')), QString::fromStdString(FrequencyReadoutText(hertz, ".")))
            << hertz;
        EXPECT_EQ(FrequencyReadout(hertz, QLatin1Char(',')), QString::fromStdString(FrequencyReadoutText(hertz, ",")))
            << hertz;
    }
    // The Arabic decimal separator is kept as it is.
    EXPECT_EQ(FrequencyReadout(12345, QChar(0x066B)), QString("12") + QChar(0x066B) + "345 kHz");
}

} // namespace
