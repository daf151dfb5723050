/*
 * Hosts a TPelkKnob inside a Qt widget. Qt's events are translated into the knob's own calls, with
 * shift states, buttons and key codes mapped by the helpers at the top, and the knob gets this
 * widget as its host on construction. Size notifications start with CreateHandle on the first
 * show; before that, fCreated holds them back. SetBounds and resizeEvent share fNotifiedSize, so
 * whichever sees a new size first reports it and the other stays silent.
 */
#include "platform/KnobWidget.h"

#include "platform/Controls.h"

#include <QKeyEvent>
#include <QMouseEvent>

namespace {

TShiftState ShiftOf(Qt::KeyboardModifiers mods, Qt::MouseButtons buttons) {
    TShiftState s = 0;
    if (mods & Qt::ShiftModifier) s |= ssShift;
    if (mods & Qt::AltModifier) s |= ssAlt;
    if (mods & Qt::ControlModifier) s |= ssCtrl;
    if (buttons & Qt::LeftButton) s |= ssLeft;
    if (buttons & Qt::RightButton) s |= ssRight;
    if (buttons & Qt::MiddleButton) s |= ssMiddle;
    return s;
}

// Returns false for other buttons and leaves out unset, so callers must not read it then.
bool ButtonOf(Qt::MouseButton b, TMouseButton& out) {
    switch (b) {
    case Qt::LeftButton: out = TMouseButton::mbLeft; return true;
    case Qt::RightButton: out = TMouseButton::mbRight; return true;
    case Qt::MiddleButton: out = TMouseButton::mbMiddle; return true;
    default: return false;
    }
}

// 0 means that the key has no mapping.
std::uint16_t VirtualKeyOf(int key) {
    switch (key) {
    case Qt::Key_PageUp: return VK_PRIOR;
    case Qt::Key_PageDown: return VK_NEXT;
    case Qt::Key_End: return VK_END;
    case Qt::Key_Home: return VK_HOME;
    case Qt::Key_Left: return VK_LEFT;
    case Qt::Key_Up: return VK_UP;
    case Qt::Key_Right: return VK_RIGHT;
    case Qt::Key_Down: return VK_DOWN;
    case Qt::Key_Return:
    case Qt::Key_Enter: return VK_RETURN;
    default: return 0;
    }
}

} // namespace

TKnobWidget::TKnobWidget(QWidget* parent) : QWidget(parent) {
    setFocusPolicy(Qt::StrongFocus);
    // Moves must reach the knob with no button held, too.
    setMouseTracking(true);
    setAttribute(Qt::WA_OpaquePaintEvent);
    fKnob = std::make_unique<TPelkKnob>(*this);
}

TKnobWidget::~TKnobWidget() = default;

void TKnobWidget::CreateHandle() {
    if (fCreated) return;
    fCreated = true;
    fKnob->WMCreate();
    // Recorded before WMSize runs, so that a resize event for this same size is not reported
    // again, even one raised from inside that call.
    fNotifiedSize = size();
    fKnob->WMSize();
}

void TKnobWidget::AttachLabel(TLabel* label) {
    if (label) {
        // The direct connection tells the knob while the label is being destroyed, before its
        // memory is gone. Connections to earlier labels remain, so the notification may name a
        // label that has since been replaced.
        connect(label, &QObject::destroyed, this, [this, label] {
            fKnob->Notification(label, TOperation::opRemove);
        }, Qt::DirectConnection);
    }
    fKnob->SetPositionLabel(label);
}

void TKnobWidget::SetBounds(std::int32_t left, std::int32_t top, std::int32_t width, std::int32_t height) {
    if (QRect(left, top, width, height) == geometry()) return;
    setGeometry(left, top, width, height);
    // Deliver the size notification now, nested, as the knob expects; Qt's
    // own resize event for the same size is then recognised and skipped.
    if (fCreated && size() != fNotifiedSize) {
        fNotifiedSize = size();
        fKnob->WMSize();
    }
}

void TKnobWidget::SetFocus() { setFocus(Qt::MouseFocusReason); }


// The result says whether the widget has an area at all; inside holds the answer. In a 10 by 10
// widget, pixel (0, 4) gives dx = -0.9 and dy = -0.1, a sum of 0.82, so it is inside. Pixel (0, 0)
// gives 1.62 and is outside.
bool TKnobWidget::EllipseContains(std::int32_t x, std::int32_t y, bool& inside) {
    const double w = width(), h = height();
    inside = false;
    if (w <= 0 || h <= 0) return false;
    // Pixel centres inside the ellipse inscribed in the client rectangle.
    const double dx = (x + 0.5 - w / 2) / (w / 2);
    const double dy = (y + 0.5 - h / 2) / (h / 2);
    inside = dx * dx + dy * dy <= 1.0;
    return true;
}



void TKnobWidget::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    if (fCreated && size() != fNotifiedSize) {
        fNotifiedSize = size();
        fKnob->WMSize();
    }
}

void TKnobWidget::showEvent(QShowEvent* event) {
    // The knob must have had its creation and first size calls before it hears that it is visible.
    CreateHandle();
    QWidget::showEvent(event);
    // Spontaneous events come from the window system, for example on restoring a minimised window,
    // and are not a change of the widget's own visibility.
    if (!event->spontaneous()) fKnob->CMVisibleChanged();
}

void TKnobWidget::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    if (!event->spontaneous()) fKnob->CMVisibleChanged();
}

void TKnobWidget::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::EnabledChange) fKnob->CMEnabledChanged();
}

void TKnobWidget::focusInEvent(QFocusEvent* event) {
    fKnob->WMSetFocus();
    QWidget::focusInEvent(event);
}

void TKnobWidget::focusOutEvent(QFocusEvent* event) {
    fKnob->WMKillFocus();
    QWidget::focusOutEvent(event);
}

void TKnobWidget::leaveEvent(QEvent* event) {
    fKnob->CMMouseLeave();
    QWidget::leaveEvent(event);
}

void TKnobWidget::mousePressEvent(QMouseEvent* event) {
    TMouseButton b;
    if (!ButtonOf(event->button(), b)) return;
    const QPoint p = event->position().toPoint();
    // On a press, buttons() already includes the button going down; on a release it no longer
    // includes the one let go. A plain left click thus has ssLeft in MouseDown but not in MouseUp.
    fKnob->MouseDown(b, ShiftOf(event->modifiers(), event->buttons()), p.x(), p.y());
}

// Qt sends a double click in place of the second press, so it is passed on as a press to match the
// release that follows.
void TKnobWidget::mouseDoubleClickEvent(QMouseEvent* event) { mousePressEvent(event); }

void TKnobWidget::mouseReleaseEvent(QMouseEvent* event) {
    TMouseButton b;
    if (!ButtonOf(event->button(), b)) return;
    const QPoint p = event->position().toPoint();
    fKnob->MouseUp(b, ShiftOf(event->modifiers(), event->buttons()), p.x(), p.y());
}

void TKnobWidget::mouseMoveEvent(QMouseEvent* event) {
    const QPoint p = event->position().toPoint();
    fKnob->MouseMove(ShiftOf(event->modifiers(), event->buttons()), p.x(), p.y());
}

void TKnobWidget::keyPressEvent(QKeyEvent* event) {
    std::uint16_t key = VirtualKeyOf(event->key());
    // An unmapped key goes to the base class unless OnKeyDown is set; then KeyDown is called with
    // key 0 and the event is accepted.
    if (key == 0 && !fKnob->OnKeyDown) {
        QWidget::keyPressEvent(event);
        return;
    }
    fKnob->KeyDown(key, ShiftOf(event->modifiers(), Qt::NoButton));
    event->accept();
}

// The knob has no wheel handling: the wheel goes to the parent.
void TKnobWidget::wheelEvent(QWheelEvent* event) { event->ignore(); }
