#include "qt/KnobWidget.h"

#include "qt/Application.h"
#include "qt/Controls.h"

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

bool ButtonOf(Qt::MouseButton b, TMouseButton& out) {
    switch (b) {
    case Qt::LeftButton: out = TMouseButton::mbLeft; return true;
    case Qt::RightButton: out = TMouseButton::mbRight; return true;
    case Qt::MiddleButton: out = TMouseButton::mbMiddle; return true;
    default: return false;
    }
}

// The virtual key code of a Qt key, as the knob and its OnKeyDown handler
// see it; 0 for keys that have none here.
std::uint16_t VirtualKeyOf(int key) {
    // Letters and digits share their codes with the virtual keys.
    if ((key >= Qt::Key_0 && key <= Qt::Key_9) || (key >= Qt::Key_A && key <= Qt::Key_Z))
        return static_cast<std::uint16_t>(key);
    if (key >= Qt::Key_F1 && key <= Qt::Key_F24) return static_cast<std::uint16_t>(112 + (key - Qt::Key_F1));
    switch (key) {
    case Qt::Key_Backspace: return 8;
    case Qt::Key_Tab:
    case Qt::Key_Backtab: return 9;
    case Qt::Key_Return:
    case Qt::Key_Enter: return VK_RETURN;
    case Qt::Key_Shift: return 16;
    case Qt::Key_Control: return 17;
    case Qt::Key_Alt: return 18;
    case Qt::Key_Pause: return 19;
    case Qt::Key_Escape: return 27;
    case Qt::Key_Space: return 32;
    case Qt::Key_PageUp: return VK_PRIOR;
    case Qt::Key_PageDown: return VK_NEXT;
    case Qt::Key_End: return VK_END;
    case Qt::Key_Home: return VK_HOME;
    case Qt::Key_Left: return VK_LEFT;
    case Qt::Key_Up: return VK_UP;
    case Qt::Key_Right: return VK_RIGHT;
    case Qt::Key_Down: return VK_DOWN;
    case Qt::Key_Insert: return 45;
    case Qt::Key_Delete: return 46;
    default: return 0;
    }
}

bool IsKnobKey(std::uint16_t key) { return key >= VK_PRIOR && key <= VK_DOWN; }

} // namespace

TKnobWidget::TKnobWidget(QWidget* parent) : QWidget(parent) {
    // A click does not focus the knob by itself: the knob takes the focus on
    // a left press inside its face, and only then. Whether Tab reaches it is
    // its TabStop, which the knob sets as it is made.
    setMouseTracking(true);
    setAttribute(Qt::WA_OpaquePaintEvent);
    fKnob = std::make_unique<TPelkKnob>(*this);
    fVisibleNotified = !isHidden();
    InstallKnobAccessibility();
}

TKnobWidget::~TKnobWidget() {
    // The knob goes before the QObject that would end the watch.
    disconnect(fLabelWatch);
}

void TKnobWidget::NotifyCreated() {
    if (fCreated) return;
    fCreated = true;
    fKnob->WMCreate();
    fNotifiedSize = size();
    fKnob->WMSize();
}

void TKnobWidget::AttachLabel(TLabel* label) { fKnob->SetPositionLabel(label); }

void TKnobWidget::PositionLabelChanged(TKnobLabel* label) {
    disconnect(fLabelWatch);
    auto* object = dynamic_cast<QObject*>(label);
    if (!object) return;
    // The identity is taken now: when `destroyed` arrives the label's own
    // parts are gone, and even converting its pointer would touch them.
    TObject* const identity = label->LabelObject();
    fLabelWatch = connect(object, &QObject::destroyed, this, [this, identity] {
        fKnob->Notification(identity, TOperation::opRemove);
    }, Qt::DirectConnection);
}

void TKnobWidget::SetTabStop(bool value) { setFocusPolicy(value ? Qt::TabFocus : Qt::NoFocus); }

void TKnobWidget::SetBounds(std::int32_t left, std::int32_t top, std::int32_t width, std::int32_t height) {
    if (QRect(left, top, width, height) == geometry()) return;
    setGeometry(left, top, width, height);
    // Deliver the size notification now, nested, as the knob expects; Qt's
    // own resize event for the same size is then recognised and skipped.
    NotifySize();
}

void TKnobWidget::SetFocus() { setFocus(Qt::MouseFocusReason); }


bool TKnobWidget::EllipseContains(std::int32_t x, std::int32_t y, bool& inside) {
    inside = false;
    if (width() <= 0 || height() <= 0) return false;
    inside = PointInEllipse(width(), height(), x, y);
    return true;
}

void TKnobWidget::NotifySize() {
    if (fCreated && size() != fNotifiedSize) {
        fNotifiedSize = size();
        fKnob->WMSize();
    }
}

void TKnobWidget::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    NotifySize();
}

void TKnobWidget::showEvent(QShowEvent* event) {
    NotifyCreated();
    QWidget::showEvent(event);
}

bool TKnobWidget::event(QEvent* event) {
    switch (event->type()) {
    case QEvent::ShowToParent:
    case QEvent::HideToParent:
        // Sent when the widget itself is shown or hidden (not when its window
        // is); Qt also sends it when the window first shows a child that was
        // never hidden, so only a real change of Visible reaches the knob.
        if (!isHidden() != fVisibleNotified) {
            fVisibleNotified = !isHidden();
            fKnob->CMVisibleChanged();
        }
        break;
    default: break;
    }
    return QWidget::event(event);
}

void TKnobWidget::changeEvent(QEvent* event) {
    if (event->type() == QEvent::EnabledChange) fKnob->CMEnabledChanged();
    // The parent's colour reaches the knob as a palette change (or a move to
    // another parent): the knob fills its square with it and repaints. Any
    // other palette change may alter the system colours: repaint.
    if ((event->type() == QEvent::PaletteChange || event->type() == QEvent::ParentChange) && fRaster) {
        if (ParentColor() != fSurfaceParentColor) {
            fSurfaceParentColor = ParentColor();
            fKnob->CMParentColorChanged();
        } else {
            Invalidate();
        }
    }
    QWidget::changeEvent(event);
}

namespace {
// The focus moving between the window's controls, not the window being
// deactivated, or a popup menu opening over it.
bool MovesWithinTheWindow(const QFocusEvent* event) {
    return event->reason() != Qt::ActiveWindowFocusReason && event->reason() != Qt::PopupFocusReason;
}
} // namespace

// OnEnter and OnExit come in pairs. The knob is entered when the focus
// comes to it, also as its window is activated (it may have been given the
// focus while the window was in the background); it is left when the focus
// moves on within the window. The window losing and regaining activation,
// or a popup over it, leaves the knob entered, and its return is no second
// enter.
void TKnobWidget::focusInEvent(QFocusEvent* event) {
    RunHandled([this] { fKnob->WMSetFocus(); });
    if (!fEntered) {
        fEntered = true;
        RunHandled([this] { fKnob->DoEnter(); });
    }
    QWidget::focusInEvent(event);
}

void TKnobWidget::focusOutEvent(QFocusEvent* event) {
    RunHandled([this] { fKnob->WMKillFocus(); });
    if (fEntered && MovesWithinTheWindow(event)) {
        fEntered = false;
        RunHandled([this] { fKnob->DoExit(); });
    }
    QWidget::focusOutEvent(event);
}

void TKnobWidget::leaveEvent(QEvent* event) {
    RunHandled([this] { fKnob->CMMouseLeave(); });
    QWidget::leaveEvent(event);
}

// Qt keeps sending moves and the release to the widget that took the press
// (its implicit grab), also outside it, as a drag needs.
void TKnobWidget::Press(QMouseEvent* event, bool armsClick) {
    TMouseButton b;
    if (!ButtonOf(event->button(), b)) return QWidget::mousePressEvent(event);
    if (b == TMouseButton::mbLeft) fClickArmed = armsClick;
    const QPoint p = event->position().toPoint();
    RunHandled([&] { fKnob->MouseDown(b, ShiftOf(event->modifiers(), event->buttons()), p.x(), p.y()); });
}

// A left press anywhere on the control arms a click, face or corner.
void TKnobWidget::mousePressEvent(QMouseEvent* event) { Press(event, true); }

// The second press of a double click is a press like any other, except that
// its release is no click.
void TKnobWidget::mouseDoubleClickEvent(QMouseEvent* event) { Press(event, false); }

void TKnobWidget::mouseReleaseEvent(QMouseEvent* event) {
    TMouseButton b;
    if (!ButtonOf(event->button(), b)) return QWidget::mouseReleaseEvent(event);
    const QPoint p = event->position().toPoint();
    if (b == TMouseButton::mbLeft && fClickArmed) {
        fClickArmed = false;
        if (rect().contains(p)) RunHandled([this] { fKnob->Click(); });
    }
    RunHandled([&] { fKnob->MouseUp(b, ShiftOf(event->modifiers(), event->buttons()), p.x(), p.y()); });
}

void TKnobWidget::mouseMoveEvent(QMouseEvent* event) {
    const QPoint p = event->position().toPoint();
    RunHandled([&] { fKnob->MouseMove(ShiftOf(event->modifiers(), event->buttons()), p.x(), p.y()); });
}

void TKnobWidget::keyPressEvent(QKeyEvent* event) {
    const std::uint16_t code = VirtualKeyOf(event->key());
    std::uint16_t key = code;
    RunHandled([&] { fKnob->KeyDown(key, ShiftOf(event->modifiers(), Qt::NoButton)); });
    // The characters the key types come after it.
    for (QChar c : event->text()) {
        char16_t ch = c.unicode();
        RunHandled([&] { fKnob->KeyPress(ch); });
    }
    // Used when it moved the knob or the handler took it; otherwise it goes
    // on to the parent as an unhandled key.
    if (IsKnobKey(key) || key != code)
        event->accept();
    else
        QWidget::keyPressEvent(event);
}

void TKnobWidget::keyReleaseEvent(QKeyEvent* event) {
    // A held key repeats its press only.
    if (event->isAutoRepeat()) return QWidget::keyReleaseEvent(event);
    std::uint16_t key = VirtualKeyOf(event->key());
    RunHandled([&] { fKnob->KeyUp(key, ShiftOf(event->modifiers(), Qt::NoButton)); });
    QWidget::keyReleaseEvent(event);
}

// The knob has no wheel handling: the wheel goes to the parent.
void TKnobWidget::wheelEvent(QWheelEvent* event) { event->ignore(); }
