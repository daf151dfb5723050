// The character classes and limits of the SCPI command language, in one
// place for the header parser, the command patterns and the parameters.
#pragma once

#include "core/AsciiText.h"

#include <cstddef>
#include <string>
#include <string_view>

namespace ScpiText {

// Longest program mnemonic, character data word or suffix unit: twelve
// characters, as IEEE 488.2 bounds them.
inline constexpr std::size_t kMaxMnemonic = 12;

constexpr bool IsLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
constexpr bool IsDigit(char c) { return c >= '0' && c <= '9'; }
constexpr bool IsBlank(char c) { return c == ' ' || c == '\t'; }

inline std::string Upper(std::string_view text) { return AsciiUpper(text); }

inline std::string_view Trim(std::string_view text) {
    while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
    while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
    return text;
}

// Whether `upper` (already in upper case) is the short or the long form of a
// keyword written as SCPI writes it: the short form in capitals, the rest in
// small letters ("MINimum" takes MIN and MINIMUM, nothing in between).
inline bool IsKeyword(std::string_view upper, std::string_view keyword) {
    std::string shortForm;
    for (char c : keyword)
        if (!(c >= 'a' && c <= 'z')) shortForm += c;
    return upper == shortForm || upper == Upper(keyword);
}

} // namespace ScpiText
