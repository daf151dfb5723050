// fgen-scpi's command language on whatever a client may send: the bytes are
// cut into lines by the bridge's own line assembler, in pieces where the input
// says, and run by two clients' instruments over one generator, one step at a
// time as the bridge runs them (or all at once through Execute). The
// generator stand-in records what would go to the line and fails sends where
// the input says; its sequencer runs sweeps and lists in steps counted, not
// timed (a few after every line, as the input says; to their end when a
// client waits for them), so that a run depends on nothing but its input.
// After every step:
// - every answer is 7-bit ASCII and ends with its only line feed;
// - what would reach the generator, from a command or as a sweep's step, is
//   a well-formed command: 1 to 8000000, its decimal digits without a leading
//   zero, one carriage return; a step's dwell lies within the bounds;
// - the frequency read back is the one last sent successfully;
// - a client is told to wait only while a sweep is busy;
// - while one client holds the generator's lock (SYSTem:LOCK, shared by the
//   two as the bridge's is), nothing the other runs sends, starts, stops or
//   triggers a sweep;
// - no error queue holds more than its capacity;
// - nothing throws out of the instrument.
//
// Input: four bytes of choices, then the stream.
//   0: the pieces' lengths (0: the whole stream at once; n: 1..n, varied)
//   1: which client runs each line (bit k for line k, cyclic)
//   2: which sends fail, a sweep's steps included (bit k for send k, cyclic)
//   3: bits 0-1 the failure's text; bit 2: odd lines go through Execute;
//      bit 3: no sequencer (sweeps refused); bits 4-7: sweep steps per line
#include "ScpiChecks.h"
#include "instrument/scpi/ScpiInstrument.h"
#include "instrument/session/ScpiLineAssembler.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

const char* const kFuzzTarget = "scpi instrument";

namespace {

// What a failed send says; the bridge hands the text on as it came.
std::string FailureText(int choice) {
    switch (choice) {
    case 0: return "serial write failed: write time-out";
    case 1: return "\xD0\x9E\xD1\x88\xD0\xB8\xD0\xB1\xD0\xBA\xD0\xB0 \xD0\xB7\xD0\xB0\xD0\xBF\xD0\xB8\xD1\x81\xD0\xB8";
    case 2: {
        static const char kControls[] = "a \"quoted\"\r\n\x01\x7F\xFF\0;text";
        return std::string(kControls, sizeof kControls - 1);
    }
    default: return ""; // an exception that says nothing
    }
}

void CheckAnswer(const std::string& answer, std::string_view line) {
    if (answer.empty()) return;
    CheckAscii(answer);
    if (answer.back() != '\n' || answer.find('\n') != answer.size() - 1)
        Fail("an answer that does not end with its only line feed", answer + " <- " + std::string(line));
}

// The generator's lock, one for both clients, and each client's view of it.
struct SharedLock {
    const void* Owner = nullptr;
    std::string Way;
};

class ClientLock : public TScpiLock {
public:
    ClientLock(SharedLock& shared, std::string way) : fShared(shared), fWay(std::move(way)) {}
    THolder Holder() const override { return {fShared.Owner != nullptr, fShared.Owner == this, fShared.Way}; }
    bool Request(std::string&) override {
        if (fShared.Owner && fShared.Owner != this) return false;
        fShared.Owner = this;
        fShared.Way = fWay;
        return true;
    }
    void Release() override {
        if (fShared.Owner != this) return;
        fShared.Owner = nullptr;
        fShared.Way.clear();
    }
    // Another client holds the lock.
    bool HeldOff() const { return fShared.Owner != nullptr && fShared.Owner != this; }

private:
    SharedLock& fShared;
    std::string fWay;
};

// Runs sweeps in counted steps; each step goes to the line through `send`.
// `changed` hears of every command that starts, stops or triggers a sweep.
class Sequencer : public TScpiSequencer {
public:
    Sequencer(std::function<void(std::int32_t, const std::function<void(const std::string&)>&)> send,
              std::function<void()> changed)
        : fSend(std::move(send)), fChanged(std::move(changed)) {}

    void Start(std::vector<TScpiPoint> points, bool continuous, bool waitForTrigger,
               std::function<void(const std::string&)> onFailure) override {
        fChanged();
        if (points.empty() || points.size() > static_cast<std::size_t>(TScpiGenerator::kMaxPoints))
            Fail("a sweep of no or too many points", std::to_string(points.size()));
        for (const TScpiPoint& p : points) {
            CheckCommand(p.Hertz);
            if (!(p.Dwell >= TScpiGenerator::kMinDwell * (1 - 1e-9) && p.Dwell <= TScpiGenerator::kMaxDwell * (1 + 1e-9)))
                Fail("a sweep step's dwell out of bounds", std::to_string(p.Dwell));
        }
        fPoints = std::move(points);
        fContinuous = continuous;
        fOnFailure = std::move(onFailure);
        fNext = 0;
        fArmed = waitForTrigger;
        fRunning = !waitForTrigger;
        if (fRunning) ++fStarts;
    }
    void SetContinuous(bool continuous) override {
        fChanged();
        fContinuous = continuous;
    }
    void Abort() override {
        fChanged();
        fArmed = fRunning = false;
    }
    bool Trigger() override {
        fChanged();
        if (!fArmed) return false;
        fArmed = false;
        fRunning = true;
        fNext = 0;
        ++fStarts;
        return true;
    }
    bool Busy() const override { return fArmed || fRunning; }
    bool Sweeping() const override { return fRunning; }
    std::uint64_t Starts() const override { return fStarts; }

    // The next step, if a sweep is running.
    void Step() {
        if (!fRunning) return;
        fSend(fPoints[fNext].Hertz, fOnFailure);
        if (++fNext < fPoints.size()) return;
        fNext = 0;
        if (fContinuous) ++fStarts;
        else fRunning = false;
    }
    // Ends what is busy: the last steps, or (a continuous sweep, one waiting
    // for its trigger) an abort from elsewhere.
    void Finish() {
        for (std::size_t k = fPoints.size(); fRunning && k > 0 && !fContinuous; --k) Step();
        fArmed = fRunning = false;
    }

private:
    std::function<void(std::int32_t, const std::function<void(const std::string&)>&)> fSend;
    std::function<void()> fChanged;
    std::vector<TScpiPoint> fPoints;
    std::function<void(const std::string&)> fOnFailure;
    std::size_t fNext = 0;
    bool fContinuous = false;
    bool fArmed = false;
    bool fRunning = false;
    std::uint64_t fStarts = 0;
};

class Run {
public:
    Run(std::uint8_t failMask, std::uint8_t options)
        : fFailMask(failMask), fFailure(FailureText(options & 3)), fOptions(options) {
        if (!(options & 8)) fGenerator.SetSequencer(&fSequencer);
        for (int k = 0; k < 2; ++k) fClients[k].SetLock(&fLocks[k]);
    }

    // The sweep's steps due after a line.
    void Tick() {
        for (int k = 0; k < fOptions >> 4; ++k) fSequencer.Step();
        CheckQueues("(sweep steps)");
    }

    void Line(int client, std::size_t index, std::string_view line) {
        TScpiInstrument& instrument = fClients[client];
        // Nothing this client runs can take the other's lock from it.
        fHeldOff = fLocks[client].HeldOff();
        fLine = line;
        try {
            if ((fOptions & 4) && index % 2 == 1) {
                const std::int32_t before = fGenerator.Frequency();
                fExecuting = true;
                const std::string answer = instrument.Execute(line);
                fExecuting = false;
                CheckAnswer(answer, line);
                if (fGenerator.Frequency() != (fLastOk ? *fLastOk : before))
                    Fail("the frequency read back is not the one last sent", line);
                fLastOk.reset();
            } else {
                instrument.Begin(line);
                CheckQueues(line);
                for (TScpiInstrument::TStep step = instrument.Run(); step.Kind != TScpiInstrument::TStep::EKind::Done;
                     step = instrument.Run()) {
                    CheckQueues(line);
                    if (step.Kind == TScpiInstrument::TStep::EKind::Wait) {
                        if (!fSequencer.Busy() || fGenerator.Sequencer() == nullptr)
                            Fail("told to wait with no sweep busy", line);
                        fSequencer.Finish();
                        continue;
                    }
                    const std::int32_t before = fGenerator.Frequency();
                    CheckCommand(step.Hertz);
                    CheckNotHeldOff();
                    const bool fail = NextSendFails();
                    instrument.SendDone(fail ? (fFailure.empty() ? std::string("the line failed") : fFailure) : "");
                    if (!fail) fSent.push_back(step.Hertz);
                    if (fGenerator.Frequency() != (fail ? before : step.Hertz))
                        Fail("the frequency read back is not the one last sent", line);
                    CheckQueues(line);
                }
                CheckQueues(line);
                CheckAnswer(instrument.TakeAnswer(), line);
            }
        } catch (...) {
            Fail("an exception escaped the instrument", line);
        }
        CheckQueues(line);
        fHeldOff = false;
    }

    void Overrun(int client) {
        try {
            fClients[client].ReportError(ScpiErrors::kInputBufferOverrun);
        } catch (...) {
            Fail("an exception escaped ReportError", "");
        }
        CheckQueues("(overrun)");
    }

    // Reads every queue empty, so that every entry's text is checked.
    void DrainErrors() {
        for (TScpiInstrument& c : fClients) {
            for (std::size_t k = 0; k <= TScpiErrorQueue::kCapacity; ++k) {
                std::string answer;
                try {
                    answer = c.Execute("SYST:ERR?");
                } catch (...) {
                    Fail("an exception escaped the instrument", "SYST:ERR?");
                }
                CheckAnswer(answer, "SYST:ERR?");
                if (answer.rfind("0,", 0) == 0) break;
                if (k == TScpiErrorQueue::kCapacity) Fail("the error queue did not empty", answer);
            }
        }
    }

private:
    bool NextSendFails() { return (fFailMask >> (fSends++ % 8)) & 1; }

    // A client's command changed the generator: not while another holds its lock.
    void CheckNotHeldOff() const {
        if (fHeldOff) Fail("a client held off by another's lock changed the generator", fLine);
    }

    // The blocking path's send: checked like a step's, thrown where the
    // input says.
    void Send(std::int32_t hertz) {
        if (!fExecuting) Fail("a send outside a line", std::to_string(hertz));
        CheckCommand(hertz);
        CheckNotHeldOff();
        if (NextSendFails()) {
            if ((fOptions & 3) == 3 && fSends % 2 == 0) throw 42; // not even a std::exception
            throw std::runtime_error(fFailure);
        }
        fSent.push_back(hertz);
        fLastOk = hertz;
    }

    void CheckQueues(std::string_view line) const {
        for (const TScpiInstrument& c : fClients)
            if (c.Errors().Size() > TScpiErrorQueue::kCapacity)
                Fail("an error queue beyond its capacity", line);
        if (fGenerator.Frequency() < kMinFrequency || fGenerator.Frequency() > kMaxFrequency)
            Fail("the generator's frequency outside its range", line);
    }

    std::uint8_t fFailMask;
    std::string fFailure;
    std::uint8_t fOptions;
    std::size_t fSends = 0;
    bool fExecuting = false;
    // A sweep's step, sent by the sequencer between lines.
    void Step(std::int32_t hertz, const std::function<void(const std::string&)>& onFailure) {
        CheckCommand(hertz);
        if (NextSendFails()) {
            if (onFailure) onFailure(fFailure.empty() ? std::string("the line failed") : fFailure);
            return;
        }
        fSent.push_back(hertz);
        fGenerator.NoteSent(hertz);
    }

    std::optional<std::int32_t> fLastOk;
    std::vector<std::int32_t> fSent;
    TScpiGenerator fGenerator{"1.2.3", [this](std::int32_t hertz) { Send(hertz); }};
    Sequencer fSequencer{[this](std::int32_t hertz, const std::function<void(const std::string&)>& onFailure) {
        Step(hertz, onFailure);
    }, [this] { CheckNotHeldOff(); }};
    bool fHeldOff = false; // the client running a line is held off by the other's lock
    std::string fLine;
    SharedLock fLock;
    ClientLock fLocks[2]{ClientLock(fLock, "SOCKET"), ClientLock(fLock, "VXI-11")};
    TScpiInstrument fClients[2]{TScpiInstrument(fGenerator), TScpiInstrument(fGenerator)};
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 4) return -1; // not even the choices: not worth keeping
    const std::uint8_t pieces = data[0];
    const std::uint8_t routing = data[1];
    Run run(data[2], data[3]);
    const std::string_view stream(reinterpret_cast<const char*>(data + 4), size - 4);

    TScpiLineAssembler assembler;
    std::size_t lines = 0;
    std::uint32_t state = 0x9E3779B9u ^ pieces; // a fixed sequence of piece lengths per choice
    for (std::size_t at = 0; at < stream.size();) {
        std::size_t length = stream.size() - at;
        if (pieces != 0) {
            state ^= state << 13;
            state ^= state >> 17;
            state ^= state << 5;
            length = std::min<std::size_t>(length, 1 + state % pieces);
        }
        for (const TScpiLineAssembler::TLine& line : assembler.Feed(stream.substr(at, length))) {
            const int client = (routing >> (lines % 8)) & 1;
            if (line.Overrun) run.Overrun(client);
            else run.Line(client, lines, line.Bytes);
            run.Tick();
            ++lines;
        }
        if (assembler.Buffered() > TScpiLineAssembler::kMaxLine + 1)
            Fail("the line assembler holds more than one bounded line", stream.substr(0, at + length));
        at += length;
    }
    assembler.Drop(); // the client went away mid-line
    run.DrainErrors();
    return 0;
}
