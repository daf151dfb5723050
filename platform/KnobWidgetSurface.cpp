// The knob widget's drawing surface: the retained picture the knob draws
// into, the canvas over it, and showing it on screen.
#include "platform/KnobWidget.h"

#include <QPainter>

namespace {
QColor ToQColor(TColor c) { return QColor(RedOf(c), GreenOf(c), BlueOf(c)); }
} // namespace

void TKnobWidget::Invalidate() { update(); }

TCanvas& TKnobWidget::Canvas() { return fNullCanvas; }

void TKnobWidget::Flush() {}

TColor TKnobWidget::ParentColor() const {
    const QWidget* p = parentWidget();
    const QColor c = (p ? p->palette() : palette()).color(QPalette::Window);
    return RGBColor(static_cast<std::uint8_t>(c.red()), static_cast<std::uint8_t>(c.green()),
                    static_cast<std::uint8_t>(c.blue()));
}

void TKnobWidget::paintEvent(QPaintEvent*) {
    // Placeholder picture until the retained image is drawn by the knob.
    QPainter painter(this);
    painter.setPen(Qt::black);
    painter.setBrush(ToQColor(IsSystemColor(fKnob->faceColor()) ? clSilver : fKnob->faceColor()));
    painter.drawEllipse(rect().adjusted(0, 0, -1, -1));
}
