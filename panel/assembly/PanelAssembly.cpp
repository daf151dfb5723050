/*
 * Turns the constant layout tables into what a front-end applies: range button entries by index,
 * knob and spin box settings, and focus order. Entries are handed out as pointers or references
 * into kPanelLayout, so callers own nothing. Knob settings pass through the knob's setters; spin
 * box settings are plain copies.
 */
#include "panel/assembly/PanelAssembly.h"

#include <algorithm>
#include <string>

namespace {

// rb1 .. rb6 in the table, found once.
const TRangeButtons<const TControlLayout*>& RangeButtonLayouts() {
    static const TRangeButtons<const TControlLayout*> layouts = [] {
        TRangeButtons<const TControlLayout*> found{};
        std::size_t i = 0;
        for (const TControlLayout& control : kPanelLayout)
            if (control.Kind == TControlKind::RadioButton && i < found.size()) found[i++] = &control;
        // Slots fill in table order; too few entries throw, and the next call starts the search
        // again.
        if (i != found.size()) throw std::logic_error("the layout holds a range button per range");
        return found;
    }();
    return layouts;
}

} // namespace

const TControlLayout& RangeButtonLayout(std::size_t i) { return *RangeButtonLayouts().at(i); }

void ApplyKnobSettings(TPelkKnob& knob, std::int32_t position) {
    knob.SetMax(kFrequencyKnob.Max);
    knob.SetMin(kFrequencyKnob.Min);
    knob.SetCaption(std::string(PanelControl("ak1").Caption));
    knob.SetLineColor(kFrequencyKnob.LineColor);
    knob.SetfaceColor(kFrequencyKnob.FaceColor);
    knob.SetHighlightedColor(kFrequencyKnob.HighlightedColor);
    knob.SetshadowedColor(kFrequencyKnob.ShadowedColor);
    knob.SetInactiveColor(kFrequencyKnob.InactiveColor);
    // Set last, so it is clamped to 1..1000: 5000 would become 1000. Like SetMax and SetMin, it
    // fires OnChange.
    knob.SetPosition(position);
}

void ApplySpinEditSettings(TSpinEditRules& rules) {
    rules.MinValue = kFrequencyEdit.MinValue;
    rules.MaxValue = kFrequencyEdit.MaxValue;
    rules.Increment = kFrequencyEdit.Increment;
}

std::vector<const TControlLayout*> ControlsInTabOrder() {
    std::vector<const TControlLayout*> order;
    for (const TControlLayout& control : kPanelLayout)
        if (control.Kind != TControlKind::Form) order.push_back(&control);
    std::stable_sort(order.begin(), order.end(), [](const TControlLayout* a, const TControlLayout* b) {
        // A negative TabOrder sorts as the largest value: lbFreq at -1 lands after btnSend at 11.
        const auto place = [](const TControlLayout* c) { return c->TabOrder < 0 ? INT32_MAX : c->TabOrder; };
        return place(a) < place(b);
    });
    return order;
}

bool IsTabStop(const TControlLayout& control, bool checked) {
    if (control.TabOrder < 0) return false;
    // With rb2 checked, Tab stops there and passes the other five.
    return control.Kind != TControlKind::RadioButton || checked;
}
