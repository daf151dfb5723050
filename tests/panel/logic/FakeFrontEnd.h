// A front-end of plain structs for the panel's handlers: each control keeps
// its state as the handlers see it and fires its events synchronously, as
// the real controls do. Built from the layout's table like any front-end.
#pragma once

#include "knob/FakeHost.h"
#include "knob/uPelkKnob.h"
#include "panel/PanelLayout.h"
#include "panel/assembly/PanelAssembly.h"
#include "panel/logic/PanelLogic.h"

#include <algorithm>
#include <array>
#include <functional>
#include <memory>
#include <string>
#include <vector>

// Lets TPanelLogic run without a toolkit: FakePanel fills plain structs from the layout table,
// hands them to the logic and routes the spin box's and knob's events back into it. A test changes
// a control and reads the outcome from the fields. Events are connected only after the stored
// settings are in place, and FormCreate runs last. The counters tell how often a handler acted,
// not just what it left behind.
struct FakeWindow : IPanelWindow {
    int focusCalls = 0;
    void FocusWindow() override { ++focusCalls; }
};

struct FakeButton : IPanelControl {
    bool enabled = true;
    bool Enabled() const override { return enabled; }
    void SetEnabled(bool value) override { enabled = value; }
};

struct FakeRadio : IPanelRadioButton {
    bool checked = false;
    bool Checked() const override { return checked; }
};

struct FakeCombo : IPanelComboBox {
    bool enabled = true;
    std::string text;
    std::vector<std::string> items;
    int index = -1;
    bool Enabled() const override { return enabled; }
    void SetEnabled(bool value) override { enabled = value; }
    std::string Text() const override { return text; }
    std::vector<std::string> Items() const override { return items; }
    void SetItems(const std::vector<std::string>& list) override {
        items = list;
        // The selection is dropped but text stays, so the box can show a name that is not in the
        // new list.
        index = -1;
    }
    void SetItemIndex(int i) override {
        // With two items, 1 selects the second; 2 or -1 clears the selection and leaves the text
        // as it was.
        if (i >= 0 && i < static_cast<int>(items.size())) {
            index = i;
            text = items[static_cast<std::size_t>(i)];
        } else {
            index = -1;
        }
    }
};

// Writing clamps (unless the bounds are equal) and fires OnChange only when
// the number shown changes, as the real spin box does.
struct FakeSpin : IPanelSpinEdit {
    std::int32_t value = 0;
    TSpinEditRules rules;
    std::string separator = ".";
    std::function<void()> onChange;
    int changes = 0;
    std::int32_t Value() const override { return value; }
    void SetValue(std::int32_t v) override {
        v = rules.Clamp(v);
        // Compared after clamping: at 8000000, writing 9000000 with bounds 1 to 8000000 fires
        // nothing. This also ends the round when a handler writes back the number already shown.
        if (v == value) return;
        value = v;
        ++changes;
        if (onChange) onChange();
    }
    std::string DecimalSeparator() const override { return separator; }
};

struct FakeReadout : IPanelLabel {
    std::string caption;
    int writes = 0;
    std::string Caption() const override { return caption; }
    void SetCaption(const std::string& text) override {
        caption = text;
        // Counts a write that repeats the same caption too.
        ++writes;
    }
};

struct FakePanel {
    FakeWindow form;
    FakeButton btnConnect, btnDisconnect, btnSend;
    FakeCombo cbPort;
    FakeSpin seFreq;
    FakeHost knobHost;
    // Built on knobHost, which must therefore stay declared above it.
    TPelkKnob ak1{knobHost};
    TRangeButtons<FakeRadio> rb;
    FakeReadout lbFreq;
    TBComPort BComPort1;
    // Declared last, so it is destroyed before the controls it works on.
    std::unique_ptr<TPanelLogic> logic;

    explicit FakePanel(TPortListSource ports) {
        btnDisconnect.enabled = PanelControl("btnDisconnect").Enabled;
        cbPort.text = std::string(PanelControl("cbPort").Caption);
        ApplySpinEditSettings(seFreq.rules);
        // Set directly rather than through SetValue, so the starting number is not counted in
        // changes.
        seFreq.value = std::stoi(std::string(PanelControl("seFreq").Caption));
        const TControlBounds& b = PanelControl("ak1").Bounds;
        knobHost.SetBounds(b.Left, b.Top, b.Width, b.Height);
        // Fires the knob's OnChange, so it must run before the handler is attached: logic is still
        // null here.
        ApplyKnobSettings(ak1);
        TRangeButtons<IPanelRadioButton*> range{};
        for (std::size_t i = 0; i < rb.size(); ++i) {
            rb[i].checked = RangeButtonLayout(i).Checked;
            range[i] = &rb[i];
        }
        lbFreq.caption = std::string(PanelControl("lbFreq").Caption);

        logic = std::make_unique<TPanelLogic>(
            TPanelControls{form, btnConnect, btnDisconnect, cbPort, seFreq, ak1, range, lbFreq, btnSend, BComPort1},
            std::move(ports));
        // The handlers capture this, so the panel must stay at one address.
        seFreq.onChange = [this] { logic->seFreqChange(&ak1); };
        ak1.OnChange = [this](TObject* s) { logic->ak1Change(s); };
        ak1.OnMouseUp = [this](TObject* s, TMouseButton b, TShiftState sh, std::int32_t x, std::int32_t y) {
            logic->ak1MouseUp(s, b, sh, x, y);
        };
        logic->FormCreate(nullptr);
    }

    // A click on range button `i` (0..5): it becomes the checked one.
    void ChooseRange(std::size_t i) {
        // The flags are settled before the handler runs, as its null sender cannot say which
        // button was clicked.
        for (std::size_t j = 0; j < rb.size(); ++j) rb[j].checked = j == i;
        logic->rb1Click(nullptr);
    }
};
