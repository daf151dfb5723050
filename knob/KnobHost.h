// What the knob needs of its surroundings. The Qt widget that shows a knob
// implements these; tests implement them with plain structs.
#pragma once

#include "core/Canvas.h"
#include "core/Classes.h"
#include "core/Graphics.h"

#include <cstdint>
#include <string>

// A label the knob mirrors its position into. The knob never owns it.
class TKnobLabel {
public:
    virtual ~TKnobLabel() = default;
    // The label's identity in removal notifications. The knob asks for it
    // once, when the label is attached: by the time a removal is announced,
    // the label is already partly destroyed and nothing of it may be called.
    virtual TObject* LabelObject() = 0;
    virtual std::string Caption() const = 0;
    virtual void SetCaption(const std::string& text) = 0;
    virtual bool Enabled() const = 0;
    virtual void SetEnabled(bool value) = 0;
    virtual bool Visible() const = 0;
    virtual void SetVisible(bool value) = 0;
};

class TKnobHost {
public:
    virtual ~TKnobHost() = default;

    virtual std::int32_t Left() const = 0;
    virtual std::int32_t Top() const = 0;
    virtual std::int32_t Width() const = 0;
    virtual std::int32_t Height() const = 0;
    // The platform does nothing for unchanged bounds; a change may deliver a
    // nested size notification before this returns.
    virtual void SetBounds(std::int32_t left, std::int32_t top, std::int32_t width, std::int32_t height) = 0;

    virtual bool Enabled() const = 0;
    virtual void SetEnabled(bool value) = 0; // delivers the enabled-changed notification
    virtual bool Visible() const = 0;
    virtual void SetVisible(bool value) = 0; // delivers the visibility-changed notification
    // Whether Tab reaches the control. A press in the knob's face takes the
    // focus either way.
    virtual bool TabStop() const = 0;
    virtual void SetTabStop(bool value) = 0;
    virtual bool Focused() const = 0;
    virtual void SetFocus() = 0; // delivers the focus-gained notification when the focus moves here

    // Ask for a full repaint at the next paint cycle, without erasing first.
    virtual void Invalidate() = 0;
    // The canvas that draws straight onto the control's retained surface.
    virtual TCanvas& Canvas() = 0;
    // Ask for what was drawn onto the surface outside the paint cycle to be
    // shown. The surface already holds it; the screen shows it at the next
    // paint, which repaints only the changed pixels.
    virtual void Flush() = 0;

    // Hit test against the ellipse bounded by the client rectangle
    // (PointInEllipse gives the geometry). Returns false when the test
    // cannot be made; `inside` is then left false.
    virtual bool EllipseContains(std::int32_t x, std::int32_t y, bool& inside) = 0;

    // The parent's background colour.
    virtual TColor ParentColor() const = 0;

    // Told at the end of every update step (a write of the position or the
    // range), before OnChange, also when nothing changed: a host may pass
    // real changes on, to assistive technology for one. Nothing by default.
    virtual void ParamsChanged() {}

    // Told whenever the position label is written (null: detached), however
    // it is attached: a host that learns of a label's destruction watches
    // the label attached now, and reports its removal through the knob's
    // Notification before the label is gone. Nothing by default.
    virtual void PositionLabelChanged(TKnobLabel* label) { (void)label; }
};
