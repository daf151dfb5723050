// The generator's lock as the language keeps it: while another client holds
// it, every command that would change the generator is refused with -203
// before anything of it runs, and every other command runs as ever;
// SYSTem:LOCK takes it, gives it back and names its holder. The lock here is
// a stand-in shared by the test's clients, as the bridge's is by sessions.
#include "instrument/scpi/ScpiInstrument.h"

#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>
#include <vector>

namespace {

// One lock, and each client's view of it.
struct SharedLock {
    // Address of the ClientLock that holds the lock, null while it is free. It is compared and
    // never dereferenced.
    const void* Owner = nullptr;
    std::string Way;
};

// Every client has its own ClientLock, but all of them refer to one SharedLock. Being the holder
// means that Owner is this object's address, so a ClientLock must not move while it holds the
// lock.
struct ClientLock : TScpiLock {
    ClientLock(SharedLock& shared, std::string way) : Shared(shared), Way(std::move(way)) {}
    // Built anew at each call: whether anyone holds the lock, whether this client does, and the
    // holder's way in, which is empty while the lock is free.
    THolder Holder() const override { return {Shared.Owner != nullptr, Shared.Owner == this, Shared.Way}; }
    bool Request(std::string& why) override {
        // The two refusals differ. A client that may not lock at all gets a reason, which the
        // instrument queues as a -203 error; when another client holds the lock, `why` is left
        // alone and the request answers 0 without an error.
        if (!MayLock) {
            why = "no lock for this one";
            return false;
        }
        // A holder that asks again passes this test and succeeds. Requests are not counted, so a
        // single release frees the lock however often it was asked for.
        if (Shared.Owner && Shared.Owner != this) return false;
        Shared.Owner = this;
        Shared.Way = Way;
        return true;
    }
    void Release() override {
        // A release by a client that is not the holder does nothing, so nobody can free another's
        // lock and a second release is harmless.
        if (Shared.Owner != this) return;
        Shared.Owner = nullptr;
        Shared.Way.clear();
    }
    SharedLock& Shared;
    std::string Way;
    bool MayLock = true;
};

// Records what a sweep is asked to do; a sweep may be left armed for *TRG.
struct Sequencer : TScpiSequencer {
    // Plain counters, which let a test notice a call that changes no setting, such as an abort
    // with no sweep under way.
    int Starts_ = 0, Aborts = 0, Triggers = 0, ContinuousSet = 0;
    bool Armed = false;
    void Start(std::vector<TScpiPoint>, bool, bool waitForTrigger, std::function<void(const std::string&)>) override {
        ++Starts_;
        // A sweep started without waiting for a trigger counts as finished at once in this
        // recorder: Busy is true only while Armed is.
        Armed = waitForTrigger;
    }
    void SetContinuous(bool) override { ++ContinuousSet; }
    void Abort() override {
        ++Aborts;
        Armed = false;
    }
    bool Trigger() override {
        // False means that no sweep was waiting. One trigger uses up the arming, so a second one
        // without a new Start is refused.
        if (!Armed) return false;
        ++Triggers;
        Armed = false;
        return true;
    }
    bool Busy() const override { return Armed; }
    bool Sweeping() const override { return false; }
    std::uint64_t Starts() const override { return static_cast<std::uint64_t>(Starts_); }
};

// A holder and another client of one generator.
struct Bench {
    std::vector<std::int32_t> Sent;
    TScpiGenerator Generator{"1", [this](std::int32_t hertz) { Sent.push_back(hertz); }};
    Sequencer Sweeps;
    SharedLock Shared;
    // Both refer to Shared, so it must be declared above them. The way in chooses the wording of
    // the refusal: "VXI-11" is reported as a VXI-11 link and "SOCKET" as a raw socket client.
    ClientLock HolderLock{Shared, "VXI-11"}, OtherLock{Shared, "SOCKET"};
    TScpiInstrument Holder{Generator}, Other{Generator};

    Bench() {
        // The sequencer and the locks are handed over as pointers to this object's own members, so
        // the Bench must stay in place after construction.
        Generator.SetSequencer(&Sweeps);
        Holder.SetLock(&HolderLock);
        Other.SetLock(&OtherLock);
    }

    // Everything of the generator that a client may change, as one text.
    std::string Shown() {
        // Reads through a new instrument, so the queries touch neither client's error queue nor
        // event status. The counters are added to the answers because some commands change no
        // setting: a refused ABOR must leave "aborts 0" as it was.
        TScpiInstrument reader(Generator);
        return reader.Execute("FREQ?;FREQ:MODE?;STAR?;STOP?;:SWE:POIN?;DWEL?;SPAC?;:LIST:FREQ?;DWEL?;"
                              ":INIT:CONT?;:TRIG:SOUR?") +
               " starts " + std::to_string(Sweeps.Starts_) + " aborts " + std::to_string(Sweeps.Aborts) +
               " triggers " + std::to_string(Sweeps.Triggers) + " continuous " + std::to_string(Sweeps.ContinuousSet) +
               " sent " + std::to_string(Sent.size());
    }

    static std::vector<std::string> Errors(TScpiInstrument& client) {
        std::vector<std::string> out;
        // Reads the client's queue until it is empty, so the next call reports only newer errors.
        // The size check ends the loop after 21 entries.
        for (std::string e = client.Execute("SYST:ERR?"); e != "0,\"No error\"\n"; e = client.Execute("SYST:ERR?")) {
            e.pop_back();
            out.push_back(e);
            if (out.size() > 20) break;
        }
        return out;
    }
};

// The text names the holder's way in and not that of the client refused, which here comes over the
// other lock.
const std::string kProtected = "-203,\"Command protected;locked by a VXI-11 link\"";

// Each command of the table, a line that runs it well, whether another
// client's lock holds it off, and what errors it raises when it runs.
struct Case {
    // Must equal the pattern in the instrument's own table character for character, since the
    // first test compares the two sets.
    std::string_view Pattern;
    std::string Line;
    // True for commands that would change the generator. Queries are false, and so are commands
    // touching just the client's own status, such as *ESE, or the lock itself.
    bool HeldOff;
    std::string Setup = {};                 // run by the holder first
    // Errors of a run that is not held off. The APPLy forms for other waveforms need this: under
    // the lock they raise -203, and without it the settings conflict.
    std::vector<std::string> Raises = {};   // when it runs
};

const std::vector<Case>& Cases() {
    // INIT needs a sweep mode to start from, and TRIG and *TRG need a sweep waiting for a trigger;
    // their Setup provides that so the line can run without an error once the lock is gone.
    static const std::vector<Case> cases = {
        {"[SOURce[1]:]FREQuency[:CW|:FIXed]", "FREQ 2222", true},
        {"[SOURce[1]:]FREQuency[:CW|:FIXed]?", "FREQ?", false},
        {"[SOURce[1]:]FREQuency:MODE", "FREQ:MODE LIST", true},
        {"[SOURce[1]:]FREQuency:MODE?", "FREQ:MODE?", false},
        {"[SOURce[1]:]FREQuency:STARt", "FREQ:STAR 200", true},
        {"[SOURce[1]:]FREQuency:STARt?", "FREQ:STAR?", false},
        {"[SOURce[1]:]FREQuency:STOP", "FREQ:STOP 300", true},
        {"[SOURce[1]:]FREQuency:STOP?", "FREQ:STOP?", false},
        {"[SOURce[1]:]FREQuency:CENTer", "FREQ:CENT 2000", true},
        {"[SOURce[1]:]FREQuency:CENTer?", "FREQ:CENT?", false},
        {"[SOURce[1]:]FREQuency:SPAN", "FREQ:SPAN 100", true},
        {"[SOURce[1]:]FREQuency:SPAN?", "FREQ:SPAN?", false},
        {"[SOURce[1]:]SWEep:POINts", "SWE:POIN 7", true},
        {"[SOURce[1]:]SWEep:POINts?", "SWE:POIN?", false},
        {"[SOURce[1]:]SWEep:DWELl", "SWE:DWEL 0.5", true},
        {"[SOURce[1]:]SWEep:DWELl?", "SWE:DWEL?", false},
        {"[SOURce[1]:]SWEep:SPACing", "SWE:SPAC LOG", true},
        {"[SOURce[1]:]SWEep:SPACing?", "SWE:SPAC?", false},
        {"[SOURce[1]:]SWEep:TIME", "SWE:TIME 20", true},
        {"[SOURce[1]:]SWEep:TIME?", "SWE:TIME?", false},
        {"[SOURce[1]:]LIST:FREQuency", "LIST:FREQ 100,200", true},
        {"[SOURce[1]:]LIST:FREQuency?", "LIST:FREQ?", false},
        {"[SOURce[1]:]LIST:FREQuency:POINts?", "LIST:FREQ:POIN?", false},
        {"[SOURce[1]:]LIST:DWELl", "LIST:DWEL 0.2", true},
        {"[SOURce[1]:]LIST:DWELl?", "LIST:DWEL?", false},
        {"[SOURce[1]:]LIST:DWELl:POINts?", "LIST:DWEL:POIN?", false},
        {"INITiate[:IMMediate]", "INIT", true, "FREQ:MODE SWE"},
        {"INITiate:CONTinuous", "INIT:CONT OFF", true},
        {"INITiate:CONTinuous?", "INIT:CONT?", false},
        {"ABORt", "ABOR", true},
        {"TRIGger:SOURce", "TRIG:SOUR BUS", true},
        {"TRIGger:SOURce?", "TRIG:SOUR?", false},
        {"TRIGger[:IMMediate]", "TRIG", true, "TRIG:SOUR BUS;:FREQ:MODE SWE;:INIT"},
        {"[SOURce[1]:]FUNCtion[:SHAPe]", "FUNC SQU", true},
        {"[SOURce[1]:]FUNCtion[:SHAPe]?", "FUNC?", false},
        {"OUTPut[1][:STATe]", "OUTP ON", true},
        {"OUTPut[1][:STATe]?", "OUTP?", false},
        {"APPLy:SQUare", "APPL:SQU 3 KHZ", true},
        {"APPLy:SINusoid|TRIangle|RAMP|PULSe|NOISe|DC|USER", "APPL:SIN", true, {},
         {"-221,\"Settings conflict;the generator makes square waves only\""}},
        {"APPLy?", "APPL?", false},
        {"SYSTem:ERRor[:NEXT]?", "SYST:ERR?", false},
        {"SYSTem:VERSion?", "SYST:VERS?", false},
        {"SYSTem:LOCK:REQuest?", "SYST:LOCK:REQ?", false},
        {"SYSTem:LOCK:RELease", "SYST:LOCK:REL", false},
        {"SYSTem:LOCK:OWNer?", "SYST:LOCK:OWN?", false},
        {"STATus:OPERation[:EVENt]?", "STAT:OPER?", false},
        {"STATus:OPERation:CONDition?", "STAT:OPER:COND?", false},
        {"STATus:OPERation:ENABle", "STAT:OPER:ENAB 8", false},
        {"STATus:OPERation:ENABle?", "STAT:OPER:ENAB?", false},
        {"STATus:QUEStionable[:EVENt]?", "STAT:QUES?", false},
        {"STATus:QUEStionable:CONDition?", "STAT:QUES:COND?", false},
        {"STATus:QUEStionable:ENABle", "STAT:QUES:ENAB 1", false},
        {"STATus:QUEStionable:ENABle?", "STAT:QUES:ENAB?", false},
        {"STATus:PRESet", "STAT:PRES", false},
        {"*CLS", "*CLS", false},
        {"*ESE", "*ESE 4", false},
        {"*ESE?", "*ESE?", false},
        {"*ESR?", "*ESR?", false},
        {"*IDN?", "*IDN?", false},
        {"*OPC", "*OPC", false},
        {"*OPC?", "*OPC?", false},
        {"*RST", "*RST", true, "FREQ 1234"},
        {"*SRE", "*SRE 16", false},
        {"*SRE?", "*SRE?", false},
        {"*STB?", "*STB?", false},
        {"*TRG", "*TRG", true, "TRIG:SOUR BUS;:FREQ:MODE SWE;:INIT"},
        {"*TST?", "*TST?", false},
        {"*WAI", "*WAI", false},
    };
    return cases;
}

TEST(ScpiLock, EveryCommandOfTheTableHasItsCaseHere) {
    std::set<std::string_view> stated;
    // insert reports false for a pattern already in the set, which catches a command listed twice.
    for (const Case& c : Cases()) EXPECT_TRUE(stated.insert(c.Pattern).second) << "twice: " << c.Pattern;
    std::set<std::string_view> table;
    for (const TScpiInstrument::TCommandHelp& c : TScpiInstrument::Commands()) table.insert(c.Pattern);
    // Equal sets work in both directions: a command added to the instrument without a case here
    // fails, and so does a case for a command that no longer exists. A new command thus has to be
    // classed as held off or not.
    EXPECT_EQ(stated, table);
}

TEST(ScpiLock, AnotherClientsLockHoldsOffWhatChangesTheGeneratorAndNothingElse) {
    for (const Case& c : Cases()) {
        SCOPED_TRACE(c.Line);
        // A new generator, sequencer and lock for each case, so the cases do not depend on their
        // order.
        Bench b;
        ASSERT_EQ(b.Holder.Execute("SYST:LOCK:REQ?"), "1\n");
        if (!c.Setup.empty()) {
            // The holder runs the setup, since the lock is already taken. The colon before
            // SYST:ERR? starts from the root whatever path the setup left, and the answer proves
            // that the setup raised no error.
            ASSERT_EQ(b.Holder.Execute(c.Setup + ";:SYST:ERR?"), "0,\"No error\"\n");
        }
        // Taken after the setup, so that the setup's own changes are part of the state that must
        // not move.
        const std::string before = b.Shown();
        b.Other.Execute(c.Line);
        if (c.HeldOff) {
            EXPECT_EQ(Bench::Errors(b.Other), std::vector<std::string>{kProtected});
            EXPECT_EQ(b.Shown(), before) << "nothing of it ran";
        } else {
            EXPECT_EQ(Bench::Errors(b.Other), c.Raises);
        }
        // Without the lock it runs, and the holder's own commands always do.
        b.Holder.Execute("SYST:LOCK:REL");
        // The same line from the same client, with only the lock gone. If it now runs with the
        // expected errors, the earlier refusal came from the lock and not from a mistake in the
        // line.
        b.Other.Execute(c.Line);
        EXPECT_EQ(Bench::Errors(b.Other), c.Raises);
    }
}

TEST(ScpiLock, TheHoldersOwnCommandsRun) {
    Bench b;
    ASSERT_EQ(b.Holder.Execute("SYST:LOCK:REQ?"), "1\n");
    // Only FREQ 2000 and the 1000 of *RST reach the send function. INIT goes to the sequencer,
    // which records the start and sends no points.
    EXPECT_EQ(b.Holder.Execute("FREQ 2000;:FREQ:MODE SWE;:INIT;:ABOR;*RST;FREQ?;SYST:ERR?"), "1000;0,\"No error\"\n");
    EXPECT_EQ(b.Sent, (std::vector<std::int32_t>{2000, 1000}));
    EXPECT_EQ(b.Sweeps.Starts_, 1);
}

TEST(ScpiLock, ARefusedCommandIsRefusedBeforeItsParametersAndTheLineGoesOn) {
    Bench b;
    ASSERT_EQ(b.Holder.Execute("SYST:LOCK:REQ?"), "1\n");
    // -203 is an execution error: the queries after it are answered, and a
    // value out of range is not even read.
    EXPECT_EQ(b.Other.Execute("FREQ 0;FREQ 2222;FREQ?;*OPC?"), "1000;1\n");
    // FREQ 0 would raise -222 if its value were read; getting -203 twice shows that the lock is
    // checked first.
    EXPECT_EQ(Bench::Errors(b.Other), (std::vector<std::string>{kProtected, kProtected}));
    // Both refusals set the same execution error bit, so the register reads 16 and not 32.
    EXPECT_EQ(b.Other.Execute("*ESR?"), "16\n");
    EXPECT_TRUE(b.Sent.empty());
    // A command error still ends the line before what follows it.
    EXPECT_EQ(b.Other.Execute("FREQ 5;BOGUS;FREQ?"), "");
    // The refused FREQ 5 lets the line go on, while BOGUS ends it, so FREQ? gives no answer.
    EXPECT_EQ(Bench::Errors(b.Other), (std::vector<std::string>{kProtected, "-113,\"Undefined header\""}));
}

TEST(ScpiLock, SystemLockTakesGivesBackAndNamesTheHolder) {
    Bench b;
    // (client, line, answer)
    const struct {
        // A reference, so every step acts on the real client. The steps build on each other: each
        // answer depends on who took or released the lock in the rows before, and a new row must
        // fit the state at its place.
        TScpiInstrument& Client;
        const char* Line;
        const char* Answer;
    } steps[] = {
        {b.Other, "SYST:LOCK:OWN?", "\"NONE\",0\n"},
        {b.Other, "SYST:LOCK:REQ?;REQ?;OWN?", "1;1;\"SOCKET\",1\n"},
        {b.Holder, "SYST:LOCK:REQ?;OWN?", "0;\"SOCKET\",0\n"},
        {b.Holder, "SYST:LOCK:REL;OWN?", "\"SOCKET\",0\n"}, // not its own: nothing
        {b.Holder, "FREQ 3000;SYST:ERR?", "-203,\"Command protected;locked by a raw socket client\"\n"},
        {b.Other, "SYST:LOCK:REL;OWN?;REL;OWN?", "\"NONE\",0;\"NONE\",0\n"}, // a second release: nothing
        {b.Holder, "system:lock:request?;:SYST:LOCK:OWNER?", "1;\"VXI-11\",1\n"},
        {b.Other, "SYST:LOCK:OWN?;:SYST:ERR?", "\"VXI-11\",0;0,\"No error\"\n"},
        {b.Holder, "SYST:LOCK:REQ? 1", ""},
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(s.Line);
        EXPECT_EQ(s.Client.Execute(s.Line), s.Answer);
    }
    // The earlier -203 was read by the SYST:ERR? in its own step, so only the error of the last
    // row is left.
    EXPECT_EQ(Bench::Errors(b.Holder), std::vector<std::string>{"-108,\"Parameter not allowed\""});
    EXPECT_TRUE(b.Sent.empty());
}

TEST(ScpiLock, AClientThatMayHoldNoLockIsToldWhy) {
    Bench b;
    b.OtherLock.MayLock = false;
    // Two things are told apart: the request answers 0, and the owner is still NONE, so the
    // refusal does not come from another holder.
    EXPECT_EQ(b.Other.Execute("SYST:LOCK:REQ?;OWN?"), "0;\"NONE\",0\n");
    EXPECT_EQ(Bench::Errors(b.Other), std::vector<std::string>{"-203,\"Command protected;no lock for this one\""});
    EXPECT_EQ(b.Other.Execute("FREQ 2500;FREQ?"), "2500\n") << "while nobody holds it, it sets the generator";
}

TEST(ScpiLock, AnInstrumentOnItsOwnHoldsALockOfItsOwn) {
    std::vector<std::int32_t> sent;
    TScpiGenerator generator{"1", [&](std::int32_t hertz) { sent.push_back(hertz); }};
    TScpiInstrument lone(generator);
    // No SetLock is called here, and requests and releases still work. REQ? is found under
    // SYST:LOCK, the path left by the query before it, while the colons lead back to the root for
    // FREQ and again for SYST.
    EXPECT_EQ(lone.Execute("SYST:LOCK:OWN?;REQ?;:FREQ 7;:SYST:LOCK:REL;OWN?"), "\"NONE\",0;1;\"NONE\",0\n");
    EXPECT_EQ(sent, std::vector<std::int32_t>{7});
}

} // namespace
