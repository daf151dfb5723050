// The properties the panel's window gives its knob, in the order its layout
// applies them: Max before Min, the caption and colours, then Position.
#pragma once

#include "knob/uPelkKnob.h"

inline constexpr TColor kPanelKnobFace = 0x0033A6FB;

inline void ApplyPanelKnobLayout(TPelkKnob& knob) {
    knob.SetMax(1000);
    knob.SetMin(1);
    knob.SetLineColor(clBlack);
    knob.SetfaceColor(kPanelKnobFace);
    knob.SetHighlightedColor(clSilver);
    knob.SetshadowedColor(clSilver);
    knob.SetInactiveColor(clWhite);
}
