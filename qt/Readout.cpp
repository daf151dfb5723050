#include "qt/Readout.h"

QString FrequencyReadout(std::int32_t hertz, QChar decimalSeparator) {
    // The text is ASCII with "." as its only separator (the units hold none):
    // each character is copied, the separator replaced.
    const std::string text = FrequencyReadoutText(hertz, ".");
    QString caption(static_cast<qsizetype>(text.size()), Qt::Uninitialized);
    QChar* out = caption.data();
    for (const char c : text) *out++ = c == '.' ? decimalSeparator : QLatin1Char(c);
    return caption;
}
