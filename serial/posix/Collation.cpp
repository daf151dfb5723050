// The order of port names on POSIX: the user's collation from the
// environment, ignoring case.
#include "serial/SerialSystem.h"

#include <algorithm>
#include <clocale>
#include <cwchar>
#include <cwctype>
#include <locale.h>

namespace {

// A C library locale, released when it goes.
class TLocale {
public:
    // The first of `names` that the system has, for the categories `mask`.
    TLocale(int mask, std::initializer_list<const char*> names) {
        for (const char* name : names)
            if ((fLocale = ::newlocale(mask, name, locale_t(0))) != locale_t(0)) return;
    }
    ~TLocale() {
        if (fLocale != locale_t(0)) ::freelocale(fLocale);
    }
    TLocale(const TLocale&) = delete;
    TLocale& operator=(const TLocale&) = delete;
    locale_t Get() const { return fLocale; }

private:
    locale_t fLocale = locale_t(0);
};

// The name's characters (UTF-8; a byte that starts no character reads as
// U+FFFD), each in lower case, so that names that differ in case only
// compare equal.
std::wstring Folded(const std::string& name, locale_t ctype) {
    std::wstring out;
    for (std::size_t i = 0; i < name.size();) {
        const unsigned char lead = static_cast<unsigned char>(name[i]);
        const int length = lead < 0x80 ? 1 : (lead >> 5) == 0x6 ? 2 : (lead >> 4) == 0xE ? 3 : (lead >> 3) == 0x1E ? 4 : 0;
        char32_t c = length == 1 ? lead : length == 2 ? lead & 0x1F : length == 3 ? lead & 0x0F : lead & 0x07;
        bool valid = length > 0 && i + length <= name.size();
        for (int k = 1; valid && k < length; ++k) {
            const unsigned char next = static_cast<unsigned char>(name[i + k]);
            valid = (next & 0xC0) == 0x80;
            c = (c << 6) | (next & 0x3F);
        }
        if (!valid) {
            out.push_back(L'\xFFFD');
            ++i;
            continue;
        }
        const wint_t wide = static_cast<wint_t>(c);
        out.push_back(static_cast<wchar_t>(ctype != locale_t(0) ? ::towlower_l(wide, ctype) : std::towlower(wide)));
        i += static_cast<std::size_t>(length);
    }
    return out;
}

} // namespace

namespace SerialSystem {

void SortByUserCollation(std::vector<std::string>& names) {
    // The user's collation, from the environment; lower case from a
    // Unicode-aware table, whatever the user's character set.
    const TLocale collate(LC_COLLATE_MASK, {"", "C"});
    const TLocale ctype(LC_CTYPE_MASK, {"C.UTF-8", "", "C"});
    std::vector<std::pair<std::wstring, std::string>> keyed;
    keyed.reserve(names.size());
    for (std::string& name : names) keyed.emplace_back(Folded(name, ctype.Get()), std::move(name));
    std::stable_sort(keyed.begin(), keyed.end(), [&](const auto& a, const auto& b) {
        return collate.Get() != locale_t(0) ? ::wcscoll_l(a.first.c_str(), b.first.c_str(), collate.Get()) < 0
                                            : a.first < b.first;
    });
    names.clear();
    for (auto& [key, name] : keyed) names.push_back(std::move(name));
}

} // namespace SerialSystem
