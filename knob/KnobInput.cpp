// The knob's input: pointer, keys, focus, leave, enabled, visible and the
// rule that keeps the control square.
#include "knob/KnobMath.h"
#include "knob/uPelkKnob.h"

#include <cmath>
#include <cstdint>
#include <limits>
#include <numbers>

namespace {

// Where a key's sum (formed in 64 bits) puts the knob. A sum past the 32-bit
// range lies beyond both ends of any range; the clamping rule, normal or
// reversed, sends a value above both ends to Max and one below both ends to
// Min, so that end is the answer. Anything else goes to SetPosition as it is.
std::int32_t KeyTarget(std::int32_t min, std::int32_t max, std::int64_t sum) {
    if (sum > std::numeric_limits<std::int32_t>::max()) return max;
    if (sum < std::numeric_limits<std::int32_t>::min()) return min;
    return static_cast<std::int32_t>(sum);
}

} // namespace

void TPelkKnob::MouseMove(TShiftState Shift, std::int32_t X, std::int32_t Y) {
    const std::int32_t cx = fHost.Width() / 2;
    const std::int32_t cy = fHost.Height() / 2;
    if (X == cx) {
        // The vertical line through the centre: no division by zero.
        fMouseAngle = Y > cy ? 240 : 90;
    } else {
        const double dy = static_cast<double>(std::int64_t(cy) - Y);
        const double dx = static_cast<double>(std::int64_t(X) - cx);
        fMouseAngle = RoundToInt32(std::atan(dy / dx) * 180.0 / std::numbers::pi);
        if (X < cx) fMouseAngle = (fMouseAngle + 540) % 360;
    }
    // The bottom gap: its left half snaps to Min, its right half to Max.
    if (fMouseAngle > 240 && fMouseAngle <= 270) fMouseAngle = 240;
    if (fMouseAngle < -60) fMouseAngle = -60;

    const std::int32_t p = AngleToPosition(fMouseAngle);
    if (fDragging && p != fPosition) SetPosition(p);
    UpdatePositionLabel(p);
    if (OnMouseMove) OnMouseMove(this, Shift, X, Y);
}

void TPelkKnob::MouseDown(TMouseButton Button, TShiftState Shift, std::int32_t X, std::int32_t Y) {
    if (Button == TMouseButton::mbLeft) {
        bool inside = false;
        if (fHost.EllipseContains(X, Y, inside) && inside) {
            fHost.SetFocus();
            fDragging = true;
            // The angle of the last pointer move, not one of the pressed point.
            SetPosition(AngleToPosition(fMouseAngle));
            DrawIndicatorNow();
        }
    }
    if (OnMouseDown) OnMouseDown(this, Button, Shift, X, Y);
}

void TPelkKnob::MouseUp(TMouseButton Button, TShiftState Shift, std::int32_t X, std::int32_t Y) {
    if (fDragging) {
        if (fSpringLoaded) {
            SetPosition(0);
        } else {
            const std::int32_t p = AngleToPosition(fMouseAngle);
            if (p != fPosition) SetPosition(p);
        }
        fDragging = false;
    }
    // Fired only after the position has settled, so the value read here is final.
    if (OnMouseUp) OnMouseUp(this, Button, Shift, X, Y);
}

void TPelkKnob::KeyDown(std::uint16_t& Key, TShiftState Shift) {
    if (OnKeyDown) OnKeyDown(this, Key, Shift);
    // The key as the handler left it picks the new position.
    const std::int64_t pos = fPosition;
    switch (Key) {
    case VK_PRIOR: SetPosition(KeyTarget(fMin, fMax, pos + fPageSize)); break;
    case VK_NEXT: SetPosition(KeyTarget(fMin, fMax, pos - fPageSize)); break;
    case VK_END: SetPosition(fMax); break;
    case VK_HOME: SetPosition(fMin); break;
    case VK_LEFT:
    case VK_DOWN: SetPosition(KeyTarget(fMin, fMax, pos - 1)); break;
    case VK_UP:
    case VK_RIGHT: SetPosition(KeyTarget(fMin, fMax, pos + 1)); break;
    default: break;
    }
}

void TPelkKnob::Click() {
    if (OnClick) OnClick(this);
}

void TPelkKnob::DoEnter() {
    if (OnEnter) OnEnter(this);
}

void TPelkKnob::DoExit() {
    if (OnExit) OnExit(this);
}

void TPelkKnob::KeyPress(char16_t& Key) {
    if (OnKeyPress) OnKeyPress(this, Key);
}

void TPelkKnob::KeyUp(std::uint16_t& Key, TShiftState Shift) {
    if (OnKeyUp) OnKeyUp(this, Key, Shift);
}

// The knob claims the arrow keys, whatever the default answer. Qt has no
// dialog-code query: it gives every key to the focused widget first, so the
// widget never needs to ask; the answer is kept as part of the knob's
// published behaviour, for a host that moves the focus with the arrows.
std::uint32_t TPelkKnob::WMGetDlgCode(std::uint32_t /*defaultAnswer*/) { return DLGC_WANTARROWS; }

void TPelkKnob::WMSetFocus() { DrawBorderNow(); }

void TPelkKnob::WMKillFocus() {
    fDragging = false;
    if (fSpringLoaded) SetPosition(0);
    DrawBorderNow();
}

void TPelkKnob::CMMouseLeave() { UpdatePositionLabel(fPosition); }

void TPelkKnob::CMEnabledChanged() { DrawBorderNow(); }

void TPelkKnob::CMVisibleChanged() {
    if (fPositionLabel) fPositionLabel->SetVisible(fHost.Visible());
}

void TPelkKnob::WMSize() {
    const std::int32_t d0 = fDiameter;
    const std::int32_t h = fHost.Height();
    const std::int32_t w = fHost.Width();
    std::int32_t d = d0;
    if (d0 < h || d0 < w)
        d = h > w ? h : w;
    else if (d0 > h || d0 > w)
        d = h < w ? h : w;
    fHost.SetBounds(fHost.Left(), fHost.Top(), d, d);
    fDiameter = d;
    fRadius = d / 2;
}
