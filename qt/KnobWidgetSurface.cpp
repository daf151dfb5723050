// The knob widget's drawing surface: the retained picture the knob draws
// into, the canvas over it, and showing it on screen.
//
// The picture lives in a raster canvas of the widget's size times the
// screen's pixel ratio, so a high-density screen gets a picture drawn at its
// own resolution. Partial redraws (pointer, ring) change the picture at once
// and ask Qt to show just the pixels they changed. Every other paint (first
// show, uncovering, an invalidation) draws the picture through the knob's
// Paint first, over itself and without wiping it, so that what the screen
// shows is always what Paint draws now.
#include "qt/KnobWidget.h"

#include <QPaintEvent>
#include <QPainter>

#include <cmath>

namespace {
TColor FromQColor(const QColor& c) {
    return RGBColor(static_cast<std::uint8_t>(c.red()), static_cast<std::uint8_t>(c.green()),
                    static_cast<std::uint8_t>(c.blue()));
}
} // namespace

// A system colour is one colour, whatever the state of the control that
// draws with it: the palette's active group, never the disabled or inactive
// variant of the moment (the knob shows its state through InactiveColor).
TColor TKnobWidget::SystemColor(std::uint8_t index) const {
    const QPalette& p = palette();
    const auto system = [&p](QPalette::ColorRole role) { return FromQColor(p.color(QPalette::Active, role)); };
    switch (index) {
    case 2: return system(QPalette::Highlight);                      // active caption
    case 4: return system(QPalette::Window);                         // menu
    case 5: return system(QPalette::Base);                           // window
    case 7:                                                          // menu text
    case 8: return system(QPalette::WindowText);                     // window text
    case 13: return system(QPalette::Highlight);                     // highlight
    case 14: return system(QPalette::HighlightedText);               // highlight text
    case 15: return system(QPalette::Button);                        // button face
    case 16: return system(QPalette::Dark);                          // button shadow
    case 17: return FromQColor(p.color(QPalette::Disabled, QPalette::Text)); // grey text
    case 18: return system(QPalette::ButtonText);                    // button text
    case 20: return system(QPalette::Light);                         // button highlight
    case 21: return system(QPalette::Shadow);                        // 3-D dark shadow
    case 22: return system(QPalette::Midlight);                      // 3-D light
    case 23: return system(QPalette::ToolTipText);                   // tooltip text
    case 24: return system(QPalette::ToolTipBase);                   // tooltip background
    default: return TRasterCanvas::DefaultSystemColor(index);
    }
}

// Makes the picture match the widget's size and pixel ratio. A new picture
// starts in the parent's colour (what an erase of the background would
// show in the corners) and is due a full repaint.
bool TKnobWidget::EnsureSurface() {
    if (!fCreated || width() <= 0 || height() <= 0) return false;
    const qreal ratio = devicePixelRatio();
    const int w = static_cast<int>(std::ceil(width() * ratio));
    const int h = static_cast<int>(std::ceil(height() * ratio));
    if (fRaster && fSurfaceRatio == ratio && fRaster->DeviceWidth() == w && fRaster->DeviceHeight() == h) return true;

    fRaster = std::make_unique<TRasterCanvas>(w, h, ratio);
    fRaster->SetPalette([this](std::uint8_t index) { return SystemColor(index); });
    fSurfaceParentColor = ParentColor();
    fRaster->Fill(fSurfaceParentColor);
    fRaster->TakeChangedRect();
    fImage = QImage(reinterpret_cast<uchar*>(fRaster->Bits()), w, h, w * 4, QImage::Format_RGB32);
    fImage.setDevicePixelRatio(ratio);
    fSurfaceRatio = ratio;
    fFullPaintDue = true;
    update();
    return true;
}

void TKnobWidget::Invalidate() {
    fFullPaintDue = true;
    update();
}

TCanvas& TKnobWidget::Canvas() {
    if (!EnsureSurface()) return fNullCanvas;
    return *fRaster;
}

void TKnobWidget::Flush() {
    if (!fRaster) return;
    const TRect r = fRaster->TakeChangedRect();
    if (r.Left >= r.Right || r.Top >= r.Bottom) return;
    // Buffer pixels to the logical pixels that contain them.
    const int l = static_cast<int>(std::floor(r.Left / fSurfaceRatio));
    const int t = static_cast<int>(std::floor(r.Top / fSurfaceRatio));
    const int rr = static_cast<int>(std::ceil(r.Right / fSurfaceRatio));
    const int b = static_cast<int>(std::ceil(r.Bottom / fSurfaceRatio));
    const QRect changed(l, t, rr - l, b - t);
    fFlushed += changed;
    update(changed);
}

TColor TKnobWidget::ParentColor() const {
    const QWidget* p = parentWidget();
    return FromQColor((p ? p->palette() : palette()).color(QPalette::Window));
}

void TKnobWidget::paintEvent(QPaintEvent* event) {
    if (!EnsureSurface()) return;
    // A paint that only shows what partial redraws changed copies the
    // picture; anything the platform asks for is painted afresh.
    if (fFullPaintDue || !(event->region() - fFlushed).isEmpty()) {
        fFullPaintDue = false;
        fKnob->Paint(*fRaster);
        fRaster->TakeChangedRect();
    }
    fFlushed = QRegion();
    QPainter painter(this);
    const QRect r = event->rect();
    const QRectF source(r.x() * fSurfaceRatio, r.y() * fSurfaceRatio, r.width() * fSurfaceRatio,
                        r.height() * fSurfaceRatio);
    painter.drawImage(QRectF(r), fImage, source);
}
