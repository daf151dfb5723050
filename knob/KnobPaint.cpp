// The knob's drawing: face and bevel, the state ring, and the pointer that
// is erased by overdrawing it in the face colour.
#include "knob/KnobMath.h"
#include "knob/uPelkKnob.h"

#include <cmath>
#include <cstdint>
#include <numbers>

void TPelkKnob::Paint(TCanvas& canvas) {
    DrawFace(canvas);
    DrawBorder(canvas);
    DrawIndicator(canvas);
}

void TPelkKnob::DrawFace(TCanvas& canvas) {
    const std::int32_t W = fHost.Width();
    const std::int32_t H = fHost.Height();
    canvas.SetPenColor(FfaceColor);
    canvas.SetBrushColor(FfaceColor);
    canvas.SetBrushStyle(TBrushStyle::bsSolid);
    canvas.Ellipse(2, 2, W - 2, H - 2);
    canvas.SetPenWidth(2);
    canvas.SetPenColor(FHighlightedColor);
    canvas.Arc(2, 2, W, H, W, 0, 0, H);
    canvas.SetPenColor(FshadowedColor);
    canvas.Arc(1, 1, W - 1, H - 1, 0, H, W, 0);
}

void TPelkKnob::DrawBorder(TCanvas& canvas) {
    const std::int32_t W = fHost.Width();
    const std::int32_t H = fHost.Height();
    const bool enabled = fHost.Enabled();
    canvas.SetPenWidth(1);
    canvas.SetBrushStyle(TBrushStyle::bsClear);
    canvas.SetPenColor(enabled ? clBlack : (FStateColorEna ? FInactiveColor : clBlack));
    canvas.Ellipse(0, 0, W, H);
    canvas.SetPenColor(fHost.Focused() ? clBlack : (FStateColorEna ? FInactiveColor : clBlack));
    canvas.Arc(0, 0, W, H, W, 0, 0, H);
    if (fPositionLabel) fPositionLabel->SetEnabled(enabled);
}

namespace {
// A pointer end's offset from the centre: an integer length times a 32-bit
// float, multiplied exactly and rounded to the nearest integer with halves to
// the even neighbour.
std::int32_t ScaledOffset(std::int32_t length, float factor) {
    return RoundToInt32(static_cast<double>(length) * static_cast<double>(factor));
}
} // namespace

void TPelkKnob::DrawIndicator(TCanvas& canvas) {
    const float a = static_cast<float>(static_cast<double>(fAngle) * std::numbers::pi / 180.0);
    const float c = static_cast<float>(std::cos(static_cast<double>(a)));
    const float s = static_cast<float>(std::sin(static_cast<double>(a)));

    // Erase the old highlight and pointer by drawing them in the face colour.
    TPoint inner = fIndicatorInnerPosition;
    TPoint outer = fIndicatorOuterPosition;
    canvas.SetPenColor(FfaceColor);
    canvas.MoveTo(inner.X + 1, inner.Y + 1);
    canvas.LineTo(outer.X + 1, outer.Y + 1);
    canvas.Polyline(inner, outer);

    const std::int32_t R = fRadius;
    const std::int32_t ri = SaturateToInt32(std::int64_t(R) - 11);
    const std::int32_t ro = SaturateToInt32(std::int64_t(R) - 5);
    inner = {SaturateToInt32(std::int64_t(R) + ScaledOffset(ri, c)),
             SaturateToInt32(std::int64_t(R) - ScaledOffset(ri, s))};
    outer = {SaturateToInt32(std::int64_t(R) + ScaledOffset(ro, c)),
             SaturateToInt32(std::int64_t(R) - ScaledOffset(ro, s))};
    fIndicatorInnerPosition = inner;
    fIndicatorOuterPosition = outer;

    // The highlight sits one pixel right and down, under the pointer.
    canvas.SetPenColor(clBtnHighlight);
    canvas.MoveTo(inner.X + 1, inner.Y + 1);
    canvas.LineTo(outer.X + 1, outer.Y + 1);
    canvas.SetPenColor(fLineColor);
    canvas.Polyline(inner, outer);
}

void TPelkKnob::CMParentColorChanged() {
    TCanvas& canvas = fHost.Canvas();
    canvas.SetBrushColor(fHost.ParentColor());
    canvas.FillRect(ClientRect());
    Paint(canvas);
    fHost.Flush();
}
