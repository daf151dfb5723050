// The program header of one command as a client wrote it, read into its
// parts: "SOUR1:FREQ:CW? MAX" is the mnemonics SOUR (suffix 1), FREQ and CW,
// a query, and " MAX" after it; ":FREQ" starts from the root; "*IDN?" is a
// common command. Whether the header names a command is the command table's
// to say (ScpiPattern.h); here only its spelling is checked.
#pragma once

#include "instrument/scpi/ScpiErrorQueue.h"
#include "instrument/scpi/ScpiText.h"

#include <string>
#include <string_view>
#include <vector>

// A mnemonic as a client wrote it: its letters in upper case and an optional
// numeric suffix (SOUR1).
struct TScpiMnemonic {
    std::string Name;
    bool HasSuffix = false;
    long Suffix = 0; // -1 when too long to be in range
};

struct TScpiHeader {
    int ErrorCode = ScpiErrors::kNoError; // why the header does not read
    bool Common = false;   // "*IDN?"
    bool Absolute = false; // ":FREQ": from the root, not below the previous command
    std::vector<TScpiMnemonic> Mnemonics;
    bool Query = false;
    std::string_view Parameters; // what follows the header, from its separating blank on
};

// Reads the header at the start of `unit` (one command, without the blanks
// around it). Refuses with -102 a mnemonic that does not start with a letter
// or is missing ("::", "FREQ:", "*"), with -112 one longer than twelve
// characters, and with -111 a header not followed by a blank or the end.
inline TScpiHeader ReadScpiHeader(std::string_view unit) {
    using namespace ScpiText;
    namespace E = ScpiErrors;
    const auto refused = [](int code) {
        TScpiHeader refusal;
        refusal.ErrorCode = code;
        return refusal;
    };
    TScpiHeader header;
    std::size_t i = 0;
    if (unit.starts_with('*')) {
        header.Common = true;
        const std::size_t start = ++i;
        while (i < unit.size() && IsLetter(unit[i])) ++i;
        if (i == start) return refused(E::kSyntaxError);
        if (i - start > kMaxMnemonic) return refused(E::kMnemonicTooLong);
        header.Mnemonics.push_back({Upper(unit.substr(start, i - start))});
    } else {
        if (unit.starts_with(':')) {
            header.Absolute = true;
            ++i;
        }
        for (;;) {
            const std::size_t start = i;
            if (i >= unit.size() || !IsLetter(unit[i])) return refused(E::kSyntaxError); // "::", "FREQ:", "1X"
            while (i < unit.size() && (IsLetter(unit[i]) || IsDigit(unit[i]) || unit[i] == '_')) ++i;
            const std::string_view word = unit.substr(start, i - start);
            if (word.size() > kMaxMnemonic) return refused(E::kMnemonicTooLong);
            std::size_t digits = word.size();
            while (digits > 0 && IsDigit(word[digits - 1])) --digits;
            TScpiMnemonic m;
            m.Name = Upper(word.substr(0, digits));
            if (digits < word.size()) {
                m.HasSuffix = true;
                const std::string_view suffix = word.substr(digits);
                // More than nine digits can only be out of range.
                m.Suffix = suffix.size() > 9 ? -1 : std::stol(std::string(suffix));
            }
            header.Mnemonics.push_back(std::move(m));
            if (i >= unit.size() || unit[i] != ':') break;
            ++i;
        }
    }
    if (i < unit.size() && unit[i] == '?') {
        header.Query = true;
        ++i;
    }
    if (i < unit.size() && !IsBlank(unit[i])) return refused(E::kHeaderSeparatorError);
    header.Parameters = unit.substr(i);
    return header;
}
