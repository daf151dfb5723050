/*
 * Runs SCPI command lines for one client of a shared square-wave generator and gathers the
 * answers. Begin cuts a line into units, Run takes them in order through header parsing and the
 * command table to a handler, and TakeAnswer joins the replies. Handlers do not write a frequency
 * to the line themselves: they return an outcome, which Run turns into an error report, a Send
 * step or a Wait step for its driver. After a Send step the driver has to call SendDone before Run
 * can go on; Execute is the blocking driver. The error queue and status registers are kept per
 * instrument, while frequency, sweep settings and sequencer are reached through the shared
 * generator.
 */
#include "instrument/scpi/ScpiInstrument.h"

#include "core/FrequencyCommand.h"
#include "instrument/scpi/ScpiParameter.h"
#include "instrument/scpi/ScpiText.h"

#include <cmath>
#include <cstdio>
#include <exception>
#include <initializer_list>

namespace E = ScpiErrors;
using namespace ScpiText;

// What a handler gets to see of one unit. Params looks into a vector local to ExecuteUnit, so a
// handler must copy whatever it wants to keep after returning.
struct TScpiInstrument::TCall {
    bool Query = false;
    std::span<const std::string_view> Params;
    TScpiStatusRegister* Register = nullptr; // a STATus row's register
};

// What a handler hands back to Run. The constructor is implicit on purpose of use: `return {}`
// means success, `return {code}` an error, `return {code, detail}` an error with an explanation.
// Run looks at Send first, then Wait, then Code, so an error code set together with Send or Wait
// would not be reported.
struct TScpiInstrument::TOutcome {
    TOutcome(int code = E::kNoError, std::string detail = {}) : Code(code), Detail(std::move(detail)) {}
    int Code = E::kNoError;
    std::string Detail;
    bool Send = false; // the command waits for `Hertz` to reach the line
    std::int32_t Hertz = 0;
    bool Wait = false; // the command waits for the sweep to end
};

namespace {

// The SCPI version the command set follows, for SYSTem:VERSion?.
constexpr const char* kScpiVersion = "1999.0";

// The generator's frequencies: 1 Hz to 8 MHz, DEFault the reset frequency.
constexpr TScpiLimits kFrequencyLimits{kMinFrequency, kMaxFrequency, TScpiGenerator::kResetFrequency,
                                       TScpiParameter::EUnit::Hertz};
// An 8-bit status enable register, and SCPI's 16-bit ones (bit 15 unused).
constexpr TScpiLimits kByteLimits{0, 255, 0, TScpiParameter::EUnit::None};
constexpr TScpiLimits kStatusLimits{0, 32767, 0, TScpiParameter::EUnit::None};

} // namespace

// The command language. Patterns are read once, at first use; a pattern that
// does not read is a fault of this table and throws there.
struct TScpiCommandTable {
    using I = TScpiInstrument;
    // Whether a command changes the generator that every client shares (its
    // frequency, its sweep or list, running or stopping one): such a command
    // is refused while another client holds the generator's lock. What is a
    // client's own (its error queue and registers) and every query is not.
    enum class EReach { Own, Generator };
    // One command form. The set form and the query form of a header are separate rows, so a
    // handler need not ask which it serves. Reach defaults to Own, so a new row that changes the
    // generator must say kSets or the lock will not hold it off.
    struct TRow {
        std::string_view Pattern;
        I::THandler Handler;
        std::string_view Summary;
        EReach Reach = EReach::Own;
        TScpiStatusRegister I::*Register = nullptr; // the register a STATus row addresses
    };
    static constexpr EReach kOwn = EReach::Own;
    static constexpr EReach kSets = EReach::Generator;
    // Pointers to members, not to objects: the table is shared by every instrument, and Dispatch
    // binds them to the one that is executing.
    static constexpr TScpiStatusRegister I::*kOperation = &I::fOperation;
    static constexpr TScpiStatusRegister I::*kQuestionable = &I::fQuestionable;
    static const TRow kRows[];
};

// Dispatch takes the first row that matches, so order matters if two patterns can accept the same
// header. The same rows feed Commands, so the help text and the accepted commands come from one
// place.
const TScpiCommandTable::TRow TScpiCommandTable::kRows[] = {
    {"[SOURce[1]:]FREQuency[:CW|:FIXed]", &I::SetFrequency,
     "<value>[HZ|KHZ|MHZ] | MIN | MAX | DEF: set and send it", kSets},
    {"[SOURce[1]:]FREQuency[:CW|:FIXed]?", &I::QueryFrequency,
     "[MINimum|MAXimum|DEFault]: the frequency last sent, in hertz"},
    {"[SOURce[1]:]FREQuency:MODE", &I::SetFrequencyMode, "CW | FIXed | SWEep | LIST: what INITiate runs", kSets},
    {"[SOURce[1]:]FREQuency:MODE?", &I::QueryFrequencyMode, "CW, SWE or LIST"},
    {"[SOURce[1]:]FREQuency:STARt", &I::SetStart, "<frequency>: where a sweep starts", kSets},
    {"[SOURce[1]:]FREQuency:STARt?", &I::QueryStart, "sweep start, in hertz"},
    {"[SOURce[1]:]FREQuency:STOP", &I::SetStop, "<frequency>: where a sweep ends", kSets},
    {"[SOURce[1]:]FREQuency:STOP?", &I::QueryStop, "sweep stop, in hertz"},
    {"[SOURce[1]:]FREQuency:CENTer", &I::SetCenter, "<frequency>: sweep centre, span kept", kSets},
    {"[SOURce[1]:]FREQuency:CENTer?", &I::QueryCenter, "sweep centre, in hertz"},
    {"[SOURce[1]:]FREQuency:SPAN", &I::SetSpan, "<frequency>: sweep span, centre kept", kSets},
    {"[SOURce[1]:]FREQuency:SPAN?", &I::QuerySpan, "sweep span, in hertz"},
    {"[SOURce[1]:]SWEep:POINts", &I::SetPoints, "<2..10000>: steps of a sweep", kSets},
    {"[SOURce[1]:]SWEep:POINts?", &I::QueryPoints, "steps of a sweep"},
    {"[SOURce[1]:]SWEep:DWELl", &I::SetDwell, "<seconds>: time on each step", kSets},
    {"[SOURce[1]:]SWEep:DWELl?", &I::QueryDwell, "time on each step, in seconds"},
    {"[SOURce[1]:]SWEep:SPACing", &I::SetSpacing, "LINear | LOGarithmic", kSets},
    {"[SOURce[1]:]SWEep:SPACing?", &I::QuerySpacing, "LIN or LOG"},
    {"[SOURce[1]:]SWEep:TIME", &I::SetSweepTime, "<seconds>: points x dwell (sets dwell)", kSets},
    {"[SOURce[1]:]SWEep:TIME?", &I::QuerySweepTime, "points x dwell, in seconds"},
    {"[SOURce[1]:]LIST:FREQuency", &I::SetListFrequencies, "<frequency>{,<frequency>}: the list", kSets},
    {"[SOURce[1]:]LIST:FREQuency?", &I::QueryListFrequencies, "the list's frequencies"},
    {"[SOURce[1]:]LIST:FREQuency:POINts?", &I::QueryListPoints, "how many frequencies the list holds"},
    {"[SOURce[1]:]LIST:DWELl", &I::SetListDwells, "<seconds>{,<seconds>}: one for all, or one each", kSets},
    {"[SOURce[1]:]LIST:DWELl?", &I::QueryListDwells, "the list's dwell times"},
    {"[SOURce[1]:]LIST:DWELl:POINts?", &I::QueryListDwellPoints, "how many dwell times the list holds"},
    {"INITiate[:IMMediate]", &I::Initiate, "run the sweep or list once (-213 while one runs)", kSets},
    {"INITiate:CONTinuous", &I::SetContinuous, "ON | OFF: run it again and again", kSets},
    {"INITiate:CONTinuous?", &I::QueryContinuous, "1 or 0"},
    {"ABORt", &I::Abort, "stop the sweep or list", kSets},
    {"TRIGger:SOURce", &I::SetTriggerSource, "IMMediate | BUS: start at once, or on *TRG", kSets},
    {"TRIGger:SOURce?", &I::QueryTriggerSource, "IMM or BUS"},
    {"TRIGger[:IMMediate]", &I::Trigger, "start a sweep that waits for its trigger", kSets},
    {"[SOURce[1]:]FUNCtion[:SHAPe]", &I::SetFunction, "SQUare: the only shape (others: -221)", kSets},
    {"[SOURce[1]:]FUNCtion[:SHAPe]?", &I::QueryFunction, "SQU"},
    {"OUTPut[1][:STATe]", &I::SetOutput, "ON | 1: always on (OFF: -221)", kSets},
    {"OUTPut[1][:STATe]?", &I::QueryOutput, "1"},
    {"APPLy:SQUare", &I::ApplySquare, "[<frequency>[,DEF[,DEF]]]", kSets},
    {"APPLy:SINusoid|TRIangle|RAMP|PULSe|NOISe|DC|USER", &I::ApplyOtherShape, "refused with -221", kSets},
    {"APPLy?", &I::QueryApply, "\"SQU <frequency>\""},
    {"SYSTem:ERRor[:NEXT]?", &I::QueryError, "the oldest error: <code>,\"<text>\""},
    {"SYSTem:VERSion?", &I::QueryVersion, "the SCPI version, 1999.0"},
    {"SYSTem:LOCK:REQuest?", &I::RequestLock, "take the lock: 1, or 0 if another holds it"},
    {"SYSTem:LOCK:RELease", &I::ReleaseLock, "give this client's lock back"},
    {"SYSTem:LOCK:OWNer?", &I::QueryLockOwner, "\"NONE\"|\"SOCKET\"|\"VXI-11\"|\"WEB\",<1 if this client>"},
    {"STATus:OPERation[:EVENt]?", &I::QueryStatusEvent, "operation event register, then cleared", kOwn, kOperation},
    {"STATus:OPERation:CONDition?", &I::QueryStatusCondition, "operation condition register", kOwn, kOperation},
    {"STATus:OPERation:ENABle", &I::SetStatusEnable, "<0..32767>: operation enable register", kOwn, kOperation},
    {"STATus:OPERation:ENABle?", &I::QueryStatusEnable, "operation enable register", kOwn, kOperation},
    {"STATus:QUEStionable[:EVENt]?", &I::QueryStatusEvent,
     "questionable event register, then cleared", kOwn, kQuestionable},
    {"STATus:QUEStionable:CONDition?", &I::QueryStatusCondition,
     "questionable condition register", kOwn, kQuestionable},
    {"STATus:QUEStionable:ENABle", &I::SetStatusEnable,
     "<0..32767>: questionable enable register", kOwn, kQuestionable},
    {"STATus:QUEStionable:ENABle?", &I::QueryStatusEnable, "questionable enable register", kOwn, kQuestionable},
    {"STATus:PRESet", &I::PresetStatus, "OPER and QUES enables to 0"},
    {"*CLS", &I::ClearStatus, "clear errors and event registers"},
    {"*ESE", &I::SetEventEnable, "<0..255>: event status enable"},
    {"*ESE?", &I::QueryEventEnable, "event status enable"},
    {"*ESR?", &I::QueryEventStatus, "event status register, then cleared"},
    {"*IDN?", &I::QueryIdentity, "fgen-panel,fgen-scpi,<serial number>,<version>"},
    {"*OPC", &I::SetOperationComplete, "operation complete bit, when all is done"},
    {"*OPC?", &I::QueryOperationComplete, "1, when what came before is done"},
    {"*RST", &I::Reset, "back to 1000 Hz, sent to the generator", kSets},
    {"*SRE", &I::SetServiceEnable, "<0..255>: service request enable"},
    {"*SRE?", &I::QueryServiceEnable, "service request enable"},
    {"*STB?", &I::QueryStatusByte, "status byte"},
    {"*TRG", &I::Trigger, "start a sweep that waits for its trigger", kSets},
    {"*TST?", &I::SelfTest, "self-test: 0, passed"},
    {"*WAI", &I::Wait, "wait until what came before is done"},
};

namespace {

using TRow = TScpiCommandTable::TRow;

// A parsed pattern with the row it came from. The row pointer stays valid because the table has
// static storage.
struct TCompiled {
    TScpiPattern Pattern;
    const TRow* Row;
};

const std::vector<TCompiled>& Compiled() {
    // A function-local static is initialised once, even with several threads calling. If a pattern
    // throws, the initialisation does not count as done and the next call tries again.
    static const std::vector<TCompiled> compiled = [] {
        std::vector<TCompiled> out;
        for (const TRow& row : TScpiCommandTable::kRows) out.push_back({TScpiPattern(row.Pattern), &row});
        return out;
    }();
    return compiled;
}

// Text is printable ASCII and tabs; inside a quoted string also bytes of 0x80
// and above (UTF-8). Control characters are refused everywhere.
bool IsText(std::string_view line) {
    // Holds the quote character that opened the current string, or 0 outside one. Keeping the
    // character itself lets a ' stand inside "..." and the other way round.
    char quote = 0;
    for (char ch : line) {
        const auto c = static_cast<unsigned char>(ch);
        if (c == '\t') continue;
        if (c < 0x20 || c == 0x7F) return false;
        if (c >= 0x80) {
            // The same byte is accepted or refused depending on where it stands: UTF-8 is let
            // through in a quoted string but not in a header or a number.
            if (!quote) return false;
            continue;
        }
        if (quote) {
            if (ch == quote) quote = 0; // a doubled quote closes and reopens: same split
        } else if (ch == '"' || ch == '\'') {
            quote = ch;
        }
    }
    // A string still open at the end of the line is not refused here; this check is about
    // characters only.
    return true;
}

// Splits at `separator` outside quoted strings.
std::vector<std::string_view> SplitOutsideQuotes(std::string_view text, char separator) {
    // The parts are views into `text`, which must outlive them. With ';' as separator, `A "x;y";B`
    // gives `A "x;y"` and `B`. An unclosed quote keeps everything after it in one part.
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
    // The last part is added even when empty, so there is at least one part: empty text gives one
    // empty part, and `1,2,` gives `1`, `2` and an empty one. Callers that want nothing for empty
    // text must test for it first.
    parts.push_back(text.substr(start));
    return parts;
}

// A boolean parameter: ON, OFF, or a number (non-zero once rounded is ON).
int ResolveBoolean(std::string_view text, bool& value) {
    // `value` is written only on success; on an error the caller's variable keeps what it held.
    const TScpiParameter p = ParseScpiParameter(text);
    switch (p.Kind) {
    case TScpiParameter::EKind::Error: return p.ErrorCode;
    case TScpiParameter::EKind::String: return E::kStringDataNotAllowed;
    case TScpiParameter::EKind::Word:
        if (p.Word == "ON") value = true;
        else if (p.Word == "OFF") value = false;
        else return E::kIllegalParameterValue;
        return E::kNoError;
    case TScpiParameter::EKind::Number: break;
    }
    // A number with a unit is no boolean, so `1HZ` is refused instead of being read as 1.
    if (p.Unit != TScpiParameter::EUnit::None) return E::kInvalidSuffix;
    // The sign does not matter: 0.4 is OFF, 0.5 is ON and -1 is ON.
    value = std::abs(ToDouble(p.Number)) >= 0.5;
    return E::kNoError;
}

// Seconds a step is held.
constexpr TScpiRealLimits kDwellLimits{TScpiGenerator::kMinDwell, TScpiGenerator::kMaxDwell, 0.01,
                                       TScpiParameter::EUnit::Second};
// What a refused dwell adds to its error: why the range is what it is.
const char* DwellDetail(int code) {
    // Only the range error gets an explanation. For the other codes the text is empty, which
    // leaves the plain error without detail.
    return code == E::kDataOutOfRange ? "dwell below one command's time on the line, or above 3600 s" : "";
}
// The members are minimum, maximum and default. A sweep needs two points at least, one for each
// end.
constexpr TScpiLimits kPointLimits{2, TScpiGenerator::kMaxPoints, 101, TScpiParameter::EUnit::None};
// A span of 0 is allowed and makes start and stop equal. The maximum is the full width of the
// frequency range; Couple narrows it further for the centre in use.
constexpr TScpiLimits kSpanLimits{0, kMaxFrequency - kMinFrequency, 0, TScpiParameter::EUnit::Hertz};

// A number as an answer: whole numbers as integers, others with the digits
// they need.
std::string Number(double value) {
    // 1000.0 becomes `1000` and 0.01 becomes `0.01`. The 1e15 bound keeps the cast to long long
    // within range; larger values take the floating-point path below.
    if (value == std::floor(value) && std::abs(value) < 1e15) return std::to_string(static_cast<long long>(value));
    char text[32];
    std::snprintf(text, sizeof text, "%.9g", value);
    return text;
}

// One of the words `choices` (as SCPI writes them, "SWEep"); its index, or
// the error code.
int ResolveChoice(std::string_view text, std::initializer_list<std::string_view> choices, int& index) {
    // `index` is written only when a word matches. It is the position in `choices`, so callers
    // that compare it with a number depend on the order of their list.
    const TScpiParameter p = ParseScpiParameter(text);
    switch (p.Kind) {
    case TScpiParameter::EKind::Error: return p.ErrorCode;
    case TScpiParameter::EKind::Number: return E::kNumericDataNotAllowed;
    case TScpiParameter::EKind::String: return E::kStringDataNotAllowed;
    case TScpiParameter::EKind::Word: break;
    }
    int k = 0;
    for (std::string_view c : choices) {
        if (IsKeyword(p.Word, c)) {
            index = k;
            return E::kNoError;
        }
        ++k;
    }
    // A well-formed word that is not among the choices is an illegal value, unlike a number or a
    // quoted string, which are refused above for being the wrong type.
    return E::kIllegalParameterValue;
}

// Anything but the word, including a parameter that does not parse, gives false and loses its own
// error code; ApplySquare then answers with its settings conflict.
bool IsDefault(std::string_view text) {
    const TScpiParameter p = ParseScpiParameter(text);
    return p.Kind == TScpiParameter::EKind::Word && IsKeyword(p.Word, "DEFault");
}

} // namespace

// Only a reference is kept, so the generator must outlive the instrument.
TScpiInstrument::TScpiInstrument(TScpiGenerator& generator) : fGenerator(generator) {}

// The pointer is stored and ownership is not taken, so the lock has to stay valid for as long as
// commands are executed with it.
void TScpiInstrument::SetLock(TScpiLock* lock) { fLock = lock; }

std::vector<TScpiInstrument::TCommandHelp> TScpiInstrument::Commands() {
    std::vector<TCommandHelp> out;
    for (const TRow& row : TScpiCommandTable::kRows) out.push_back({row.Pattern, row.Summary});
    return out;
}

void TScpiInstrument::ReportError(int code, std::string_view detail) {
    // The hundreds of the code choose the event status bit: -113 is a command error, -221 an
    // execution error, -310 a device error, -410 a query error. Codes outside these ranges are
    // queued without setting a bit. The bits accumulate until *ESR? or *CLS clears them.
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
    // Does the work of a step-wise driver in one blocking call: each Send step is written and
    // acknowledged before Run is asked for the next.
    Begin(line);
    // A Wait step (a sweep running on a sequencer) cannot be waited for
    // here: the line stops there, and only Send steps are sent.
    for (TStep step = Run(); step.Kind == TStep::EKind::Send; step = Run()) {
        try {
            // Without a sender nothing is written, but the step still counts as done and the
            // frequency is noted as sent.
            fGenerator.Sender() ? fGenerator.Sender()(step.Hertz) : void();
            SendDone({});
        } catch (const std::exception& e) {
            // An empty failure would read as a send that reached the line.
            SendDone(*e.what() ? e.what() : "the line failed");
        } catch (...) {
            SendDone("the line failed");
        }
    }
    // Answers gathered before a failure or a Wait step are still returned.
    return TakeAnswer();
}

void TScpiInstrument::Begin(std::string_view line) {
    // Resets what belongs to one line. Units left over from an earlier line are dropped, while the
    // error queue, the status registers and a pending *OPC carry over.
    fUnits.clear();
    fResponses.clear();
    fNextUnit = 0;
    fSending = false;
    fPath.clear(); // each line starts at the root
    if (!IsText(line)) {
        // The line is refused as a whole: no unit has been stored, so the next Run has nothing to
        // execute, not even the commands before the bad character.
        ReportError(E::kInvalidCharacter);
        return;
    }
    for (std::string_view unit : SplitOutsideQuotes(line, ';')) {
        unit = Trim(unit);
        if (!unit.empty()) fUnits.emplace_back(unit); // "FREQ 1;" and ";;" are let pass
    }
}

TScpiInstrument::TStep TScpiInstrument::Run() {
    // While a send is open the loop is not entered and the default step comes back, the same as at
    // the end of the line. A driver that forgets SendDone would therefore take the line as
    // finished.
    while (!fSending && fNextUnit < fUnits.size()) {
        // The index moves on before the unit runs, so a unit whose frequency is being sent is not
        // run a second time when Run resumes.
        const TOutcome outcome = ExecuteUnit(fUnits[fNextUnit++]);
        if (outcome.Send && fGenerator.Missing()) {
            // Nothing waits for a port that has gone: the client hears of it now.
            ReportError(E::kHardwareMissing, fGenerator.MissingWhy());
            continue;
        }
        if (outcome.Send) {
            // The frequency is kept so that SendDone can note exactly the value that was handed
            // out, without the driver passing it back.
            fSending = true;
            fSendingHertz = outcome.Hertz;
            return {TStep::EKind::Send, outcome.Hertz};
        }
        // Only *WAI and *OPC? ask for this. Both return before adding an answer, so running the
        // unit again later leaves no duplicate reply.
        if (outcome.Wait) {
            if (SequencerBusy()) {
                --fNextUnit; // asked again when Run is called again
                return {TStep::EKind::Wait};
            }
            continue;
        }
        if (outcome.Code == E::kNoError) continue;
        ReportError(outcome.Code, outcome.Detail);
        // After a command error the rest of the line is dropped by moving the index to the end.
        // After other errors, such as a value out of range, the next unit still runs.
        if (E::IsCommandError(outcome.Code)) fNextUnit = fUnits.size();
    }
    return {};
}

void TScpiInstrument::SendDone(std::string_view failure) {
    // A report that no Send step is waiting for is ignored, so a late or repeated call changes
    // nothing.
    if (!fSending) return;
    // Cleared on failure as well, otherwise Run would stay blocked and the rest of the line would
    // never execute.
    fSending = false;
    // Empty text is the sign of success, so a driver must supply some text for a failure. Only a
    // successful send is noted; a failed one leaves the generator's recorded frequency alone.
    if (failure.empty()) {
        fGenerator.NoteSent(fSendingHertz);
    } else {
        // The line failed (the port vanished, a write timed out): the client
        // reads why in its queue; serving goes on.
        ReportError(fGenerator.LineFailureError(), failure);
    }
}

std::string TScpiInstrument::TakeAnswer() {
    // A line without answers gives an empty string and not a lone newline, so the caller can tell
    // that there is nothing to send back.
    if (fResponses.empty()) return {};
    std::string out;
    // The answers of one line are joined into one message: at 1000 Hz, `FREQ?;*OPC?` gives
    // `1000;1` and a newline.
    for (const std::string& r : fResponses) {
        if (!out.empty()) out += ';';
        out += r;
    }
    // Besides preventing a repeat, this clears the message-available bit that StatusByte derives
    // from the stored answers.
    fResponses.clear();
    return out + '\n';
}

TScpiInstrument::TOutcome TScpiInstrument::ExecuteUnit(std::string_view unit) {
    // A header that cannot be read ends the unit here, before the path or any handler is touched.
    const TScpiHeader header = ReadScpiHeader(unit);
    if (header.ErrorCode != E::kNoError) return {header.ErrorCode};
    std::vector<std::string_view> params;
    // Splitting empty text would give one empty parameter. Testing first leaves the list empty, so
    // that `FREQ` alone is reported as a missing parameter.
    if (const std::string_view rest = Trim(header.Parameters); !rest.empty())
        for (std::string_view p : SplitOutsideQuotes(rest, ',')) params.push_back(Trim(p));
    return Dispatch(header, params);
}

// Finds the row for a header and calls its handler. Each candidate path is tried against the whole
// table before the next one, so a match below the current node wins over one from the root.
TScpiInstrument::TOutcome TScpiInstrument::Dispatch(const TScpiHeader& header,
                                                    std::span<const std::string_view> params) {
    // Below the previous command's node first, then from the root.
    std::vector<std::vector<TScpiMnemonic>> candidates;
    // After `FREQ:STAR 1000` the path is FREQ, so a following `STOP 2000` is tried as `FREQ:STOP`
    // first. Common and absolute headers skip this and are looked up as they stand.
    if (!header.Common && !header.Absolute && !fPath.empty()) {
        std::vector<TScpiMnemonic> relative = fPath;
        relative.insert(relative.end(), header.Mnemonics.begin(), header.Mnemonics.end());
        candidates.push_back(std::move(relative));
    }
    candidates.push_back(header.Mnemonics);
    for (const std::vector<TScpiMnemonic>& candidate : candidates) {
        for (const TCompiled& c : Compiled()) {
            // Keeps `FREQ` and `FREQ?` apart, as well as common and ordinary commands, before the
            // mnemonics are compared.
            if (c.Pattern.Common() != header.Common || c.Pattern.Query() != header.Query) continue;
            const TScpiPattern::EMatch match = c.Pattern.Match(candidate);
            if (match == TScpiPattern::EMatch::No) continue;
            // The search ends here: the header names a known command with a wrong number, so
            // neither later rows nor the root candidate are tried.
            if (match == TScpiPattern::EMatch::BadSuffix) return {E::kHeaderSuffixOutOfRange};
            // Everything but the last mnemonic becomes the path for the next unit. Common commands
            // leave it alone, so `FREQ:STAR 1000;*OPC;STOP 2000` still reaches `FREQ:STOP`. It is
            // set before the lock check and the handler, so a command that is refused moves the
            // path too.
            if (!header.Common) fPath.assign(candidate.begin(), candidate.end() - 1);
            // Another client's lock holds off whatever would change the
            // generator, before any of it runs.
            if (c.Row->Reach == TScpiCommandTable::kSets) {
                // Asked for each command and not once per line, so a lock that another client
                // takes between two units holds off the later one.
                const TScpiLock::THolder holder = Lock().Holder();
                if (holder.Held && !holder.Mine)
                    return {E::kCommandProtected, "locked by " + std::string(ScpiWayIn::Phrase(holder.Way))};
            }
            // Binds the row's member pointer to this instrument. It is null for rows without a
            // register, so handlers that use call.Register may be listed only in rows that name
            // one.
            TScpiStatusRegister* const reg = c.Row->Register ? &(this->*c.Row->Register) : nullptr;
            return (this->*c.Row->Handler)(TCall{header.Query, params, reg});
        }
    }
    // Neither the relative nor the root form matched a row.
    return {E::kUndefinedHeader};
}

TScpiInstrument::TOutcome TScpiInstrument::WaitForSweep() {
    // Only marks the outcome; nothing blocks here. Run decides whether to hand a Wait step to the
    // driver.
    TOutcome outcome;
    outcome.Wait = true;
    return outcome;
}

TScpiInstrument::TOutcome TScpiInstrument::SendFrequency(std::int32_t hertz) {
    // Only asks for the send. The write happens after the handler has returned, so a handler must
    // finish its other changes before returning this, and it does not learn whether the write
    // succeeded.
    TOutcome outcome;
    outcome.Send = true;
    outcome.Hertz = hertz;
    return outcome;
}

TScpiInstrument::TOutcome TScpiInstrument::Answer(std::string text) {
    // Returns success so that a query handler can end with `return Answer(...)`. The text is held
    // until TakeAnswer.
    fResponses.push_back(std::move(text));
    return {};
}

bool TScpiInstrument::SequencerBusy() const {
    const TScpiSequencer* seq = fGenerator.Sequencer();
    // Without a sequencer nothing can be running, so *OPC? and *WAI finish at once.
    return seq && seq->Busy();
}

void TScpiInstrument::UpdateStatus() {
    // The status is pulled from the sequencer when somebody looks, not pushed by it. Whatever
    // reads the operation events, the event status or the status byte must therefore call this
    // first.
    if (const TScpiSequencer* seq = fGenerator.Sequencer()) {
        // Each run begun since the last look is an event, however briefly it
        // ran and whether or not a run was already under way.
        if (seq->Starts() != fSeenSweepStarts) fOperation.Latch(kSweepingBit);
        // Several starts between two looks give one event: with 3 seen and 5 counted, the bit is
        // latched once and 5 is remembered.
        fSeenSweepStarts = seq->Starts();
    }
    // A *OPC given during a sweep is settled here, at the first look after the sweep has ended.
    // Clearing the flag makes one *OPC set the bit once.
    if (fOpcPending && !SequencerBusy()) {
        fOpcPending = false;
        fEventStatus |= kOperationComplete;
    }
}

void TScpiInstrument::UpdateConditions() {
    const TScpiSequencer* seq = fGenerator.Sequencer();
    // Written afresh from the sequencer's present state, so the bit goes away by itself when the
    // sweep ends, unlike a latched event.
    fOperation.SetCondition(seq && seq->Sweeping() ? kSweepingBit : 0);
    // Nothing of the generator's output is ever in doubt: it is not measured,
    // so the questionable condition stays clear.
}

int TScpiInstrument::SerialPoll(bool messageAvailable) {
    // The service request bit is taken out and worked out again because the caller may add a
    // message-available bit that StatusByte could not see, such as an answer already taken from
    // here. With *SRE 16 and only a message waiting, 0 becomes 16, and the match with the enable
    // mask makes it 80.
    int stb = StatusByte() & ~kServiceRequestBit;
    if (messageAvailable) stb |= kMessageAvailableBit;
    if (stb & fServiceEnable) stb |= kServiceRequestBit;
    return stb;
}

int TScpiInstrument::StatusByte() {
    // Has to come first: the event status and operation summaries below depend on it. Reading the
    // status byte clears none of the sources it is built from.
    UpdateStatus();
    int stb = 0;
    if (fErrors.Size() > 0) stb |= kErrorQueueBit;
    if (fQuestionable.Summary()) stb |= kQuestionableBit;
    // Sees only answers not yet collected with TakeAnswer; SerialPoll covers those that have been.
    if (!fResponses.empty()) stb |= kMessageAvailableBit;
    if (fEventStatus & fEventEnable) stb |= kEventStatusBit;
    if (fOperation.Summary()) stb |= kOperationBit;
    // Worked out last, from the bits gathered above. The service request bit is masked out so that
    // it cannot be a reason for itself.
    if (stb & fServiceEnable & ~kServiceRequestBit) stb |= kServiceRequestBit;
    return stb;
}

// ---- The handlers ----------------------------------------------------------

#define NO_PARAMS(call)                                                                                     \
    if (!(call).Params.empty()) return {E::kParameterNotAllowed}
// Like NO_PARAMS, this contains `return` and expands to more than one statement, so it belongs at
// the top level of a handler and not under an unbraced `if`. After it, Params[0] exists.
#define ONE_PARAM(call)                                                                                     \
    if ((call).Params.empty()) return {E::kMissingParameter};                                               \
    if ((call).Params.size() > 1) return {E::kParameterNotAllowed}

TScpiInstrument::TOutcome TScpiInstrument::SetFrequency(const TCall& call) {
    ONE_PARAM(call);
    std::int32_t hertz = 0;
    // The handlers use this form throughout: the resolver's code is tested as a condition, so
    // kNoError must stay 0, and the value is used only past this line.
    if (const int code = ResolveInteger(call.Params[0], kFrequencyLimits, hertz)) return {code};
    return SendFrequency(hertz);
}

TScpiInstrument::TOutcome TScpiInstrument::QueryFrequency(const TCall& call) {
    if (call.Params.size() > 1) return {E::kParameterNotAllowed};
    // Starts with the current frequency, which stands if there is no parameter. A limit word
    // replaces it: `FREQ? MAX` answers 8000000 without changing anything.
    std::int32_t hertz = fGenerator.Frequency();
    if (!call.Params.empty())
        if (const int code = ResolveLimitWord(call.Params[0], kFrequencyLimits, hertz)) return {code};
    return Answer(std::to_string(hertz));
}

TScpiInstrument::TOutcome TScpiInstrument::SetFunction(const TCall& call) {
    ONE_PARAM(call);
    // The kinds are told apart so that a number or a quoted string gets its own data type error,
    // and only an unsuitable word is called a settings conflict.
    const TScpiParameter p = ParseScpiParameter(call.Params[0]);
    switch (p.Kind) {
    case TScpiParameter::EKind::Error: return {p.ErrorCode};
    case TScpiParameter::EKind::Number: return {E::kNumericDataNotAllowed};
    case TScpiParameter::EKind::String: return {E::kStringDataNotAllowed};
    case TScpiParameter::EKind::Word: break;
    }
    // A square wave is all this generator makes.
    if (IsKeyword(p.Word, "SQUare")) return {};
    return {E::kSettingsConflict, "the generator makes square waves only"};
}

TScpiInstrument::TOutcome TScpiInstrument::QueryFunction(const TCall& call) {
    NO_PARAMS(call);
    return Answer("SQU");
}

TScpiInstrument::TOutcome TScpiInstrument::SetOutput(const TCall& call) {
    ONE_PARAM(call);
    bool on = false;
    if (const int code = ResolveBoolean(call.Params[0], on)) return {code};
    // ON needs no action because the output is on anyway; OFF is refused so that the client does
    // not believe the signal has stopped.
    if (!on) return {E::kSettingsConflict, "the output cannot be switched off"};
    return {};
}

TScpiInstrument::TOutcome TScpiInstrument::QueryOutput(const TCall& call) {
    NO_PARAMS(call);
    return Answer("1");
}

TScpiInstrument::TOutcome TScpiInstrument::ApplySquare(const TCall& call) {
    // Frequency, amplitude and offset make three at most. The last two are checked before the
    // frequency is read, so a bad amplitude is reported even when the frequency is wrong as well,
    // and nothing is sent.
    if (call.Params.size() > 3) return {E::kParameterNotAllowed};
    // Amplitude and offset are the generator's own: only DEFault is true.
    for (std::size_t k = 1; k < call.Params.size(); ++k)
        if (!IsDefault(call.Params[k]))
            return {E::kSettingsConflict, "amplitude and offset are fixed; give DEF"};
    if (call.Params.empty()) return {}; // the frequency stays
    std::int32_t hertz = 0;
    if (const int code = ResolveInteger(call.Params[0], kFrequencyLimits, hertz)) return {code};
    return SendFrequency(hertz);
}

// Refused whatever the parameters are; they are not looked at. Listing the other shapes in the
// table gives the client this explanation instead of an undefined header.
TScpiInstrument::TOutcome TScpiInstrument::ApplyOtherShape(const TCall&) {
    return {E::kSettingsConflict, "the generator makes square waves only"};
}

TScpiInstrument::TOutcome TScpiInstrument::QueryApply(const TCall& call) {
    NO_PARAMS(call);
    // The quotes are part of the answer, which is a single string: `"SQU 1000"`.
    return Answer("\"SQU " + std::to_string(fGenerator.Frequency()) + "\"");
}

TScpiInstrument::TOutcome TScpiInstrument::QueryError(const TCall& call) {
    NO_PARAMS(call);
    return Answer(fErrors.Pop());
}

TScpiInstrument::TOutcome TScpiInstrument::QueryVersion(const TCall& call) {
    NO_PARAMS(call);
    return Answer(kScpiVersion);
}

TScpiInstrument::TOutcome TScpiInstrument::RequestLock(const TCall& call) {
    NO_PARAMS(call);
    std::string why;
    const bool granted = Lock().Request(why);
    // The answer is given even when the lock is refused, so a client waiting for a reply gets one.
    // The reason, if there is one, goes to the error queue as well.
    Answer(granted ? "1" : "0");
    if (!why.empty()) return {E::kCommandProtected, why};
    return {};
}

TScpiInstrument::TOutcome TScpiInstrument::ReleaseLock(const TCall& call) {
    NO_PARAMS(call);
    Lock().Release();
    return {};
}

TScpiInstrument::TOutcome TScpiInstrument::QueryLockOwner(const TCall& call) {
    NO_PARAMS(call);
    const TScpiLock::THolder holder = Lock().Holder();
    // The way in is quoted and the flag is not: a client that holds the lock through a socket
    // reads `"SOCKET",1`.
    return Answer("\"" + (holder.Held ? holder.Way : std::string("NONE")) + "\"," + (holder.Mine ? "1" : "0"));
}

// Serves both the operation and the questionable rows; the row decides which register arrives in
// call.Register.
TScpiInstrument::TOutcome TScpiInstrument::QueryStatusEvent(const TCall& call) {
    NO_PARAMS(call);
    // The operation register's events come from the sequencer: fetch them
    // first. The questionable register has none to fetch.
    if (call.Register == &fOperation) UpdateStatus();
    return Answer(std::to_string(call.Register->TakeEvent()));
}

TScpiInstrument::TOutcome TScpiInstrument::QueryStatusCondition(const TCall& call) {
    NO_PARAMS(call);
    // Conditions are not kept up to date in between, so they must be refreshed right before the
    // read.
    UpdateConditions();
    return Answer(std::to_string(call.Register->Condition()));
}

TScpiInstrument::TOutcome TScpiInstrument::SetStatusEnable(const TCall& call) {
    ONE_PARAM(call);
    std::int32_t value = 0;
    if (const int code = ResolveInteger(call.Params[0], kStatusLimits, value)) return {code};
    call.Register->SetEnable(value);
    return {};
}

TScpiInstrument::TOutcome TScpiInstrument::QueryStatusEnable(const TCall& call) {
    NO_PARAMS(call);
    return Answer(std::to_string(call.Register->Enable()));
}

TScpiInstrument::TOutcome TScpiInstrument::PresetStatus(const TCall& call) {
    NO_PARAMS(call);
    // Touches the two enable registers only; latched events, the error queue and the *ESE and *SRE
    // masks stay.
    fOperation.SetEnable(0);
    fQuestionable.SetEnable(0);
    return {};
}

TScpiInstrument::TOutcome TScpiInstrument::ClearStatus(const TCall& call) {
    NO_PARAMS(call);
    // Clears what has been recorded, not what has been chosen: the enable masks keep their values,
    // so a client need not set them up again.
    fErrors.Clear();
    fEventStatus = 0;
    fOperation.ClearEvent();
    fQuestionable.ClearEvent();
    return {};
}

TScpiInstrument::TOutcome TScpiInstrument::SetEventEnable(const TCall& call) {
    ONE_PARAM(call);
    std::int32_t value = 0;
    if (const int code = ResolveInteger(call.Params[0], kByteLimits, value)) return {code};
    fEventEnable = value;
    return {};
}

TScpiInstrument::TOutcome TScpiInstrument::QueryEventEnable(const TCall& call) {
    NO_PARAMS(call);
    return Answer(std::to_string(fEventEnable));
}

TScpiInstrument::TOutcome TScpiInstrument::QueryEventStatus(const TCall& call) {
    NO_PARAMS(call);
    // Without this, an operation complete bit that fell due since the last look would be missing
    // from the answer.
    UpdateStatus();
    // The value is put into the answer before the register is cleared; the other order would
    // answer 0 each time.
    fResponses.push_back(std::to_string(fEventStatus));
    fEventStatus = 0;
    return {};
}

TScpiInstrument::TOutcome TScpiInstrument::QueryIdentity(const TCall& call) {
    NO_PARAMS(call);
    return Answer("fgen-panel,fgen-scpi," + fGenerator.SerialNumber() + "," + fGenerator.Version());
}

TScpiInstrument::TOutcome TScpiInstrument::SetOperationComplete(const TCall& call) {
    NO_PARAMS(call);
    // What came before on this connection has finished (its sends are on
    // the line before the next command runs) unless a sweep is still busy:
    // then the bit is set when it has ended.
    fOpcPending = true;
    UpdateStatus();
    return {};
}

TScpiInstrument::TOutcome TScpiInstrument::QueryOperationComplete(const TCall& call) {
    NO_PARAMS(call);
    // Returns without an answer while busy. Run steps back to this unit, and the 1 is added when a
    // later pass finds the sequencer idle.
    if (SequencerBusy()) return WaitForSweep();
    return Answer("1");
}

TScpiInstrument::TOutcome TScpiInstrument::Reset(const TCall& call) {
    NO_PARAMS(call);
    // No sweep, the sweep and list settings as at start. The bridge's port
    // is open, so the reset frequency is put on the line too: afterwards the
    // generator runs at the frequency FREQ? reports.
    if (TScpiSequencer* seq = fGenerator.Sequencer()) seq->Abort();
    // Takes effect even if the send that follows fails or the port is missing, because Run deals
    // with the send only after this handler has returned. The settings are shared, so other
    // clients see the reset too.
    fGenerator.Sweep = TScpiSweepSettings{};
    return SendFrequency(TScpiGenerator::kResetFrequency);
}

TScpiInstrument::TOutcome TScpiInstrument::SetServiceEnable(const TCall& call) {
    ONE_PARAM(call);
    std::int32_t value = 0;
    if (const int code = ResolveInteger(call.Params[0], kByteLimits, value)) return {code};
    // *SRE 255 is stored as 191, and *SRE? reads back 191.
    fServiceEnable = value & ~kServiceRequestBit; // bit 6 cannot be enabled
    return {};
}

TScpiInstrument::TOutcome TScpiInstrument::QueryServiceEnable(const TCall& call) {
    NO_PARAMS(call);
    return Answer(std::to_string(fServiceEnable));
}

TScpiInstrument::TOutcome TScpiInstrument::QueryStatusByte(const TCall& call) {
    NO_PARAMS(call);
    // Worked out before Answer adds its own text, so this reply does not count itself as a waiting
    // message. An earlier answer on the same line, as in `FREQ?;*STB?`, does.
    const int stb = StatusByte();
    return Answer(std::to_string(stb));
}

TScpiInstrument::TOutcome TScpiInstrument::SelfTest(const TCall& call) {
    NO_PARAMS(call);
    return Answer("0");
}

TScpiInstrument::TOutcome TScpiInstrument::Wait(const TCall& call) {
    NO_PARAMS(call);
    if (SequencerBusy()) return WaitForSweep();
    return {};
}

// ---- Sweeps and lists ------------------------------------------------------

TScpiInstrument::TOutcome TScpiInstrument::SetFrequencyMode(const TCall& call) {
    ONE_PARAM(call);
    int k = 0;
    if (const int code = ResolveChoice(call.Params[0], {"CW", "FIXed", "SWEep", "LIST"}, k)) return {code};
    using M = TScpiSweepSettings::EMode;
    // CW and FIXed are positions 0 and 1 and mean the same mode, so after FIXed the query answers
    // CW. Only the setting changes; nothing is started or stopped here.
    fGenerator.Sweep.Mode = k < 2 ? M::Fixed : k == 2 ? M::Sweep : M::List;
    return {};
}

TScpiInstrument::TOutcome TScpiInstrument::QueryFrequencyMode(const TCall& call) {
    NO_PARAMS(call);
    using M = TScpiSweepSettings::EMode;
    const M mode = fGenerator.Sweep.Mode;
    return Answer(mode == M::Fixed ? "CW" : mode == M::Sweep ? "SWE" : "LIST");
}

TScpiInstrument::TOutcome TScpiInstrument::SetStart(const TCall& call) {
    ONE_PARAM(call);
    std::int32_t hertz = 0;
    if (const int code = ResolveInteger(call.Params[0], kFrequencyLimits, hertz)) return {code};
    // Not compared with Stop: a start above the stop is a downward sweep. Points are planned in
    // StartSweep, so a change made here counts from the next start.
    fGenerator.Sweep.Start = hertz;
    return {};
}

TScpiInstrument::TOutcome TScpiInstrument::QueryStart(const TCall& call) {
    NO_PARAMS(call);
    return Answer(Number(fGenerator.Sweep.Start));
}

TScpiInstrument::TOutcome TScpiInstrument::SetStop(const TCall& call) {
    ONE_PARAM(call);
    std::int32_t hertz = 0;
    if (const int code = ResolveInteger(call.Params[0], kFrequencyLimits, hertz)) return {code};
    fGenerator.Sweep.Stop = hertz;
    return {};
}

TScpiInstrument::TOutcome TScpiInstrument::QueryStop(const TCall& call) {
    NO_PARAMS(call);
    return Answer(Number(fGenerator.Sweep.Stop));
}

namespace {
// Start and stop from a centre and a span; the span shrinks where it would
// reach beyond the generator's range, as SCPI couples them.
void Couple(TScpiSweepSettings& s, double center, double span) {
    // The widest span that fits around the centre. For a centre of 1000 Hz the lower edge at 1 Hz
    // is nearer, so the room is 2 x 999 = 1998; a wanted span of 5000 shrinks to that and gives 1
    // to 1999 Hz.
    const double room = 2 * std::min(center - kMinFrequency, kMaxFrequency - center);
    // The sign is dropped because SetCenter passes stop minus start, which is negative for a
    // downward sweep. The direction is taken from the settings instead.
    span = std::min(std::abs(span), room);
    // Must be read before Start is overwritten, or the comparison would mix old and new values.
    // Equal ends count as upward.
    const bool down = s.Stop < s.Start; // a downward sweep stays downward
    s.Start = down ? center + span / 2 : center - span / 2;
    s.Stop = down ? center - span / 2 : center + span / 2;
}
} // namespace

TScpiInstrument::TOutcome TScpiInstrument::SetCenter(const TCall& call) {
    ONE_PARAM(call);
    std::int32_t hertz = 0;
    if (const int code = ResolveInteger(call.Params[0], kFrequencyLimits, hertz)) return {code};
    // A span cut down by the range is not remembered: a centre at the very edge leaves start and
    // stop equal, and moving the centre back does not widen the sweep again.
    Couple(fGenerator.Sweep, hertz, fGenerator.Sweep.Stop - fGenerator.Sweep.Start);
    return {};
}

TScpiInstrument::TOutcome TScpiInstrument::QueryCenter(const TCall& call) {
    NO_PARAMS(call);
    return Answer(Number((fGenerator.Sweep.Start + fGenerator.Sweep.Stop) / 2));
}

TScpiInstrument::TOutcome TScpiInstrument::SetSpan(const TCall& call) {
    ONE_PARAM(call);
    std::int32_t hertz = 0;
    if (const int code = ResolveInteger(call.Params[0], kSpanLimits, hertz)) return {code};
    // The centre is worked out from the old ends. With 1000 to 3000 Hz, a span of 1000 keeps the
    // centre at 2000 and gives 1500 to 2500.
    Couple(fGenerator.Sweep, (fGenerator.Sweep.Start + fGenerator.Sweep.Stop) / 2, hertz);
    return {};
}

TScpiInstrument::TOutcome TScpiInstrument::QuerySpan(const TCall& call) {
    NO_PARAMS(call);
    // Positive for downward sweeps as well; the direction shows only in start and stop.
    return Answer(Number(std::abs(fGenerator.Sweep.Stop - fGenerator.Sweep.Start)));
}

TScpiInstrument::TOutcome TScpiInstrument::SetPoints(const TCall& call) {
    ONE_PARAM(call);
    std::int32_t points = 0;
    if (const int code = ResolveInteger(call.Params[0], kPointLimits, points)) return {code};
    fGenerator.Sweep.Points = points; // the dwell stays; the sweep time follows
    return {};
}

TScpiInstrument::TOutcome TScpiInstrument::QueryPoints(const TCall& call) {
    NO_PARAMS(call);
    return Answer(std::to_string(fGenerator.Sweep.Points));
}

TScpiInstrument::TOutcome TScpiInstrument::SetDwell(const TCall& call) {
    ONE_PARAM(call);
    double seconds = 0;
    if (const int code = ResolveReal(call.Params[0], kDwellLimits, seconds)) return {code, DwellDetail(code)};
    fGenerator.Sweep.Dwell = seconds;
    return {};
}

TScpiInstrument::TOutcome TScpiInstrument::QueryDwell(const TCall& call) {
    NO_PARAMS(call);
    return Answer(Number(fGenerator.Sweep.Dwell));
}

TScpiInstrument::TOutcome TScpiInstrument::SetSpacing(const TCall& call) {
    ONE_PARAM(call);
    int k = 0;
    if (const int code = ResolveChoice(call.Params[0], {"LINear", "LOGarithmic"}, k)) return {code};
    // Position 1 in the list above is LOGarithmic, so reordering the words would swap the meaning.
    fGenerator.Sweep.Logarithmic = k == 1;
    return {};
}

TScpiInstrument::TOutcome TScpiInstrument::QuerySpacing(const TCall& call) {
    NO_PARAMS(call);
    return Answer(fGenerator.Sweep.Logarithmic ? "LOG" : "LIN");
}

TScpiInstrument::TOutcome TScpiInstrument::SetSweepTime(const TCall& call) {
    ONE_PARAM(call);
    const double points = fGenerator.Sweep.Points;
    // The dwell limits scaled by the number of points, so that the division below gives a dwell
    // within its own range. With 100 points the default is 1 s, since 0.01 s is the default dwell.
    const TScpiRealLimits limits{TScpiGenerator::kMinDwell * points, TScpiGenerator::kMaxDwell * points,
                                 kDwellLimits.Default * points, TScpiParameter::EUnit::Second};
    double seconds = 0;
    if (const int code = ResolveReal(call.Params[0], limits, seconds)) return {code, DwellDetail(code)};
    // 2 s over 100 points gives a dwell of 0.02 s. Only the dwell is stored, so changing the
    // points later changes the sweep time.
    fGenerator.Sweep.Dwell = seconds / points; // sweep time is points x dwell
    return {};
}

TScpiInstrument::TOutcome TScpiInstrument::QuerySweepTime(const TCall& call) {
    NO_PARAMS(call);
    return Answer(Number(fGenerator.Sweep.Dwell * fGenerator.Sweep.Points));
}

TScpiInstrument::TOutcome TScpiInstrument::SetListFrequencies(const TCall& call) {
    if (call.Params.empty()) return {E::kMissingParameter};
    if (call.Params.size() > static_cast<std::size_t>(TScpiGenerator::kMaxPoints)) return {E::kParameterNotAllowed};
    std::vector<std::int32_t> list;
    for (std::string_view p : call.Params) {
        std::int32_t hertz = 0;
        if (const int code = ResolveInteger(p, kFrequencyLimits, hertz)) return {code}; // the list stays as it was
        list.push_back(hertz);
    }
    // Replaces the list in one go after every entry has been accepted. The dwell list is left
    // alone and the two lengths are not compared here.
    fGenerator.Sweep.ListFrequencies = std::move(list);
    return {};
}

TScpiInstrument::TOutcome TScpiInstrument::QueryListFrequencies(const TCall& call) {
    NO_PARAMS(call);
    std::string out;
    for (std::int32_t f : fGenerator.Sweep.ListFrequencies) out += (out.empty() ? "" : ",") + std::to_string(f);
    // An empty list answers 0, so the reply is never blank. It cannot be taken for an entry, since
    // frequencies start at 1 Hz.
    return Answer(out.empty() ? "0" : out);
}

TScpiInstrument::TOutcome TScpiInstrument::QueryListPoints(const TCall& call) {
    NO_PARAMS(call);
    return Answer(std::to_string(fGenerator.Sweep.ListFrequencies.size()));
}

TScpiInstrument::TOutcome TScpiInstrument::SetListDwells(const TCall& call) {
    if (call.Params.empty()) return {E::kMissingParameter};
    if (call.Params.size() > static_cast<std::size_t>(TScpiGenerator::kMaxPoints)) return {E::kParameterNotAllowed};
    std::vector<double> list;
    for (std::string_view p : call.Params) {
        double seconds = 0;
        // Returning from inside the loop drops the local list, so one bad dwell leaves the stored
        // ones unchanged.
        if (const int code = ResolveReal(p, kDwellLimits, seconds)) return {code, DwellDetail(code)};
        list.push_back(seconds);
    }
    fGenerator.Sweep.ListDwells = std::move(list);
    return {};
}

TScpiInstrument::TOutcome TScpiInstrument::QueryListDwells(const TCall& call) {
    NO_PARAMS(call);
    std::string out;
    for (double d : fGenerator.Sweep.ListDwells) out += (out.empty() ? "" : ",") + Number(d);
    return Answer(out.empty() ? "0" : out);
}

TScpiInstrument::TOutcome TScpiInstrument::QueryListDwellPoints(const TCall& call) {
    NO_PARAMS(call);
    return Answer(std::to_string(fGenerator.Sweep.ListDwells.size()));
}

TScpiInstrument::TOutcome TScpiInstrument::StartSweep() {
    // Shared by INITiate and by switching continuous running on. The checks go from the general to
    // the particular, and nothing has been started when one of them fails.
    TScpiSequencer* seq = fGenerator.Sequencer();
    if (!seq) return {E::kSettingsConflict, "no sweeps without the bridge"};
    // A run in progress is left undisturbed, including one begun by another client, since the
    // sequencer is shared.
    if (seq->Busy()) return {E::kInitIgnored};
    if (fGenerator.Missing()) return {E::kHardwareMissing, fGenerator.MissingWhy()};
    int error = 0;
    std::vector<TScpiPoint> points = fGenerator.Plan(error);
    if (error) return {error};
    // Counts as success, so INITiate in CW mode is accepted without an error and without a run.
    if (points.empty()) return {}; // fixed frequency: nothing to run
    // A step the line refuses is reported to this client, while it is here.
    std::weak_ptr<int> alive = fAlive;
    // Continuous and BusTrigger are handed over as they are now. A later change of the trigger
    // source waits for the next start, whereas SetContinuous tells the sequencer itself.
    seq->Start(std::move(points), fGenerator.Sweep.Continuous, fGenerator.Sweep.BusTrigger,
               [this, alive](const std::string& failure) {
                   if (alive.lock()) ReportError(fGenerator.LineFailureError(), failure);
               });
    return {};
}

TScpiInstrument::TOutcome TScpiInstrument::Initiate(const TCall& call) {
    NO_PARAMS(call);
    return StartSweep();
}

TScpiInstrument::TOutcome TScpiInstrument::SetContinuous(const TCall& call) {
    ONE_PARAM(call);
    bool on = false;
    if (const int code = ResolveBoolean(call.Params[0], on)) return {code};
    // Stored before StartSweep is called, because that reads the setting from here. It stays on
    // even if the start then fails.
    fGenerator.Sweep.Continuous = on;
    TScpiSequencer* seq = fGenerator.Sequencer();
    if (seq) seq->SetContinuous(on);
    // Switching it on initiates, as SCPI's trigger model does.
    if (on && seq && !seq->Busy()) return StartSweep();
    return {};
}

TScpiInstrument::TOutcome TScpiInstrument::QueryContinuous(const TCall& call) {
    NO_PARAMS(call);
    return Answer(fGenerator.Sweep.Continuous ? "1" : "0");
}

TScpiInstrument::TOutcome TScpiInstrument::Abort(const TCall& call) {
    NO_PARAMS(call);
    // With no sequencer, or with nothing to stop, this is still a success. The sweep settings,
    // continuous running included, are not changed here.
    if (TScpiSequencer* seq = fGenerator.Sequencer()) seq->Abort();
    return {};
}

TScpiInstrument::TOutcome TScpiInstrument::SetTriggerSource(const TCall& call) {
    ONE_PARAM(call);
    int k = 0;
    if (const int code = ResolveChoice(call.Params[0], {"IMMediate", "BUS"}, k)) return {code};
    // Position 1 is BUS. A run started with it is released by Trigger, through either TRIGger or
    // *TRG.
    fGenerator.Sweep.BusTrigger = k == 1;
    return {};
}

TScpiInstrument::TOutcome TScpiInstrument::QueryTriggerSource(const TCall& call) {
    NO_PARAMS(call);
    return Answer(fGenerator.Sweep.BusTrigger ? "BUS" : "IMM");
}

TScpiInstrument::TOutcome TScpiInstrument::Trigger(const TCall& call) {
    NO_PARAMS(call);
    TScpiSequencer* seq = fGenerator.Sequencer();
    // A trigger that the sequencer does not accept, or that comes when there is no sequencer, is
    // reported as ignored, so the client learns that it started nothing.
    if (!seq || !seq->Trigger()) return {E::kTriggerIgnored};
    return {};
}
