// The knob as the window shows it, offscreen: the face colour of the range
// in force, the picture drawn at the screen's pixel ratio, and partial
// redraws that reach the screen without leaving anything stale.
#include "panel/uMainpas.h"

#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QScreen>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>

namespace {

QRgb Rgb(TColor c) { return qRgb(RedOf(c), GreenOf(c), BlueOf(c)); }

// Every pixel within `radius` logical pixels of the knob's centre (well
// inside the pointer's inner end) has the colour `c`.
void ExpectCentreColour(const QImage& image, qreal ratio, TColor c) {
    const int centre = static_cast<int>(61.5 * ratio);
    const int radius = static_cast<int>(30 * ratio);
    int wrong = 0;
    for (int y = centre - radius; y <= centre + radius; ++y)
        for (int x = centre - radius; x <= centre + radius; ++x)
            if (image.pixel(x, y) != Rgb(c) && wrong++ < 3)
                ADD_FAILURE() << "pixel " << x << "," << y << " is " << std::hex << image.pixel(x, y);
    EXPECT_EQ(wrong, 0);
}

QImage Grab(QWidget* w) {
    return w->grab().toImage().convertToFormat(QImage::Format_RGB32);
}

TEST(KnobWidget, WindowShowsTheFaceColourOfTheRangeInForce) {
    TForm1 form([] { return QStringList{}; });
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    const qreal ratio = form.ak1Widget->devicePixelRatio();

    QImage shot = Grab(form.ak1Widget);
    ASSERT_EQ(shot.width(), static_cast<int>(std::ceil(123 * ratio))) << "drawn at the screen's resolution";
    ExpectCentreColour(shot, ratio, 0x0033A6FB); // rb2's orange
    // The pointer at Max (5 o'clock) and the ring, in logical pixels scaled.
    EXPECT_EQ(shot.pixel(static_cast<int>(86 * ratio), static_cast<int>(104 * ratio)), Rgb(clBlack));
    EXPECT_EQ(shot.pixel(static_cast<int>(122 * ratio), static_cast<int>(61 * ratio)), Rgb(clBlack));

    form.rb6->SetChecked(true);
    QCoreApplication::processEvents();
    shot = Grab(form.ak1Widget);
    ExpectCentreColour(shot, ratio, 0x00FA1616); // rb6's blue
}

TEST(KnobWidget, PartialRedrawsReachTheScreenAndLeaveNothingStale) {
    TForm1 form([] { return QStringList{}; });
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    QCoreApplication::processEvents();
    TPelkKnob& knob = *form.ak1;
    const qreal ratio = form.ak1Widget->devicePixelRatio();

    form.ak1Widget->setFocus();
    QCoreApplication::processEvents();
    for (int p = knob.Max(); p >= knob.Min(); p -= 37) {
        knob.SetPosition(p);
        if (p % 3 == 0) QCoreApplication::processEvents();
    }
    knob.SetPosition(333);
    QCoreApplication::processEvents();

    // What the screen shows is what the widget would paint afresh.
    const QPoint at = form.ak1Widget->mapTo(&form, QPoint(0, 0));
    const QRect device(QPointF(at * ratio).toPoint(), QSizeF(QSizeF(123, 123) * ratio).toSize());
    // The offscreen platform's window grab holds only the window's logical
    // size in device pixels; compare the part of the knob that it holds.
    const QRect held = device.intersected(QRect(QPoint(0, 0), form.size()));
    ASSERT_GT(held.height(), 60 * ratio);
    const QImage screen =
        form.screen()->grabWindow(form.winId()).toImage().copy(held).convertToFormat(QImage::Format_RGB32);
    form.ak1Widget->Invalidate(); // a full repaint, over the picture as it is
    const QImage fresh = Grab(form.ak1Widget).copy(held.translated(-device.topLeft()));
    ASSERT_EQ(screen.size(), fresh.size());
    EXPECT_TRUE(screen == fresh);
    const TPoint inner = knob.IndicatorInnerPosition();
    EXPECT_EQ(screen.pixel(static_cast<int>(inner.X * ratio), static_cast<int>(inner.Y * ratio)), Rgb(clBlack));
    EXPECT_EQ(screen.pixel(0, static_cast<int>(61 * ratio)), Rgb(clBlack)) << "focused: the upper-left ring is black";
}

} // namespace

namespace {

TEST(KnobWidget, CornersFollowTheParentsColour) {
    TForm1 form([] { return QStringList{}; });
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    QPalette pal = form.palette();
    pal.setColor(QPalette::Window, QColor(0x12, 0x34, 0x56));
    form.setPalette(pal);
    QCoreApplication::processEvents();
    const QImage shot = Grab(form.ak1Widget);
    const qreal ratio = form.ak1Widget->devicePixelRatio();
    EXPECT_EQ(shot.pixel(1, 1), qRgb(0x12, 0x34, 0x56));
    EXPECT_EQ(shot.pixel(static_cast<int>(121 * ratio), static_cast<int>(121 * ratio)), qRgb(0x12, 0x34, 0x56));
    ExpectCentreColour(shot, ratio, 0x0033A6FB);
}

} // namespace
