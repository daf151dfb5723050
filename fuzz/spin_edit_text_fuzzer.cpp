// The spin edit's text reader on any bytes taken as text three ways (UTF-8,
// Latin-1 and raw UTF-16, unpaired surrogates included), and with either
// decimal separator put in: it never crashes and reads every text as the
// independent reader of the tests does.
#include "qt/SpinEditText.h"
#include "tests/support/SpinEditTextReference.h"

#include <QString>
#include <QStringView>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>

namespace {

std::string Show(std::optional<std::int32_t> v) { return v ? std::to_string(*v) : std::string("no number"); }

void Check(const QString& text) {
    const std::optional<std::int32_t> got = ParseSpinEditText(text);
    // The reference recurses per character; longer texts are only read.
    if (text.size() > testing_support::kSpinEditReferenceMaxLength) return;
    const std::optional<std::int32_t> want = testing_support::ReferenceSpinEditText(text);
    if (got != want) {
        std::fprintf(stderr, "spin edit text: \"%s\" (UTF-16 length %lld) reads as %s, want %s\n",
                     text.toStdString().c_str(), static_cast<long long>(text.size()), Show(got).c_str(),
                     Show(want).c_str());
        std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto* chars = reinterpret_cast<const char*>(data);
    const auto length = static_cast<qsizetype>(size);
    // The input's bytes need not be aligned for 16-bit units: copy them.
    std::u16string units(size / 2, u'\0');
    std::memcpy(units.data(), data, units.size() * 2);
    const QString texts[] = {
        QString::fromUtf8(chars, length),
        QString::fromLatin1(chars, length),
        // Taken as they are: no byte-order mark dropped, no surrogate repaired.
        QString(reinterpret_cast<const QChar*>(units.data()), static_cast<qsizetype>(units.size())),
    };
    for (const QString& text : texts) {
        Check(text);
        // A separator typed somewhere into it: '.' and ',' are the two the
        // spin edit lets through, and neither belongs to a number.
        const qsizetype at = size > 0 ? data[0] % (text.size() + 1) : 0;
        for (const QLatin1Char separator : {QLatin1Char('.'), QLatin1Char(',')}) {
            QString typed = text;
            typed.insert(at, separator);
            Check(typed);
            if (ParseSpinEditText(typed)) {
                std::fprintf(stderr, "spin edit text: \"%s\" with a separator reads as a number\n",
                             typed.toStdString().c_str());
                std::abort();
            }
        }
    }
    return 0;
}
