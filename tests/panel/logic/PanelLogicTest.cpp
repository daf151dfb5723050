// The panel's handlers against a front-end of plain structs: no display, no
// toolkit. The line is a real pseudo-terminal; the Windows build, which has
// none, runs the cases without a line (its ports are tested under Wine
// through tests/serial/win32).
#include "panel/logic/FakeFrontEnd.h"

#include "core/FrequencyCommand.h"
#include "panel/FrequencyRanges.h"
#include "serial/EComPort.h"
#ifndef _WIN32
#include "support/Pty.h"
#endif

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

const std::vector<std::string> kPorts = {"/nonexistent/ttyFGEN-A", "/nonexistent/ttyFGEN-B"}; // as the list sorts them

// The returned source owns its copy of the names and gives the same list on every call; a test
// that needs a changing list passes its own lambda.
TPortListSource Ports(std::vector<std::string> names = kPorts) {
    return [names] { return names; };
}

// The enabled state of the five controls that connecting and disconnecting switch. The defaulted
// comparison covers all of them, so one check catches a control left in the wrong state.
struct Link {
    bool connect, port, disconnect, send, knob;
    friend bool operator==(const Link&, const Link&) = default;
};
// The state before the first connection differs from the one after a disconnect: here OK and the
// knob are enabled although no port is open, whereas kDisconnected has both disabled.
constexpr Link kIdle{true, true, false, true, true};
constexpr Link kConnected{false, false, true, true, true};
constexpr Link kDisconnected{true, true, false, false, false};

Link LinkOf(const FakePanel& p) {
    // The values must follow the order of Link's fields, since all are bool and a swap would
    // compile.
    return {p.btnConnect.enabled, p.cbPort.enabled, p.btnDisconnect.enabled, p.btnSend.enabled,
            p.knobHost.enabled};
}

#ifndef _WIN32
// Sets the port name as typed text, without an entry in the list; the handler opens what the text
// names.
void ConnectTo(FakePanel& p, const PtyPair& pty) {
    p.cbPort.text = pty.SlaveName();
    p.logic->btnConnectClick(nullptr);
}
#endif

} // namespace

// FakePanel's constructor already calls FormCreate, so the test only looks at the result.
TEST(PanelLogic, CreationAppliesTheInitialRangeAndListsThePorts) {
    FakePanel p(Ports());
    EXPECT_EQ(p.ak1.Max(), kFrequencyRanges[kInitialRange].KnobMax);
    EXPECT_EQ(p.logic->Step(), kFrequencyRanges[kInitialRange].Step);
    EXPECT_EQ(p.seFreq.value, 1000) << "the knob's change reached the spin box";
    EXPECT_EQ(p.lbFreq.caption, "1 kHz") << "and the spin box's the readout";
    EXPECT_EQ(p.cbPort.items, kPorts);
    EXPECT_EQ(p.cbPort.text, kPorts[0]);
    EXPECT_EQ(LinkOf(p), kIdle);
    EXPECT_FALSE(p.BComPort1.Connected());
}

// Each range: the knob's span, step, position and face, and the cascade it
// starts (knob -> spin box -> readout); then one knob write within it.
TEST(PanelLogic, RangesCoupleTheKnobToTheSpinBoxAndTheReadout) {
    // hertz and readout are expected right after the range is chosen, the last two after the knob
    // is set to knobAt. The spin box shows position times step: in range 2, position 123 gives
    // 1230 Hz, and in range 5, position 80 gives 8000000 Hz.
    struct Case {
        std::size_t range;
        std::int32_t hertz;
        const char* readout;
        std::int32_t knobAt;
        std::int32_t hertzAt;
        const char* readoutAt;
    };
    const Case cases[] = {
        {0, 100, "100 Hz", 37, 37, "37 Hz"},
        {1, 1000, "1 kHz", 999, 999, "999 Hz"},
        {2, 10000, "10 kHz", 123, 1230, "1.23 kHz"},
        {3, 100000, "100 kHz", 1, 1000, "1 kHz"},
        {4, 1000000, "1 MHz", 1234, 1000000, "1 MHz"}, // clamped to the knob's 1000
        {5, 4000000, "4 MHz", 80, 8000000, "8 MHz"},
    };
    // One panel goes through all the cases, so each range is entered from the span and position
    // the previous one left, such as 37 of range 0 before range 1 puts the knob at 1000.
    FakePanel p(Ports());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.range);
        p.ChooseRange(c.range);
        const FrequencyRange& r = kFrequencyRanges[c.range];
        EXPECT_EQ(p.ak1.Min(), 1);
        EXPECT_EQ(p.ak1.Max(), r.KnobMax);
        EXPECT_EQ(p.ak1.Position(), r.Position);
        EXPECT_EQ(p.ak1.faceColor(), r.FaceColor);
        EXPECT_EQ(p.logic->Step(), r.Step);
        EXPECT_EQ(p.seFreq.value, c.hertz);
        EXPECT_EQ(p.lbFreq.caption, c.readout);
        // In range 4 the knob already stands at 1000, so 1234 clamps to the same position and the
        // spin box and readout keep 1 MHz.
        p.ak1.SetPosition(c.knobAt);
        EXPECT_EQ(p.seFreq.value, c.hertzAt);
        EXPECT_EQ(p.lbFreq.caption, c.readoutAt);
    }
}

TEST(PanelLogic, TheReadoutUsesTheUsersSeparatorAndOnlyChangesWithTheValue) {
    FakePanel p(Ports());
    // Set after the panel is built, so the handler has to ask for the separator when it rebuilds
    // the text. Position 150 in range 2 is 1500 Hz, which needs a fraction.
    p.seFreq.separator = "٫"; // Arabic decimal separator: two bytes in UTF-8
    p.ChooseRange(2);
    p.ak1.SetPosition(150);
    EXPECT_EQ(p.lbFreq.caption, "1٫5 kHz");
    // The number of writes is compared, since a rebuild with the same text would not show in the
    // caption.
    const int writes = p.lbFreq.writes;
    p.ak1.SetPosition(150);
    EXPECT_EQ(p.lbFreq.writes, writes) << "no change, no rebuild";
}

#ifndef _WIN32
TEST(PanelLogic, ConnectAndDisconnectSwitchTheControlsAndRestTheFocusOnTheWindow) {
    // Declared before the panel, so the panel and its open port are destroyed first, while the
    // terminal still exists.
    PtyPair pty;
    FakePanel p(Ports());
    ConnectTo(p, pty);
    EXPECT_TRUE(p.BComPort1.Connected());
    EXPECT_EQ(LinkOf(p), kConnected);
    EXPECT_EQ(p.form.focusCalls, 1);
    EXPECT_EQ(pty.Unread(), "") << "connecting sends nothing";

    p.logic->btnDisconnectClick(nullptr);
    EXPECT_FALSE(p.BComPort1.Connected());
    EXPECT_EQ(LinkOf(p), kDisconnected);
    EXPECT_EQ(p.form.focusCalls, 2);

    ConnectTo(p, pty);
    EXPECT_EQ(LinkOf(p), kConnected) << "and again";
}
#endif

TEST(PanelLogic, AFailedConnectLeavesEverythingAsItWas) {
    FakePanel p(Ports());
    p.cbPort.text = "/nonexistent/ttyFGEN";
    // The exception leaves the handler, and the checks after it show that no control was switched
    // and no focus moved before the port was open.
    EXPECT_THROW(p.logic->btnConnectClick(nullptr), EComPort);
    EXPECT_FALSE(p.BComPort1.Connected());
    EXPECT_EQ(LinkOf(p), kIdle);
    EXPECT_EQ(p.form.focusCalls, 0);
}

#ifndef _WIN32
TEST(PanelLogic, SendingWritesTheSpinBoxValueOnlyWhileConnected) {
    PtyPair pty;
    FakePanel p(Ports());
    // Both ways of sending are tried before connecting and must return without throwing; the empty
    // terminal after ConnectTo then shows that neither left anything to be sent later.
    p.logic->btnSendClick(nullptr);
    p.logic->ak1MouseUp(&p.ak1, TMouseButton::mbLeft, {}, 0, 0);
    ConnectTo(p, pty);
    EXPECT_EQ(pty.Unread(), "") << "nothing is sent before Connect, nor queued for it";

    p.logic->btnSendClick(nullptr);
    EXPECT_EQ(pty.ReadExactly("1000\r"), "1000\r");
    p.ak1.SetPosition(250);
    EXPECT_EQ(pty.Unread(), "") << "turning alone sends nothing";
    p.logic->ak1MouseUp(&p.ak1, TMouseButton::mbLeft, {}, 0, 0);
    EXPECT_EQ(pty.ReadExactly("250\r"), "250\r") << "releasing the knob sends";
    p.ChooseRange(5);
    EXPECT_EQ(pty.ReadExactly("4000000\r"), "4000000\r") << "a range sends its frequency";
    // The direct write bypasses FakeSpin's clamp, so the handler reads 9000000 and the limit has
    // to be applied when the command is built.
    p.seFreq.value = 9000000; // typed beyond the range: the command clamps
    p.logic->btnSendClick(nullptr);
    EXPECT_EQ(pty.ReadExactly(FrequencyCommand(kMaxFrequency)), "8000000\r");

    p.logic->btnDisconnectClick(nullptr);
    p.logic->btnSendClick(nullptr);
    EXPECT_EQ(pty.Unread(), "");
}
#endif

#ifndef _WIN32
TEST(PanelLogic, ASendOnAHungUpLineFailsAndLeavesTheLinkAsItWas) {
    PtyPair pty;
    FakePanel p(Ports());
    ConnectTo(p, pty);
    // With the master end closed, the port still counts as connected but a write to it fails.
    pty.CloseMaster();
    // A try block is used because the message is checked too. ADD_FAILURE does not throw, so the
    // checks below run even if the send succeeds.
    try {
        p.logic->btnSendClick(nullptr);
        ADD_FAILURE() << "the send reported success";
    } catch (const EComPort& e) {
        EXPECT_STREQ(e.what(), "Ошибка записи в порт");
    }
    // A failed send does not disconnect: the controls stay as when connected, and Disconnect
    // remains available.
    EXPECT_EQ(LinkOf(p), kConnected);
    EXPECT_THROW(p.logic->btnSendClick(nullptr), EComPort) << "the next send tries again";
}
#endif

TEST(PanelLogic, ThePortListIsReadAgainWhenItOpens) {
    std::vector<std::string> names = kPorts;
    bool fail = false;
    // Captures by reference, so changing names or fail later alters what the next read gives. Both
    // are declared before the panel and outlive it.
    FakePanel p([&] {
        if (fail) throw EComPort("unreadable");
        return names;
    });
    p.cbPort.text = "/nonexistent/ttyFGEN-C";
    // Given out of order on purpose: the handler sorts the list, which puts the name ending in C
    // at index 1, and must find the shown text at its sorted place.
    names = {"/nonexistent/ttyFGEN-C", "/nonexistent/ttyFGEN-A"};
    p.logic->cbPortDropDown(nullptr);
    const std::vector<std::string> sorted = {"/nonexistent/ttyFGEN-A", "/nonexistent/ttyFGEN-C"};
    EXPECT_EQ(p.cbPort.items, sorted);
    EXPECT_EQ(p.cbPort.index, 1) << "the entry shown is the one marked";
    EXPECT_EQ(p.cbPort.text, "/nonexistent/ttyFGEN-C");

    fail = true;
    // The source throws here; an exception that escaped the handler would fail the test.
    p.logic->cbPortDropDown(nullptr);
    EXPECT_EQ(p.cbPort.items, sorted) << "an unreadable list keeps the old one, silently";
}
