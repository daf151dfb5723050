// TScpiInstrument: the generator as one SCPI client sees it. It is fed one
// line at a time (without its terminator) and answers with the responses of
// the line's queries, joined by ";" and ended by "\n" (nothing when the line
// holds no query).
//
// What it understands, keywords in any case, long or short form:
//   [SOURce[1]:]FREQuency[:CW|:FIXed] <number>[HZ|KHZ|MHZ] | MINimum | MAXimum | DEFault
//   [SOURce[1]:]FREQuency[:CW|:FIXed]? [MINimum|MAXimum|DEFault]
//   SYSTem:ERRor[:NEXT]?   SYSTem:VERSion?
//   *IDN?  *RST  *CLS  *OPC  *OPC?  *WAI  *ESR?
// Several commands may share a line, separated by ";". A header without a
// leading colon is looked up below the previous command's node first, as
// SCPI prescribes, and from the root when it is not found there.
//
// Each client has its own instrument, so its own error queue and event
// status; the generator (the frequency last sent) is shared by all.
#pragma once

#include "tools/fgen-scpi/ScpiErrorQueue.h"
#include "tools/fgen-scpi/ScpiGenerator.h"

#include <string>
#include <string_view>
#include <vector>

struct TScpiCommandNode; // a node of the command tree

class TScpiInstrument {
public:
    explicit TScpiInstrument(TScpiGenerator& generator);

    // Runs every command of `line` in order. A command error (-1xx) ends the
    // line: what follows it is not run. A line holding bytes that are not
    // text (control characters, bytes of 0x80 and above outside a quoted
    // string) is refused whole with -101 before anything of it runs.
    std::string Execute(std::string_view line);

    // Puts an error into the queue, with the event status bit of its class;
    // for failures found outside a line's text (an over-long line).
    void ReportError(int code, std::string_view detail = {});

    const TScpiErrorQueue& Errors() const { return fErrors; }

    // The standard event status register's bits.
    static constexpr int kOperationComplete = 0x01;
    static constexpr int kQueryError = 0x04;
    static constexpr int kDeviceError = 0x08;
    static constexpr int kExecutionError = 0x10;
    static constexpr int kCommandError = 0x20;

private:
    struct TOutcome;

    TOutcome ExecuteUnit(std::string_view unit, std::vector<std::string>& responses);
    TOutcome ExecuteCommon(std::string_view name, bool query, const std::vector<std::string_view>& params,
                           std::vector<std::string>& responses);
    TOutcome ExecuteNode(const TScpiCommandNode& node, bool query, const std::vector<std::string_view>& params,
                         std::vector<std::string>& responses);
    TOutcome SetFrequency(std::string_view param);
    TOutcome Send(std::int32_t hertz);

    TScpiGenerator& fGenerator;
    TScpiErrorQueue fErrors;
    int fEventStatus = 0;
    const TScpiCommandNode* fPath = nullptr; // the node relative headers start from
};
