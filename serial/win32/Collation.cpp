// The order of port names on Windows: the user's locale, ignoring case.
#include "serial/SerialSystem.h"

#include "serial/win32/Errors.h"

#include <windows.h>

#include <algorithm>
#include <utility>

namespace SerialSystem {

// Names differing only in case, such as COM3 and com3, compare as equal, and the stable sort keeps
// them in their incoming order.
void SortByUserCollation(std::vector<std::string>& names) {
    std::vector<std::pair<std::wstring, std::string>> keyed;
    keyed.reserve(names.size());
    // Widen has returned before the pair is built, and std::move alone moves nothing, so the key
    // comes from the intact name.
    for (std::string& name : names) keyed.emplace_back(Widen(name), std::move(name));
    std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) {
        return ::CompareStringEx(LOCALE_NAME_USER_DEFAULT, NORM_IGNORECASE, a.first.data(),
                                 static_cast<int>(a.first.size()), b.first.data(), static_cast<int>(b.first.size()),
                                 nullptr, nullptr, 0) == CSTR_LESS_THAN;
    });
    names.clear();
    for (auto& [key, name] : keyed) names.push_back(std::move(name));
}

} // namespace SerialSystem
