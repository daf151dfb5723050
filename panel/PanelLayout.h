// The window's layout as one table: every control's name, kind, caption,
// rectangle, font, colour, tab order and initial state. A front-end builds
// its controls from it and restates none of it. Pixels at 96 dpi.
#pragma once

#include "core/FrequencyCommand.h"
#include "core/Graphics.h"
#include "panel/FrequencyRanges.h"

#include <array>
#include <cstdint>
#include <stdexcept>
#include <string_view>

enum class TControlKind { Form, Button, ComboBox, SpinEdit, Knob, RadioButton, Label };

// Left, top, width and height, in pixels of the window's client area.
struct TControlBounds {
    std::int32_t Left = 0;
    std::int32_t Top = 0;
    std::int32_t Width = 0;
    std::int32_t Height = 0;
};

struct TControlLayout {
    std::string_view Name;
    TControlKind Kind;
    // The caption (buttons, radio buttons, label, knob), the text (combo box,
    // spin edit) or the window's title. UTF-8.
    std::string_view Caption;
    TControlBounds Bounds;
    std::int32_t FontHeight; // pixels
    bool Bold;
    // The caption's colour; clWindowText is the window's own.
    TColor Color;
    // Place in the tab order, from 0; -1 takes no focus from the keyboard.
    std::int32_t TabOrder;
    bool Enabled;
    bool Checked; // radio buttons
    // What a screen reader calls a control that shows no caption of its own.
    std::string_view AccessibleName;
};

// The six range buttons' captions come from the range table.
namespace panel_layout_detail {
constexpr std::string_view RangeCaption(std::size_t i) { return kFrequencyRanges[i].Caption; }
} // namespace panel_layout_detail

inline constexpr std::array<TControlLayout, 14> kPanelLayout{{
    {"Form1", TControlKind::Form, "FGen Panel - https://example.com/fgen-panel", {0, 0, 372, 255}, 11, false,
     clWindowText, -1, true, false, ""},
    {"btnConnect", TControlKind::Button, "Connect", {8, 8, 121, 25}, 13, true, clWindowText, 0, true, false, ""},
    {"btnDisconnect", TControlKind::Button, "Disonnect", {135, 8, 75, 25}, 13, true, clWindowText, 1, false, false,
     ""},
    {"cbPort", TControlKind::ComboBox, "cbPort", {224, 9, 130, 24}, 13, false, clWindowText, 2, true, false, ""},
    {"seFreq", TControlKind::SpinEdit, "100", {8, 195, 146, 39}, 24, false, clWindowText, 3, true, false,
     "Frequency in hertz"},
    {"ak1", TControlKind::Knob, "ak1", {31, 55, 123, 123}, 11, false, clWindowText, 4, true, false,
     "Frequency knob"},
    {"rb1", TControlKind::RadioButton, panel_layout_detail::RangeCaption(0), {192, 39, 145, 17}, 16, false,
     clWindowText, 5, true, kInitialRange == 0, ""},
    {"rb2", TControlKind::RadioButton, panel_layout_detail::RangeCaption(1), {192, 61, 145, 26}, 16, false,
     clWindowText, 6, true, kInitialRange == 1, ""},
    {"rb3", TControlKind::RadioButton, panel_layout_detail::RangeCaption(2), {192, 84, 145, 26}, 16, false,
     clWindowText, 7, true, kInitialRange == 2, ""},
    {"rb4", TControlKind::RadioButton, panel_layout_detail::RangeCaption(3), {192, 107, 145, 26}, 16, false,
     clWindowText, 8, true, kInitialRange == 3, ""},
    {"rb5", TControlKind::RadioButton, panel_layout_detail::RangeCaption(4), {192, 130, 145, 26}, 16, false,
     clWindowText, 9, true, kInitialRange == 4, ""},
    {"rb6", TControlKind::RadioButton, panel_layout_detail::RangeCaption(5), {192, 153, 145, 26}, 16, false,
     clWindowText, 10, true, kInitialRange == 5, ""},
    {"btnSend", TControlKind::Button, "OK", {160, 195, 50, 39}, 13, false, clWindowText, 11, true, false, ""},
    // The readout sizes itself to its text once it shows one; its accessible
    // name is this title, a colon and the caption.
    {"lbFreq", TControlKind::Label, "lbFreq", {224, 202, 65, 25}, 21, true, clGreen, -1, true, false, "Frequency"},
}};

// The entry named `name`; a name the table does not hold is a programming
// error, found when the window is first built.
constexpr const TControlLayout& PanelControl(std::string_view name) {
    for (const TControlLayout& control : kPanelLayout)
        if (control.Name == name) return control;
    throw std::logic_error("no such control in the panel's layout");
}

// The spin box's range and step.
struct TSpinEditSettings {
    std::int32_t MinValue;
    std::int32_t MaxValue;
    std::int32_t Increment;
};
inline constexpr TSpinEditSettings kFrequencyEdit{kMinFrequency, kMaxFrequency, 1};

// The knob's properties in the layout, applied in this order after it is
// placed: Max, Min, colours, Position (the position is clamped to the range).
struct TKnobSettings {
    std::int32_t Min;
    std::int32_t Max;
    std::int32_t Position;
    TColor LineColor;
    TColor FaceColor;
    TColor HighlightedColor;
    TColor ShadowedColor;
    TColor InactiveColor;
};
inline constexpr TKnobSettings kFrequencyKnob{
    1, 1000, 1000, clBlack, kFrequencyRanges[kInitialRange].FaceColor, clSilver, clSilver, clWhite};
