// TPelkKnob: a rotary knob holding an integer Position between Min and Max,
// shown as a pointer on a bevelled disc over a 300-degree sweep.
//
// Angles are whole degrees counter-clockwise from 3 o'clock with y up on the
// screen: Min sits at 240 (7 o'clock), Max at -60 (5 o'clock). Every change
// of position or range passes through SetParams, which ends in exactly one
// OnChange.
//
// The class is toolkit-free. Its surroundings (size, focus, the drawing
// surface) come through TKnobHost; the input handlers below are called by
// whatever delivers the platform's events.
#pragma once

#include "knob/KnobHost.h"
#include "core/Canvas.h"
#include "core/Classes.h"
#include "core/Graphics.h"

#include <cstdint>
#include <string>

class TPelkKnob : public TObject {
public:
    // The constructor applies the defaults of a new knob: 40 x 40, Min 0,
    // Max 127, Position 0 (stored without SetParams), PageSize 10, ...
    explicit TPelkKnob(TKnobHost& host);

    // --- published properties ---
    std::int32_t Max() const { return fMax; }
    void SetMax(std::int32_t value);
    std::int32_t Min() const { return fMin; }
    void SetMin(std::int32_t value);
    const std::string& Caption() const { return fCaption; }
    void SetCaption(const std::string& value); // a change delivers CMTextChanged
    TColor LineColor() const { return fLineColor; }
    void SetLineColor(TColor value);
    TColor faceColor() const { return FfaceColor; }
    void SetfaceColor(TColor value);
    TColor HighlightedColor() const { return FHighlightedColor; }
    void SetHighlightedColor(TColor value);
    TColor shadowedColor() const { return FshadowedColor; }
    void SetshadowedColor(TColor value);
    TColor InactiveColor() const { return FInactiveColor; }
    void SetInactiveColor(TColor value);
    bool StateColorEna() const { return FStateColorEna; }
    void SetStateColorEna(bool value);
    std::int32_t Position() const { return fPosition; }
    void SetPosition(std::int32_t value);
    std::uint16_t PageSize() const { return fPageSize; }
    void SetPageSize(std::uint16_t value) { fPageSize = value; }
    TKnobLabel* PositionLabel() const { return fPositionLabel; }
    void SetPositionLabel(TKnobLabel* value);
    bool SpringLoaded() const { return fSpringLoaded; }
    void SetSpringLoaded(bool value);

    TNotifyEvent OnChange;

    // Events every control has, fired at the moments the platform fires them:
    // the host calls the matching methods below.
    TNotifyEvent OnClick;
    TNotifyEvent OnEnter;
    TNotifyEvent OnExit;
    TMouseEvent OnMouseDown;
    TMouseEvent OnMouseUp;
    TMouseMoveEvent OnMouseMove;
    TKeyEvent OnKeyDown;
    TKeyPressEvent OnKeyPress;
    TKeyEvent OnKeyUp;

    // Inherited control properties, kept by the host.
    bool Enabled() const { return fHost.Enabled(); }
    void SetEnabled(bool value) { fHost.SetEnabled(value); }
    bool Visible() const { return fHost.Visible(); }
    void SetVisible(bool value) { fHost.SetVisible(value); }
    bool TabStop() const { return fHost.TabStop(); }
    void SetTabStop(bool value) { fHost.SetTabStop(value); }
    bool Focused() const { return fHost.Focused(); }
    std::int32_t Width() const { return fHost.Width(); }
    std::int32_t Height() const { return fHost.Height(); }
    TRect ClientRect() const { return {0, 0, fHost.Width(), fHost.Height()}; }

    // --- removal of a component of the same owner ---
    void Notification(TObject* AComponent, TOperation Operation);

    // --- full repaint, called by the host's paint cycle ---
    void Paint(TCanvas& canvas);

    // --- input handlers ---
    void MouseDown(TMouseButton Button, TShiftState Shift, std::int32_t X, std::int32_t Y);
    void MouseUp(TMouseButton Button, TShiftState Shift, std::int32_t X, std::int32_t Y);
    void MouseMove(TShiftState Shift, std::int32_t X, std::int32_t Y);
    void KeyDown(std::uint16_t& Key, TShiftState Shift);

    // --- what every control does, called by the host ---
    // A left-button release inside the client rectangle after a left press
    // on the control; fired before the release's own handling (MouseUp).
    void Click();
    // The focus moved to the control, or away from it, within its window.
    void DoEnter();
    void DoExit();
    // A typed character, after the key's KeyDown.
    void KeyPress(char16_t& Key);
    // A key released (not an auto-repeat).
    void KeyUp(std::uint16_t& Key, TShiftState Shift);

    // --- window notifications ---
    void WMCreate();
    void WMSize();
    void WMSetFocus();
    void WMKillFocus();
    static constexpr std::uint32_t DLGC_WANTARROWS = 1;
    std::uint32_t WMGetDlgCode(std::uint32_t defaultAnswer);
    void CMMouseLeave();
    void CMEnabledChanged();
    void CMVisibleChanged();
    void CMParentColorChanged();
    void CMTextChanged();

    // --- read-only views of the private state, for the host and for tests ---
    float AngleInterval() const { return fAngleInterval; }
    std::int32_t Angle() const { return fAngle; }
    std::int32_t MouseAngle() const { return fMouseAngle; }
    bool Dragging() const { return fDragging; }
    std::int32_t Diameter() const { return fDiameter; }
    std::int32_t Radius() const { return fRadius; }
    TPoint IndicatorInnerPosition() const { return fIndicatorInnerPosition; }
    TPoint IndicatorOuterPosition() const { return fIndicatorOuterPosition; }
    std::int32_t AngleToPosition(std::int32_t angle) const;

private:
    void SetParams(std::int32_t position, std::int32_t minimum, std::int32_t maximum);
    void CalcAngleInterval();
    void CalcAngle();
    void UpdatePositionLabel(std::int32_t position);
    void DrawFace(TCanvas& canvas);
    void DrawBorder(TCanvas& canvas);
    void DrawIndicator(TCanvas& canvas);
    // The partial redraws outside the paint cycle: straight onto the
    // surface, then flushed so that the screen shows them at its next paint.
    void DrawBorderNow();
    void DrawIndicatorNow();

    TKnobHost& fHost;
    TColor fLineColor = clActiveCaption;
    std::int32_t fMin = 0;
    std::int32_t fMax = 127;
    std::int32_t fPosition = 0;
    TKnobLabel* fPositionLabel = nullptr;
    TObject* fPositionLabelObject = nullptr; // its identity, taken when it was attached
    bool fSpringLoaded = false;
    std::uint16_t fPageSize = 10;
    std::int32_t fDiameter = 0;
    std::int32_t fRadius = 20;
    float fAngleInterval = 0.0f;
    std::int32_t fAngle = 0;
    std::int32_t fMouseAngle = 0;
    bool fDragging = false;
    TPoint fIndicatorInnerPosition{};
    TPoint fIndicatorOuterPosition{};
    TColor FfaceColor = clBtnFace;
    TColor FshadowedColor = clBtnShadow;
    TColor FHighlightedColor = clBtnHighlight;
    TColor FInactiveColor = clBtnShadow;
    bool FStateColorEna = true;
    std::string fCaption;
};
