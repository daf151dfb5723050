// The knob's model: properties, their writers, SetParams and the arithmetic
// between positions and angles. Input handling lives in KnobInput.cpp and
// drawing in KnobPaint.cpp.
#include "knob/uPelkKnob.h"

#include "knob/KnobMath.h"

#include <cmath>
#include <cstdint>
#include <string>

TPelkKnob::TPelkKnob(TKnobHost& host) : fHost(host) {
    // A new knob is 40 x 40. Min, Max and Position are stored directly by the
    // member initialisers: no SetParams, no angle and no event yet.
    fHost.SetBounds(fHost.Left(), fHost.Top(), 40, 40);
    fHost.SetTabStop(true);
}

void TPelkKnob::SetPosition(std::int32_t value) { SetParams(value, fMin, fMax); }
void TPelkKnob::SetMin(std::int32_t value) { SetParams(fPosition, value, fMax); }
void TPelkKnob::SetMax(std::int32_t value) { SetParams(fPosition, fMin, value); }

void TPelkKnob::SetCaption(const std::string& value) {
    if (value == fCaption) return;
    fCaption = value;
    CMTextChanged();
}

void TPelkKnob::SetLineColor(TColor value) {
    // A pointer in the face colour would be invisible: refuse it.
    if (value != fLineColor && value != FfaceColor) {
        fLineColor = value;
        fHost.Invalidate();
    }
}

void TPelkKnob::SetfaceColor(TColor value) {
    FfaceColor = value;
    fHost.Invalidate();
}

void TPelkKnob::SetHighlightedColor(TColor value) {
    FHighlightedColor = value;
    fHost.Invalidate();
}

void TPelkKnob::SetshadowedColor(TColor value) {
    FshadowedColor = value;
    fHost.Invalidate();
}

void TPelkKnob::SetInactiveColor(TColor value) {
    FInactiveColor = value;
    fHost.Invalidate();
}

void TPelkKnob::SetStateColorEna(bool value) { FStateColorEna = value; }

void TPelkKnob::SetSpringLoaded(bool value) {
    fSpringLoaded = value;
    if (value) SetPosition(0);
}

void TPelkKnob::SetPositionLabel(TKnobLabel* value) {
    fPositionLabel = value;
    fPositionLabelObject = value ? value->LabelObject() : nullptr;
    fHost.PositionLabelChanged(fPositionLabel);
    if (fPositionLabel) UpdatePositionLabel(fPosition);
}

void TPelkKnob::Notification(TObject* AComponent, TOperation Operation) {
    // Compared with the identity kept at attach time: the label that is going
    // must not be called.
    if (Operation == TOperation::opRemove && fPositionLabel && AComponent == fPositionLabelObject)
        SetPositionLabel(nullptr);
}

void TPelkKnob::SetParams(std::int32_t position, std::int32_t minimum, std::int32_t maximum) {
    if (minimum != fMin) {
        fMin = minimum;
        CalcAngleInterval();
    }
    if (maximum != fMax) {
        fMax = maximum;
        CalcAngleInterval();
    }
    if (fAngleInterval >= 0.0f) {
        if (position < fMin) position = fMin;
        if (position > fMax) position = fMax;
    } else {
        // Reversed range (Max < Min): beyond either end goes to the opposite end.
        if (position > fMin) position = fMax;
        if (position < fMax) position = fMin;
    }
    fPosition = position;
    CalcAngle();
    DrawIndicatorNow();
    UpdatePositionLabel(fPosition);
    fHost.ParamsChanged();
    if (OnChange) OnChange(this);
}

void TPelkKnob::CalcAngleInterval() {
    const std::int64_t span = std::int64_t(fMax) - fMin;
    fAngleInterval = span == 0 ? 0.0f : static_cast<float>(300.0 / static_cast<double>(span));
}

void TPelkKnob::CalcAngle() {
    const double offset = static_cast<double>(std::int64_t(fPosition) - fMin);
    fAngle = SaturateToInt32(240 - std::int64_t(RoundToInt32(offset * static_cast<double>(fAngleInterval))));
}

std::int32_t TPelkKnob::AngleToPosition(std::int32_t angle) const {
    if (fAngleInterval == 0.0f) return fMin;
    const double steps = static_cast<double>(240 - std::int64_t(angle)) / static_cast<double>(fAngleInterval);
    const std::int32_t position = RoundToInt32(static_cast<double>(fMin) + std::nearbyint(steps));
    // Above 2^24 units the 32-bit interval is coarser than one unit, and the
    // sweep's ends map a little past Min or Max: bring them back.
    const std::int32_t low = fMin < fMax ? fMin : fMax;
    const std::int32_t high = fMin < fMax ? fMax : fMin;
    return position < low ? low : position > high ? high : position;
}

void TPelkKnob::UpdatePositionLabel(std::int32_t position) {
    if (!fPositionLabel) return;
    // "%d " followed by the caption as plain text (never used as a format).
    fPositionLabel->SetCaption(std::to_string(position) + ' ' + fCaption);
}

void TPelkKnob::WMCreate() {
    CalcAngleInterval();
    CalcAngle();
}

void TPelkKnob::CMTextChanged() { UpdatePositionLabel(fPosition); }

void TPelkKnob::DrawIndicatorNow() {
    DrawIndicator(fHost.Canvas());
    fHost.Flush();
}

void TPelkKnob::DrawBorderNow() {
    DrawBorder(fHost.Canvas());
    fHost.Flush();
}
