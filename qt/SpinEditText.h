// The spin edit's reading rule on a Qt string: the shared rule of
// spinedit/ on the string's UTF-16 units, nothing of its own. Qt Core only,
// so that it can be tested and fuzzed without widgets.
#pragma once

#include "spinedit/SpinEditRules.h"

#include <QStringView>

#include <cstdint>
#include <optional>
#include <string_view>

inline std::u16string_view Utf16View(QStringView text) {
    return {text.utf16(), static_cast<std::size_t>(text.size())};
}

inline std::optional<std::int32_t> ParseSpinEditText(QStringView text) { return ParseSpinEditText(Utf16View(text)); }
