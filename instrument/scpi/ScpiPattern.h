// One command header pattern as SCPI manuals write it, read once and matched
// against the headers clients send:
//   [SOURce[1]:]FREQuency[:CW|:FIXed]?   STATus:OPERation[:EVENt]?   *IDN?
// A keyword's capitals are its short form, the whole word its long form;
// "[...]" is a part that may be left out, "|" separates alternatives, "[1]"
// after a keyword lets it carry the numeric suffix 1, a trailing "?" makes the
// pattern a query and a leading "*" a common command.
#pragma once

#include "instrument/scpi/ScpiHeader.h"

#include <string>
#include <string_view>
#include <vector>

class TScpiPattern {
public:
    // Reads `text`; a malformed pattern is a programming error and throws
    // std::logic_error, so that the table fails at its first use.
    explicit TScpiPattern(std::string_view text);

    std::string_view Text() const { return fText; }
    bool Query() const { return fQuery; }
    bool Common() const { return fCommon; }

    enum class EMatch { No, Yes, BadSuffix };
    // Whether `header` (without its "?") names this pattern's header.
    // BadSuffix: it would match but a suffix other than 1 was given.
    EMatch Match(const std::vector<TScpiMnemonic>& header) const;

private:
    struct TKeyword {
        std::string Short, Long;
        bool Numbered = false;
    };
    struct TSegment {
        std::vector<TKeyword> Choices;
        bool Optional = false;
    };
    bool MatchFrom(std::size_t segment, const std::vector<TScpiMnemonic>& header, std::size_t at, bool& badSuffix) const;

    std::string fText;
    bool fQuery = false;
    bool fCommon = false;
    std::vector<TSegment> fSegments;
};
