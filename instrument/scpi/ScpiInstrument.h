// TScpiInstrument: the generator as one SCPI client sees it.
//
// Design: the command language is one table (ScpiInstrument.cpp) of header
// patterns as SCPI manuals write them ("[SOURce[1]:]FREQuency[:CW|:FIXed]",
// "SYSTem:ERRor[:NEXT]?") with the method that runs each (a STATus row also
// names the register it addresses); the parser, the help text and the manual
// page's check all read that table. A line is split
// into its commands and run one command at a time, so that a command that
// needs the line can stop the run: the caller sends the frequency wherever it
// likes (the bridge does it off its event loop), reports how the send ended,
// and runs on. Execute() does all of that at once for a caller that may
// block.
//
// Several commands may share a line, separated by ";". Each command's header
// is read on its own (ScpiHeader.h); one without a leading colon is looked
// up below the previous command's node first, as SCPI prescribes, and from
// the root when it is not found there.
//
// Each client has its own instrument, so its own error queue and status
// registers (the standard event register, OPERation and QUEStionable); the
// generator (the frequency last sent) is shared by all.
#pragma once

#include "instrument/scpi/ScpiErrorQueue.h"
#include "instrument/scpi/ScpiGenerator.h"
#include "instrument/scpi/ScpiHeader.h"
#include "instrument/scpi/ScpiLock.h"
#include "instrument/scpi/ScpiPattern.h"
#include "instrument/scpi/ScpiStatusRegister.h"

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

class TScpiInstrument {
public:
    explicit TScpiInstrument(TScpiGenerator& generator);

    // Runs every command of `line` (without its terminator) in order and
    // returns the responses of its queries, joined by ";" and ended by "\n"
    // (nothing when the line holds no query). Sends go through the
    // generator's own send. A command error (-1xx) ends the line: what
    // follows it is not run. A line holding bytes that are not text (control
    // characters, bytes of 0x80 and above outside a quoted string) is
    // refused whole with -101 before anything of it runs. *OPC? or *WAI
    // while a sweep runs stops the line there (Run goes on with it once the
    // sweep has ended): a caller that blocks cannot wait for the bridge's
    // sweep.
    std::string Execute(std::string_view line);

    // The same, one step at a time. Begin takes a line; Run runs its
    // commands until the line is done, a command needs the line (Send), or
    // *OPC? or *WAI wait for a sweep to end (Wait: call Run again once the
    // generator's sequencer is no longer busy).
    struct TStep {
        enum class EKind { Done, Send, Wait };
        EKind Kind = EKind::Done;
        std::int32_t Hertz = 0; // Send: the frequency to put on the line
    };
    void Begin(std::string_view line);
    TStep Run();
    // After a Send step: how it ended (an empty `failure` when it reached
    // the line). Run goes on afterwards.
    void SendDone(std::string_view failure);
    // After a Done step: the line's answer, as Execute returns it.
    std::string TakeAnswer();

    // Puts an error into the queue, with the event status bit of its class;
    // for failures found outside a line's text (an over-long line).
    void ReportError(int code, std::string_view detail = {});

    const TScpiErrorQueue& Errors() const { return fErrors; }

    // The generator's lock as this client sees it (the session's view of
    // the bridge's lock); nullptr: a lock of this instrument's own. It must
    // outlive the instrument, or be set back first.
    void SetLock(TScpiLock* lock);

    // The status byte as a serial poll reads it between lines: MAV is the
    // caller's (`messageAvailable`: answers of this client wait to be
    // read), RQS is set when any bit enabled by *SRE is.
    int SerialPoll(bool messageAvailable);

    // Every command the instrument understands, as its pattern, with one
    // line saying what it does; in the order --help lists them.
    struct TCommandHelp {
        std::string_view Pattern;
        std::string_view Summary;
    };
    static std::vector<TCommandHelp> Commands();

    // The standard event status register's bits.
    static constexpr int kOperationComplete = 0x01;
    static constexpr int kQueryError = 0x04;
    static constexpr int kDeviceError = 0x08;
    static constexpr int kExecutionError = 0x10;
    static constexpr int kCommandError = 0x20;
    // The status byte's bits.
    static constexpr int kErrorQueueBit = 0x04;
    static constexpr int kQuestionableBit = 0x08;
    static constexpr int kMessageAvailableBit = 0x10;
    static constexpr int kEventStatusBit = 0x20;
    static constexpr int kServiceRequestBit = 0x40;
    static constexpr int kOperationBit = 0x80;
    // The operation status register's sweeping bit.
    static constexpr int kSweepingBit = 0x08;

private:
    // The command table names the handlers and the registers they address.
    friend struct TScpiCommandTable;

    struct TCall;
    struct TOutcome;
    using THandler = TOutcome (TScpiInstrument::*)(const TCall&);

    // The commands' handlers, in the table's order, run only through it.
    TOutcome SetFrequency(const TCall& call);
    TOutcome QueryFrequency(const TCall& call);
    TOutcome SetFunction(const TCall& call);
    TOutcome QueryFunction(const TCall& call);
    TOutcome SetOutput(const TCall& call);
    TOutcome QueryOutput(const TCall& call);
    TOutcome ApplySquare(const TCall& call);
    TOutcome ApplyOtherShape(const TCall& call);
    TOutcome QueryApply(const TCall& call);
    TOutcome QueryError(const TCall& call);
    TOutcome QueryVersion(const TCall& call);
    TOutcome RequestLock(const TCall& call);
    TOutcome ReleaseLock(const TCall& call);
    TOutcome QueryLockOwner(const TCall& call);
    // STATus:OPERation and STATus:QUEStionable: the row names the register.
    TOutcome QueryStatusEvent(const TCall& call);
    TOutcome QueryStatusCondition(const TCall& call);
    TOutcome SetStatusEnable(const TCall& call);
    TOutcome QueryStatusEnable(const TCall& call);
    TOutcome PresetStatus(const TCall& call);
    TOutcome ClearStatus(const TCall& call);
    TOutcome SetEventEnable(const TCall& call);
    TOutcome QueryEventEnable(const TCall& call);
    TOutcome QueryEventStatus(const TCall& call);
    TOutcome QueryIdentity(const TCall& call);
    TOutcome SetOperationComplete(const TCall& call);
    TOutcome QueryOperationComplete(const TCall& call);
    TOutcome Reset(const TCall& call);
    TOutcome SetServiceEnable(const TCall& call);
    TOutcome QueryServiceEnable(const TCall& call);
    TOutcome QueryStatusByte(const TCall& call);
    TOutcome SelfTest(const TCall& call);
    TOutcome Wait(const TCall& call);
    TOutcome SetFrequencyMode(const TCall& call);
    TOutcome QueryFrequencyMode(const TCall& call);
    TOutcome SetStart(const TCall& call);
    TOutcome QueryStart(const TCall& call);
    TOutcome SetStop(const TCall& call);
    TOutcome QueryStop(const TCall& call);
    TOutcome SetCenter(const TCall& call);
    TOutcome QueryCenter(const TCall& call);
    TOutcome SetSpan(const TCall& call);
    TOutcome QuerySpan(const TCall& call);
    TOutcome SetPoints(const TCall& call);
    TOutcome QueryPoints(const TCall& call);
    TOutcome SetDwell(const TCall& call);
    TOutcome QueryDwell(const TCall& call);
    TOutcome SetSpacing(const TCall& call);
    TOutcome QuerySpacing(const TCall& call);
    TOutcome SetSweepTime(const TCall& call);
    TOutcome QuerySweepTime(const TCall& call);
    TOutcome SetListFrequencies(const TCall& call);
    TOutcome QueryListFrequencies(const TCall& call);
    TOutcome QueryListPoints(const TCall& call);
    TOutcome SetListDwells(const TCall& call);
    TOutcome QueryListDwells(const TCall& call);
    TOutcome QueryListDwellPoints(const TCall& call);
    TOutcome Initiate(const TCall& call);
    TOutcome SetContinuous(const TCall& call);
    TOutcome QueryContinuous(const TCall& call);
    TOutcome Abort(const TCall& call);
    TOutcome SetTriggerSource(const TCall& call);
    TOutcome QueryTriggerSource(const TCall& call);
    TOutcome Trigger(const TCall& call);

    // One command of the line: its header read, its parameters split, and
    // then run.
    TOutcome ExecuteUnit(std::string_view unit);
    // Runs the command `header` names, as the header path leads to it.
    TOutcome Dispatch(const TScpiHeader& header, std::span<const std::string_view> params);
    // A query's answer, kept for the line's response.
    TOutcome Answer(std::string text);
    TOutcome SendFrequency(std::int32_t hertz);
    TOutcome WaitForSweep();
    int StatusByte();
    // Brings the operation event register and a pending *OPC up to date
    // with the sequencer.
    void UpdateStatus();
    // Brings the registers' conditions up to date.
    void UpdateConditions();
    bool SequencerBusy() const;
    TScpiLock& Lock() { return fLock ? *fLock : fOwnLock; }
    TOutcome StartSweep();

    TScpiGenerator& fGenerator;
    TScpiOwnLock fOwnLock;
    TScpiLock* fLock = nullptr; // the session's, else fOwnLock
    TScpiErrorQueue fErrors;
    // Status registers (IEEE 488.2 and SCPI's STATus subsystem).
    int fEventStatus = 0;
    int fEventEnable = 0;
    int fServiceEnable = 0;
    TScpiStatusRegister fOperation;
    TScpiStatusRegister fQuestionable;
    // The header path relative headers start from: what the previous
    // command of the line named, without its last mnemonic.
    std::vector<TScpiMnemonic> fPath;
    // The line being run.
    std::vector<std::string> fUnits;
    std::size_t fNextUnit = 0;
    std::vector<std::string> fResponses;
    bool fSending = false;
    std::int32_t fSendingHertz = 0;
    bool fOpcPending = false;          // *OPC given while a sweep was busy
    std::uint64_t fSeenSweepStarts = 0; // for the operation event register
    // Alive while this instrument is: a sweep's failure report checks it.
    std::shared_ptr<int> fAlive = std::make_shared<int>(0);
};
