/*
 * Turns a command pattern into a list of segments and matches parsed headers against it. The
 * constructor walks the text once, recording each segment's alternative keywords and whether it
 * may be left out, and throws when the text does not fit. Match then works on those segments
 * alone, recursing through MatchFrom so that an optional segment can be tried both present and
 * absent.
 */
#include "instrument/scpi/ScpiPattern.h"

#include "instrument/scpi/ScpiText.h"

#include <stdexcept>

namespace {

[[noreturn]] void Malformed(std::string_view text) {
    throw std::logic_error("malformed SCPI pattern: " + std::string(text));
}

} // namespace

TScpiPattern::TScpiPattern(std::string_view text) : fText(text) {
    using namespace ScpiText;
    std::string_view rest = text;
    if (!rest.empty() && rest.back() == '?') {
        fQuery = true;
        rest.remove_suffix(1);
    }
    if (!rest.empty() && rest.front() == '*') {
        fCommon = true;
        rest.remove_prefix(1);
    }
    // Reads one keyword at `i`: letters, then an optional "[1]".
    const auto keyword = [&](std::size_t& i) {
        TKeyword k;
        const std::size_t start = i;
        while (i < rest.size() && IsLetter(rest[i])) ++i;
        // An empty keyword lands here too, so a trailing ':' as in "FREQuency:" is rejected.
        if (i == start || i - start > kMaxMnemonic) Malformed(text);
        const std::string_view word = rest.substr(start, i - start);
        // FREQuency gives FREQ here and FREQUENCY below.
        for (char c : word)
            if (!(c >= 'a' && c <= 'z')) k.Short += c;
        k.Long = Upper(word);
        if (rest.substr(i).starts_with("[1]")) {
            k.Numbered = true;
            i += 3;
        }
        return k;
    };
    std::size_t i = 0;
    // "[SOURce[1]:]FREQuency[:CW|:FIXed]" ends as three segments: optional SOURce taking a suffix,
    // required FREQuency, optional CW or FIXed.
    while (i < rest.size()) {
        TSegment segment;
        if (rest[i] == ':') ++i;
        const bool bracket = i < rest.size() && rest[i] == '[';
        if (bracket) {
            segment.Optional = true;
            ++i;
        }
        for (;;) {
            if (i < rest.size() && rest[i] == ':') ++i; // [:CW|:FIXed]
            segment.Choices.push_back(keyword(i));
            if (i < rest.size() && rest[i] == ':' && bracket && i + 1 < rest.size() && rest[i + 1] == ']') ++i; // [SOURce:]
            if (i < rest.size() && rest[i] == '|') {
                ++i;
                continue;
            }
            break;
        }
        if (bracket) {
            if (i >= rest.size() || rest[i] != ']') Malformed(text);
            ++i; // "[SOURce:]FREQuency": the next keyword may follow at once
        } else if (i < rest.size() && rest[i] != ':' && rest[i] != '[') {
            Malformed(text);
        }
        fSegments.push_back(std::move(segment));
    }
    if (fSegments.empty() || (fCommon && fSegments.size() != 1)) Malformed(text);
}

TScpiPattern::EMatch TScpiPattern::Match(const std::vector<TScpiMnemonic>& header) const {
    bool badSuffix = false;
    if (!MatchFrom(0, header, 0, badSuffix)) return EMatch::No;
    return badSuffix ? EMatch::BadSuffix : EMatch::Yes;
}

bool TScpiPattern::MatchFrom(std::size_t segment, const std::vector<TScpiMnemonic>& header, std::size_t at,
                             bool& badSuffix) const {
    // The header must be used up as well; leftover mnemonics fail this path.
    if (segment == fSegments.size()) return at == header.size();
    const TSegment& s = fSegments[segment];
    if (at < header.size()) {
        const TScpiMnemonic& m = header[at];
        for (const TKeyword& k : s.Choices) {
            if (m.Name != k.Short && m.Name != k.Long) continue;
            // A suffix on a keyword without "[1]" is no match at all, not BadSuffix.
            if (m.HasSuffix && !k.Numbered) continue;
            if (MatchFrom(segment + 1, header, at + 1, badSuffix)) {
                // Set only once the tail has matched, so an abandoned path leaves no flag: with
                // the pattern above SOUR2:FREQ gives BadSuffix, SOUR2:VOLT gives No.
                if (m.HasSuffix && m.Suffix != 1) badSuffix = true;
                return true;
            }
        }
    }
    // Leaves the optional segment out and offers the same mnemonic to the next one, as when FREQ
    // skips SOURce.
    return s.Optional && MatchFrom(segment + 1, header, at, badSuffix);
}
