// The properties the panel's window gives its knob, in the order its layout
// applies them: Max before Min, the caption and colours, then Position.
#pragma once

#include "knob/uPelkKnob.h"
#include "panel/FrequencyRanges.h"

// The face of the range checked when the window opens.
inline constexpr TColor kPanelKnobFace = kFrequencyRanges[kInitialRange].FaceColor;

inline void ApplyPanelKnobLayout(TPelkKnob& knob) {
    knob.SetMax(1000);
    knob.SetMin(1);
    knob.SetLineColor(clBlack);
    knob.SetfaceColor(kPanelKnobFace);
    knob.SetHighlightedColor(clSilver);
    knob.SetshadowedColor(clSilver);
    knob.SetInactiveColor(clWhite);
}
