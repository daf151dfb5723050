#include "panel/logic/PanelLogic.h"

#include "core/FrequencyCommand.h"
#include "panel/FrequencyRanges.h"
#include "panel/readout/ReadoutText.h"
#include "serial/EComPort.h"

#include <algorithm>
#include <climits>
#include <string>
#include <utility>
#include <vector>

TPanelLogic::TPanelLogic(const TPanelControls& controls, TPortListSource ports)
    : c(controls), fPorts(std::move(ports)) {}

void TPanelLogic::FormCreate(TObject* Sender) {
    rb1Click(Sender);
    std::vector<std::string> names = c.cbPort.Items();
    ListSerialPorts(names, fPorts);
    c.cbPort.SetItems(names);
    c.cbPort.SetItemIndex(0);
}

void TPanelLogic::cbPortDropDown(TObject*) {
    // The list is read again each time it opens, so that a device plugged in
    // after start-up appears. When it cannot be read now the old list stays,
    // without a message: the user only opened a list.
    std::vector<std::string> names = c.cbPort.Items();
    try {
        ListSerialPorts(names, fPorts);
    } catch (const EComPort&) {
        return;
    }
    const std::string shown = c.cbPort.Text();
    c.cbPort.SetItems(names);
    // The entry the box shows, if listed, is the one the open list marks.
    const auto listed = std::find(names.begin(), names.end(), shown);
    if (listed != names.end()) c.cbPort.SetItemIndex(static_cast<int>(listed - names.begin()));
}

void TPanelLogic::rb1Click(TObject*) {
    for (std::size_t i = 0; i < c.RangeButtons.size(); ++i) {
        if (!c.RangeButtons[i]->Checked()) continue;
        const FrequencyRange& range = kFrequencyRanges[i];
        c.ak1.SetMin(1);
        c.ak1.SetMax(range.KnobMax);
        fStep = range.Step;
        c.ak1.SetPosition(range.Position);
        c.ak1.SetfaceColor(range.FaceColor);
        break;
    }
    SendFrequency(c.seFreq.Value());
}

void TPanelLogic::ak1Change(TObject*) {
    // The product of a position and a step; the spin box clamps it. Formed in
    // 64 bits so that no knob setting can overflow it.
    const std::int64_t product = std::int64_t(c.ak1.Position()) * fStep;
    c.seFreq.SetValue(product > INT32_MAX ? INT32_MAX : product < INT32_MIN ? INT32_MIN
                                                                              : static_cast<std::int32_t>(product));
}

void TPanelLogic::seFreqChange(TObject*) {
    c.lbFreq.SetCaption(FrequencyReadoutText(c.seFreq.Value(), c.seFreq.DecimalSeparator()));
}

void TPanelLogic::btnConnectClick(TObject*) {
    c.BComPort1.SetPort(c.cbPort.Text());
    c.BComPort1.Open();
    // The focus rests on the window itself, where a stray key does nothing.
    // Left on Connect, disabling it would pass the focus on to the spin box,
    // whose caret keeps an idle program waking up to blink.
    c.Form.FocusWindow();
    c.btnConnect.SetEnabled(false);
    c.cbPort.SetEnabled(false);
    c.btnDisconnect.SetEnabled(true);
    c.btnSend.SetEnabled(true);
    c.ak1.SetEnabled(true);
}

void TPanelLogic::btnDisconnectClick(TObject*) {
    c.BComPort1.Close();
    // As after Connect: the focus rests on the window. Left on Disconnect,
    // disabling it would pass the focus on to the port box, text selected,
    // where one stray key replaces the port's name.
    c.Form.FocusWindow();
    c.btnConnect.SetEnabled(true);
    c.cbPort.SetEnabled(true);
    c.btnDisconnect.SetEnabled(false);
    c.btnSend.SetEnabled(false);
    c.ak1.SetEnabled(false);
}

void TPanelLogic::btnSendClick(TObject*) { SendFrequency(c.seFreq.Value()); }

void TPanelLogic::ak1MouseUp(TObject*, TMouseButton, TShiftState, std::int32_t, std::int32_t) {
    SendFrequency(c.seFreq.Value());
}

void TPanelLogic::SendFrequency(std::int32_t Frequency) {
    if (!c.BComPort1.Connected()) return;
    c.BComPort1.WriteStr(FrequencyCommand(Frequency));
}
