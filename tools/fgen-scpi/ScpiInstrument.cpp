/*
 * Turns one line of text into actions on the shared generator and a joined answer. Execute checks
 * the bytes, splits the line at semicolons and runs the units in order; ExecuteUnit parses a
 * header by hand, then passes it to a table of common commands or to a search of a static keyword
 * tree. Failures come back as a TOutcome and Execute queues them, while answers collect in a
 * vector that survives a later failure on the same line. The tree position carries over from unit
 * to unit. Units and parameters are views into the line, which must stay alive during the call.
 */
#include "tools/fgen-scpi/ScpiInstrument.h"

#include "core/FrequencyCommand.h"
#include "tools/fgen-scpi/ScpiParameter.h"

#include <cctype>
#include <exception>
#include <span>

namespace E = ScpiErrors;

namespace {

enum class EAction { None, Frequency, SystemError, SystemVersion };

// The SCPI version the command set follows, for SYSTem:VERSion?.
constexpr const char* kScpiVersion = "1999.0";
// Longest program mnemonic IEEE 488.2 allows.
constexpr std::size_t kMaxMnemonic = 12;

bool IsLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsBlank(char c) { return c == ' ' || c == '\t'; }

std::string Upper(std::string_view text) {
    std::string out(text);
    // std::toupper is undefined for negative values, which a plain char of 0x80 and above can be;
    // hence the detour through unsigned char.
    for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return out;
}

std::string_view Trim(std::string_view text) {
    while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
    while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
    return text;
}

// Text is printable ASCII and tabs; inside a quoted string also bytes of 0x80
// and above (UTF-8). Control characters are refused everywhere.
bool IsText(std::string_view line) {
    // Holds the quote character that opened the current string, or 0 outside one, so an apostrophe
    // inside double quotes does not end it. A string left open at the end still passes: only bytes
    // are judged here.
    char quote = 0;
    for (char ch : line) {
        const auto c = static_cast<unsigned char>(ch);
        if (c == '\t') continue;
        if (c < 0x20 || c == 0x7F) return false;
        if (c >= 0x80) {
            if (!quote) return false;
            continue;
        }
        if (quote) {
            if (ch == quote) quote = 0; // a doubled quote closes and reopens: same split
        } else if (ch == '"' || ch == '\'') {
            quote = ch;
        }
    }
    return true;
}

// Splits at `separator` outside quoted strings.
std::vector<std::string_view> SplitOutsideQuotes(std::string_view text, char separator) {
    // There is always at least one part, and empty ones are kept: a;;b gives "a", "" and "b". A
    // quoted separator stays in its part, so FREQ "1;2";*CLS gives two parts, and an unclosed
    // quote takes the rest of the text with it.
    std::vector<std::string_view> parts;
    char quote = 0;
    std::size_t start = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char ch = text[i];
        if (quote) {
            if (ch == quote) quote = 0;
        } else if (ch == '"' || ch == '\'') {
            quote = ch;
        } else if (ch == separator) {
            parts.push_back(text.substr(start, i - start));
            start = i + 1;
        }
    }
    parts.push_back(text.substr(start));
    return parts;
}

// A mnemonic as written: its letters and an optional numeric suffix (SOUR1).
struct TMnemonic {
    std::string Name; // upper case, suffix removed
    bool HasSuffix = false;
    long Suffix = 0;
};

// Whether a word is the short or the long form of a keyword (MIN, MINIMUM).
bool IsForm(std::string_view upper, std::string_view shortForm, std::string_view longForm) {
    return upper == shortForm || upper == longForm;
}

} // namespace

// One keyword of the tree. It stands outside the unnamed namespace because the header declares it
// for fPath. Settable and Queryable say separately whether the form without and the form with a
// question mark exist.
struct TScpiCommandNode {
    std::string_view Short;
    std::string_view Long;
    bool Default = false;  // may be left out of a header
    bool Numbered = false; // accepts the numeric suffix 1
    EAction Action = EAction::None;
    bool Settable = false;
    bool Queryable = false;
    std::vector<TScpiCommandNode> Children;
};

struct TScpiInstrument::TOutcome {
    int Code = E::kNoError;
    std::string Detail;
};

namespace {

using TNode = TScpiCommandNode;

const TNode& Root() {
    // Built at first use and not changed afterwards, so the node pointers kept in fPath stay
    // valid. FREQuency has an action itself although CW below it is a default node, so plain FREQ
    // ends there.
    static const TNode root{
        "", "", false, false, EAction::None, false, false,
        {
            {"SOUR", "SOURCE", true, true, EAction::None, false, false,
             {{"FREQ", "FREQUENCY", false, false, EAction::Frequency, true, true,
               {
                   {"CW", "CW", true, false, EAction::Frequency, true, true, {}},
                   {"FIX", "FIXED", false, false, EAction::Frequency, true, true, {}},
               }}}},
            {"SYST", "SYSTEM", false, false, EAction::None, false, false,
             {
                 {"ERR", "ERROR", false, false, EAction::SystemError, false, true,
                  {{"NEXT", "NEXT", true, false, EAction::SystemError, false, true, {}}}},
                 {"VERS", "VERSION", false, false, EAction::SystemVersion, false, true, {}},
             }},
        }};
    return root;
}

bool NameMatches(const TNode& node, const TMnemonic& m) {
    // A suffix on a keyword that takes none makes the name unknown: FREQ1 matches nothing. On
    // SOURce any suffix matches here, and Find judges its value.
    if (m.HasSuffix && !node.Numbered) return false;
    return m.Name == node.Short || m.Name == node.Long;
}

// The node that `path` names below `at` (default nodes may be left out), and
// the node holding it. Null when there is none that takes a command.
const TNode* Find(const TNode& at, std::span<const TMnemonic> path, const TNode*& parent, bool& badSuffix) {
    // The path is used up: the node reached counts only if it has an action, so SYST alone is not
    // found.
    if (path.empty()) return at.Action != EAction::None ? &at : nullptr;
    for (const TNode& child : at.Children) {
        if (!NameMatches(child, path.front())) continue;
        if (const TNode* found = Find(child, path.subspan(1), parent, badSuffix)) {
            // Only the call directly above the found node sets parent. FREQ from the root passes
            // through the omitted SOURce, so parent becomes SOURce, not the root.
            if (found == &child) parent = &at;
            // SOUR2:FREQ still counts as found, with badSuffix set, so the caller can report a
            // wrong suffix rather than an unknown header.
            if (path.front().HasSuffix && path.front().Suffix != 1) badSuffix = true;
            return found;
        }
    }
    for (const TNode& child : at.Children)
        if (child.Default)
            if (const TNode* found = Find(child, path, parent, badSuffix)) return found;
    return nullptr;
}

} // namespace

TScpiInstrument::TScpiInstrument(TScpiGenerator& generator) : fGenerator(generator), fPath(&Root()) {}

void TScpiInstrument::ReportError(int code, std::string_view detail) {
    // The hundreds of the code choose the bit: -222 sets the execution error, -363 the device
    // error. Bits add up until *ESR? or *CLS clears them, and a code outside -100 to -499 is
    // queued without one.
    if (code <= -100 && code > -200)
        fEventStatus |= kCommandError;
    else if (code <= -200 && code > -300)
        fEventStatus |= kExecutionError;
    else if (code <= -300 && code > -400)
        fEventStatus |= kDeviceError;
    else if (code <= -400 && code > -500)
        fEventStatus |= kQueryError;
    fErrors.Push(code, detail);
}

std::string TScpiInstrument::Execute(std::string_view line) {
    if (!IsText(line)) {
        ReportError(E::kInvalidCharacter);
        return {};
    }
    std::vector<std::string> responses;
    fPath = &Root(); // each line starts at the root
    for (std::string_view unit : SplitOutsideQuotes(line, ';')) {
        unit = Trim(unit);
        if (unit.empty()) continue; // "FREQ 1;" and ";;" are let pass
        const TOutcome outcome = ExecuteUnit(unit, responses);
        if (outcome.Code == E::kNoError) continue;
        ReportError(outcome.Code, outcome.Detail);
        // Answers gathered before the break are still sent: "FREQ?;FOO;*IDN?" returns the
        // frequency alone and queues one error.
        if (E::IsCommandError(outcome.Code)) break;
    }
    if (responses.empty()) return {};
    std::string out;
    for (const std::string& r : responses) {
        if (!out.empty()) out += ';';
        out += r;
    }
    return out + '\n';
}

TScpiInstrument::TOutcome TScpiInstrument::ExecuteUnit(std::string_view unit, std::vector<std::string>& responses) {
    std::size_t i = 0;
    bool common = false;
    bool absolute = false;
    std::vector<TMnemonic> path;
    std::string commonName;
    // Reading the first character needs a unit that is not empty, which Execute sees to.
    if (unit[i] == '*') {
        common = true;
        ++i;
        const std::size_t start = i;
        while (i < unit.size() && IsLetter(unit[i])) ++i;
        if (i == start) return {E::kSyntaxError, {}};
        if (i - start > kMaxMnemonic) return {E::kMnemonicTooLong, {}};
        commonName = Upper(unit.substr(start, i - start));
    } else {
        if (unit[i] == ':') {
            absolute = true;
            ++i;
        }
        for (;;) {
            const std::size_t start = i;
            if (i >= unit.size() || !IsLetter(unit[i])) return {E::kSyntaxError, {}}; // "::", "FREQ:", "1X"
            while (i < unit.size() && (IsLetter(unit[i]) || IsDigit(unit[i]) || unit[i] == '_')) ++i;
            const std::string_view word = unit.substr(start, i - start);
            if (word.size() > kMaxMnemonic) return {E::kMnemonicTooLong, {}};
            // The word starts with a letter, so the name left after taking off the digits is never
            // empty. SOUR1 becomes SOUR with suffix 1; FREQ1000 becomes FREQ with suffix 1000,
            // which the search then rejects.
            std::size_t digits = word.size();
            while (digits > 0 && IsDigit(word[digits - 1])) --digits;
            TMnemonic m;
            m.Name = Upper(word.substr(0, digits));
            if (digits < word.size()) {
                m.HasSuffix = true;
                const std::string_view suffix = word.substr(digits);
                // More than nine digits can only be out of range.
                m.Suffix = suffix.size() > 9 ? -1 : std::stol(std::string(suffix));
            }
            path.push_back(std::move(m));
            if (i < unit.size() && unit[i] == ':') {
                ++i;
                continue;
            }
            break;
        }
    }
    bool query = false;
    if (i < unit.size() && unit[i] == '?') {
        query = true;
        ++i;
    }
    // FREQ?MAX stops here for want of a blank. In "FREQ ?" the question mark comes after the
    // blank, so it is read as a parameter and not as a query.
    if (i < unit.size() && !IsBlank(unit[i])) return {E::kHeaderSeparatorError, {}};

    std::vector<std::string_view> params;
    if (const std::string_view rest = Trim(unit.substr(i)); !rest.empty())
        for (std::string_view p : SplitOutsideQuotes(rest, ',')) params.push_back(Trim(p));

    // Common commands leave fPath alone, so in "SYST:ERR?;*CLS;VERS?" the last header is still
    // looked up below SYSTem.
    if (common) return ExecuteCommon(commonName, query, params, responses);

    const TNode* parent = nullptr;
    bool badSuffix = false;
    const TNode* node = Find(absolute ? Root() : *fPath, path, parent, badSuffix);
    // In "SYST:ERR?;FREQ?" there is no FREQ below SYSTem, so the search starts again at the root.
    if (!node && !absolute && fPath != &Root()) node = Find(Root(), path, parent, badSuffix);
    if (!node) return {E::kUndefinedHeader, {}};
    if (badSuffix) return {E::kHeaderSuffixOutOfRange, {}};
    if (query ? !node->Queryable : !node->Settable) return {E::kUndefinedHeader, {}};
    // The next relative header starts beside this node, not below it. The position moves even if
    // the command then fails, for instance on a value out of range.
    fPath = parent;
    return ExecuteNode(*node, query, params, responses);
}

TScpiInstrument::TOutcome TScpiInstrument::ExecuteCommon(std::string_view name, bool query,
                                                         const std::vector<std::string_view>& params,
                                                         std::vector<std::string>& responses) {
    struct TCommon {
        std::string_view Name;
        bool Command;
        bool Query;
    };
    static constexpr TCommon kCommon[] = {
        {"IDN", false, true}, {"RST", true, false}, {"CLS", true, false},
        {"OPC", true, true},  {"WAI", true, false}, {"ESR", false, true},
    };
    bool defined = false;
    // The two forms are checked separately, so *RST? and *IDN without its question mark are
    // undefined headers.
    for (const TCommon& c : kCommon)
        if (c.Name == name) defined = query ? c.Query : c.Command;
    if (!defined) return {E::kUndefinedHeader, {}};
    // None of them takes a parameter.
    if (!params.empty()) return {E::kParameterNotAllowed, {}};

    if (name == "IDN") {
        responses.push_back("fgen-panel,fgen-scpi,0," + fGenerator.Version());
    } else if (name == "RST") {
        // The bridge's port is open, so the reset state is put on the line
        // too: afterwards the generator runs at the frequency FREQ? reports.
        return Send(TScpiGenerator::kResetFrequency);
    } else if (name == "CLS") {
        fErrors.Clear();
        fEventStatus = 0;
    } else if (name == "OPC") {
        // Every command has finished when the next one is read.
        if (query)
            responses.push_back("1");
        else
            fEventStatus |= kOperationComplete;
    } else if (name == "ESR") {
        responses.push_back(std::to_string(fEventStatus));
        fEventStatus = 0;
    }
    // *WAI: nothing is ever pending.
    return {};
}

TScpiInstrument::TOutcome TScpiInstrument::ExecuteNode(const TScpiCommandNode& node, bool query,
                                                       const std::vector<std::string_view>& params,
                                                       std::vector<std::string>& responses) {
    switch (node.Action) {
    case EAction::Frequency: {
        if (!query) {
            if (params.empty()) return {E::kMissingParameter, {}};
            if (params.size() > 1) return {E::kParameterNotAllowed, {}};
            return SetFrequency(params.front());
        }
        if (params.size() > 1) return {E::kParameterNotAllowed, {}};
        // Without a parameter the answer is the frequency last sent; MIN, MAX and DEF replace it
        // with a limit or the reset value, and nothing is sent.
        std::int32_t hertz = fGenerator.Frequency();
        if (!params.empty()) {
            const TScpiParameter p = ParseScpiParameter(params.front());
            switch (p.Kind) {
            case TScpiParameter::EKind::Error: return {p.ErrorCode, {}};
            case TScpiParameter::EKind::Number: return {E::kNumericDataNotAllowed, {}};
            case TScpiParameter::EKind::String: return {E::kStringDataNotAllowed, {}};
            case TScpiParameter::EKind::Word:
                if (IsForm(p.Word, "MIN", "MINIMUM"))
                    hertz = kMinFrequency;
                else if (IsForm(p.Word, "MAX", "MAXIMUM"))
                    hertz = kMaxFrequency;
                else if (IsForm(p.Word, "DEF", "DEFAULT"))
                    hertz = TScpiGenerator::kResetFrequency;
                else
                    return {E::kIllegalParameterValue, {}};
                break;
            }
        }
        responses.push_back(std::to_string(hertz));
        return {};
    }
    case EAction::SystemError:
        if (!params.empty()) return {E::kParameterNotAllowed, {}};
        responses.push_back(fErrors.Pop());
        return {};
    case EAction::SystemVersion:
        if (!params.empty()) return {E::kParameterNotAllowed, {}};
        responses.push_back(kScpiVersion);
        return {};
    case EAction::None: break;
    }
    // Not reached through Find, which returns no node whose action is None.
    return {E::kUndefinedHeader, {}};
}

TScpiInstrument::TOutcome TScpiInstrument::SetFrequency(std::string_view param) {
    const TScpiParameter p = ParseScpiParameter(param);
    switch (p.Kind) {
    case TScpiParameter::EKind::Error: return {p.ErrorCode, {}};
    case TScpiParameter::EKind::String: return {E::kStringDataNotAllowed, {}};
    case TScpiParameter::EKind::Word:
        if (IsForm(p.Word, "MIN", "MINIMUM")) return Send(kMinFrequency);
        if (IsForm(p.Word, "MAX", "MAXIMUM")) return Send(kMaxFrequency);
        if (IsForm(p.Word, "DEF", "DEFAULT")) return Send(TScpiGenerator::kResetFrequency);
        return {E::kIllegalParameterValue, {}};
    case TScpiParameter::EKind::Number: break;
    }
    // The range applies to the value before rounding: a fraction above kMaxFrequency is refused,
    // although it would round to the limit. Inside the range 1000.5 becomes 1000, the even
    // neighbour.
    const std::optional<std::int32_t> hertz = RoundToHertz(p.Number, kMinFrequency, kMaxFrequency);
    if (!hertz) return {E::kDataOutOfRange, {}};
    return Send(*hertz);
}

TScpiInstrument::TOutcome TScpiInstrument::Send(std::int32_t hertz) {
    try {
        fGenerator.SetFrequency(hertz);
    } catch (const std::exception& e) {
        // The line failed (the port vanished, a write timed out): the client
        // reads the message the panel would show; the bridge goes on.
        return {E::kHardwareError, e.what()};
    } catch (...) {
        // Whatever else is thrown gets the same code without a text, so no exception from the
        // sender leaves Execute.
        return {E::kHardwareError, {}};
    }
    return {};
}
