// Building the panel from its table, as every front-end does: the order the
// keyboard takes, which controls are tab stops, the range buttons and the
// knob's and spin box's stored settings. Run in the Linux and the Windows
// builds alike.
#include "panel/assembly/PanelAssembly.h"

#include "knob/FakeHost.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace {

TEST(PanelAssembly, TabOrderRunsThroughTheTableThenTheRest) {
    const std::vector<const TControlLayout*> order = ControlsInTabOrder();
    std::set<std::string_view> names;
    std::int32_t last = -1;
    bool unreachable = false;
    for (const TControlLayout* c : order) {
        EXPECT_NE(c->Kind, TControlKind::Form);
        EXPECT_TRUE(names.insert(c->Name).second) << c->Name << " twice";
        if (c->TabOrder < 0) {
            unreachable = true;
            continue;
        }
        EXPECT_FALSE(unreachable) << c->Name << " after a control the keyboard does not reach";
        EXPECT_EQ(c->TabOrder, last + 1) << c->Name;
        last = c->TabOrder;
    }
    EXPECT_EQ(names.size() + 1, kPanelLayout.size()) << "every control but the window";
    EXPECT_EQ(order.front()->Name, "btnConnect");
    EXPECT_EQ(order.back()->Name, "lbFreq");
}

TEST(PanelAssembly, OnlyTheCheckedRangeButtonIsATabStop) {
    struct Case {
        std::string_view Name;
        bool Checked;
        bool TabStop;
    };
    const Case cases[] = {
        {"rb2", true, true}, {"rb2", false, false}, {"rb5", true, true},        {"rb5", false, false},
        {"btnConnect", false, true}, {"seFreq", false, true}, {"lbFreq", false, false}, {"lbFreq", true, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IsTabStop(PanelControl(c.Name), c.Checked), c.TabStop) << c.Name << (c.Checked ? " checked" : "");
}

TEST(PanelAssembly, RangeButtonsComeFromTheRangeTable) {
    // Stated here, not read from the range table, so that a wrong entry fails.
    const std::string_view captions[] = {"1 Hz - 100 Hz",   "1 Hz - 1000 Hz", "10 Hz - 10000 Hz",
                                         "1 kHz - 100 kHz", "10 kHz - 1 MHz", "100 000kHz - 8 000 000 MHz"};
    ASSERT_EQ(kRangeButtonCount, std::size(captions));
    std::size_t checked = 0;
    for (std::size_t i = 0; i < kRangeButtonCount; ++i) {
        const TControlLayout& rb = RangeButtonLayout(i);
        EXPECT_EQ(rb.Name, "rb" + std::to_string(i + 1));
        EXPECT_EQ(rb.Caption, captions[i]);
        EXPECT_EQ(rb.Kind, TControlKind::RadioButton);
        if (rb.Checked) {
            ++checked;
            EXPECT_EQ(i, kInitialRange);
        }
    }
    EXPECT_EQ(checked, 1u);
}

TEST(PanelAssembly, KnobAndSpinBoxTakeTheirStoredSettings) {
    FakeHost host;
    host.SetBounds(0, 0, 123, 123);
    TPelkKnob knob(host);
    int changes = 0;
    knob.OnChange = [&](TObject*) { ++changes; };
    ApplyKnobSettings(knob);
    EXPECT_EQ(knob.Min(), 1);
    EXPECT_EQ(knob.Max(), 1000);
    EXPECT_EQ(knob.Position(), 1000);
    EXPECT_EQ(knob.Caption(), "ak1");
    EXPECT_EQ(knob.faceColor(), kFrequencyRanges[kInitialRange].FaceColor);
    EXPECT_EQ(knob.LineColor(), clBlack);
    EXPECT_EQ(knob.InactiveColor(), clWhite);
    EXPECT_GE(changes, 3) << "Max, Min and Position each fire OnChange";
    // The position comes last, clamped to the range set before it.
    TPelkKnob turned(host);
    ApplyKnobSettings(turned, 5000);
    EXPECT_EQ(turned.Position(), 1000);

    TSpinEditRules rules;
    ApplySpinEditSettings(rules);
    EXPECT_EQ(rules.MinValue, 1);
    EXPECT_EQ(rules.MaxValue, 8000000);
    EXPECT_EQ(rules.Increment, 1);
}

} // namespace
