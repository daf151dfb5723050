// Building the panel from its layout table: the steps that every front-end
// (the Qt window, the Windows window, the tests' fake one) and the icon take
// the same way, so that none of them restates a setting, an order or a name.
#pragma once

#include "knob/uPelkKnob.h"
#include "panel/PanelLayout.h"
#include "spinedit/SpinEditRules.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

// One range button per range of the table, rb1 first.
inline constexpr std::size_t kRangeButtonCount = kFrequencyRanges.size();
template <class T>
using TRangeButtons = std::array<T, kRangeButtonCount>;

// The layout of range button `i` (0 for rb1).
const TControlLayout& RangeButtonLayout(std::size_t i);

// The knob's stored settings: Max, Min, its caption, its colours, then the
// position, in this order. Applied once the knob is placed in its window,
// so that the stored position is clamped against the stored range.
// `position` stands in for the stored one (the icon shows the knob turned).
void ApplyKnobSettings(TPelkKnob& knob, std::int32_t position = kFrequencyKnob.Position);

// The spin box's range and step.
void ApplySpinEditSettings(TSpinEditRules& rules);

// Every control but the window, those the keyboard reaches in their tab
// order first, then the others in the table's order.
std::vector<const TControlLayout*> ControlsInTabOrder();

// Whether `control` is a tab stop while it is (or is not) `checked`: one
// with a place in the tab order, and of the range buttons only the checked
// one (the arrow keys move within the group).
bool IsTabStop(const TControlLayout& control, bool checked);
