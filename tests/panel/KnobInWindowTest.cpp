// The knob as the window shows it, offscreen: the face colour of the range
// in force, the picture drawn at the screen's pixel ratio, and partial
// redraws that reach the screen without leaving anything stale.
#include "panel/uMainpas.h"
#include "support/QtApp.h"

#include <QApplication>
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QScreen>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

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
    TForm1 form([] { return std::vector<std::string>{}; });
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
    TForm1 form([] { return std::vector<std::string>{}; });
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
    TForm1 form([] { return std::vector<std::string>{}; });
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

namespace {

// The point of the knob's face at `angle` degrees (counter-clockwise from
// 3 o'clock), `radius` pixels from the centre of a 123-pixel knob.
QPoint FacePoint(double angle, double radius) {
    const double a = angle * M_PI / 180.0;
    return QPoint(61 + static_cast<int>(std::lround(radius * std::cos(a))),
                  61 - static_cast<int>(std::lround(radius * std::sin(a))));
}

TEST(KnobWidget, AWrittenStateColourShowsAtTheNextRingDrawOrRepaint) {
    TForm1 form([] { return std::vector<std::string>{}; });
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    QCoreApplication::processEvents();
    ASSERT_FALSE(form.ak1Widget->hasFocus());
    const qreal ratio = form.ak1Widget->devicePixelRatio();
    // The upper-left half of the ring of an enabled knob without the focus.
    const QPoint ring(0, static_cast<int>(61 * ratio));
    auto screen = [&] {
        QCoreApplication::processEvents();
        const QPoint at = form.ak1Widget->mapTo(&form, QPoint(0, 0));
        return form.screen()->grabWindow(form.winId()).toImage().convertToFormat(QImage::Format_RGB32).copy(
            QRect(QPointF(at * ratio).toPoint(), QSizeF(QSizeF(123, 123) * ratio).toSize()));
    };
    ASSERT_EQ(screen().pixel(ring), Rgb(clWhite)) << "InactiveColor";

    form.ak1->SetStateColorEna(false);
    EXPECT_EQ(screen().pixel(ring), Rgb(clWhite)) << "nothing is drawn at once";
    form.ak1->SetPosition(500); // a pointer redraw is no ring draw
    EXPECT_EQ(screen().pixel(ring), Rgb(clWhite));

    // The platform asks for a repaint (the window is uncovered): the knob
    // paints afresh, with the state as it is now.
    form.hide();
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    EXPECT_EQ(screen().pixel(ring), Rgb(clBlack));
    EXPECT_EQ(Grab(form.ak1Widget).pixel(ring), Rgb(clBlack));
}

// However the label was attached: through the widget, or through the knob's
// own PositionLabel writer.
TEST(KnobWidget, ALabelThatGoesFirstIsDetachedWithoutBeingCalled) {
    const std::function<void(TKnobWidget*, TLabel*)> attachments[] = {
        [](TKnobWidget* knob, TLabel* label) { knob->AttachLabel(label); },
        [](TKnobWidget* knob, TLabel* label) { knob->Knob().SetPositionLabel(label); },
    };
    for (const auto& attach : attachments) {
        {
            // The label made before the knob: their window destroys it first.
            auto window = std::make_unique<QWidget>();
            auto* label = new TLabel(window.get(), "label");
            auto* knob = new TKnobWidget(window.get());
            knob->NotifyCreated();
            attach(knob, label);
            knob->Knob().SetCaption("Hz");
            ASSERT_EQ(label->CaptionText(), "0 Hz");
            window.reset();
        }
        QWidget window;
        auto* knob = new TKnobWidget(&window);
        knob->NotifyCreated();
        auto* label = new TLabel(&window, "label");
        attach(knob, label);
        delete label; // on its own
        EXPECT_EQ(knob->Knob().PositionLabel(), nullptr);
        knob->Knob().SetPosition(42);
        knob->Knob().SetCaption("kHz");
        knob->setEnabled(false);
        EXPECT_EQ(knob->Knob().Position(), 42);

        // A label that was replaced by another is no longer watched: its
        // going leaves the new one attached.
        auto* first = new TLabel(&window, "first");
        auto* second = new TLabel(&window, "second");
        attach(knob, first);
        attach(knob, second);
        delete first;
        EXPECT_EQ(knob->Knob().PositionLabel(), second);
        delete second;
        EXPECT_EQ(knob->Knob().PositionLabel(), nullptr);
        knob->Knob().SetPosition(7);
    }
}

TEST(KnobWidget, ThePositionLabelShowsTheCaptionAsPlainText) {
    QWidget window;
    auto* knob = new TKnobWidget(&window);
    knob->NotifyCreated();
    auto* label = new TLabel(&window, "label");
    knob->AttachLabel(label);
    knob->Knob().SetCaption("<b>Hz</b> &amp;");
    knob->Knob().SetPosition(7);
    const QString shown = "7 <b>Hz</b> &amp;";
    EXPECT_EQ(label->CaptionText(), shown);
    // Markup rendered as rich text would be narrower than the literal text.
    EXPECT_GE(label->sizeHint().width(), label->fontMetrics().horizontalAdvance(shown));
}

// Every event the knob publishes, in the order they fire.
struct EventLog {
    std::vector<std::string> seen;
    explicit EventLog(TPelkKnob& k) {
        const TMouseEvent panelUp = k.OnMouseUp; // keep the window's own handler
        k.OnClick = [this](TObject*) { seen.push_back("click"); };
        k.OnEnter = [this](TObject*) { seen.push_back("enter"); };
        k.OnExit = [this](TObject*) { seen.push_back("exit"); };
        k.OnMouseDown = [this](TObject*, TMouseButton, TShiftState, std::int32_t, std::int32_t) {
            seen.push_back("down");
        };
        k.OnMouseUp = [this, panelUp](TObject* s, TMouseButton b, TShiftState sh, std::int32_t x, std::int32_t y) {
            seen.push_back("up");
            if (panelUp) panelUp(s, b, sh, x, y);
        };
        k.OnKeyDown = [this](TObject*, std::uint16_t& key, TShiftState) {
            seen.push_back("keydown " + std::to_string(key));
        };
        k.OnKeyPress = [this](TObject*, char16_t& key) {
            seen.push_back("keypress " + std::string(1, static_cast<char>(key)));
        };
        k.OnKeyUp = [this](TObject*, std::uint16_t& key, TShiftState) {
            seen.push_back("keyup " + std::to_string(key));
        };
    }
    std::vector<std::string> Take() { return std::exchange(seen, {}); }
};

TEST(KnobWidget, TheKnobFiresTheEventsEveryControlHas) {
    TForm1 form([] { return std::vector<std::string>{}; });
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    QApplication::setActiveWindow(&form);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
    TKnobWidget* w = form.ak1Widget;
    EventLog log(*form.ak1);
    using V = std::vector<std::string>;

    // A click in the face: it takes the focus, and the click comes before
    // the release's own handling.
    QTest::mouseClick(w, Qt::LeftButton, Qt::NoModifier, FacePoint(90, 30));
    EXPECT_EQ(log.Take(), (V{"enter", "down", "click", "up"}));
    // A left press that ends outside the control is no click; nor is a
    // right button's.
    QTest::mousePress(w, Qt::LeftButton, Qt::NoModifier, FacePoint(90, 30));
    QTest::mouseRelease(w, Qt::LeftButton, Qt::NoModifier, QPoint(200, 61));
    QTest::mouseClick(w, Qt::RightButton, Qt::NoModifier, FacePoint(90, 30));
    EXPECT_EQ(log.Take(), (V{"down", "up", "down", "up"}));
    // A press in a corner, outside the face, released inside: a click.
    QTest::mouseClick(w, Qt::LeftButton, Qt::NoModifier, QPoint(2, 2));
    EXPECT_EQ(log.Take(), (V{"down", "click", "up"}));

    // Keys: down, the character typed, up.
    QTest::keyClick(w, Qt::Key_A);
    QTest::keyClick(w, Qt::Key_Up);
    EXPECT_EQ(log.Take(), (V{"keydown 65", "keypress a", "keyup 65", "keydown 38", "keyup 38"}));

    // The focus moving on within the window; the window losing and gaining
    // activation is no exit and no enter.
    QTest::keyPress(w, Qt::Key_Tab); // a dialog key: it moves the focus and no more
    QTest::keyRelease(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(log.Take(), (V{"exit"}));
    w->setFocus(Qt::TabFocusReason);
    QFocusEvent out(QEvent::FocusOut, Qt::ActiveWindowFocusReason);
    QApplication::sendEvent(w, &out);
    QFocusEvent in(QEvent::FocusIn, Qt::ActiveWindowFocusReason);
    QApplication::sendEvent(w, &in);
    EXPECT_EQ(log.Take(), (V{"enter"}));
}

// The knob may get the focus as its window is activated (the focus was put
// on it while the window was in the background): that is an enter like any
// other, and Tab leaving it the exit that pairs with it. The window losing
// and regaining activation in between is neither.
TEST(KnobWidget, EnterAndExitPairWhenTheFocusComesWithTheWindow) {
    TForm1 form([] { return std::vector<std::string>{}; });
    QWidget other;
    other.show();
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    QApplication::setActiveWindow(&other);
    ASSERT_FALSE(form.isActiveWindow());
    EventLog log(*form.ak1);
    using V = std::vector<std::string>;

    form.ak1Widget->setFocus(Qt::OtherFocusReason); // in the background: no focus yet
    EXPECT_TRUE(log.Take().empty());
    QApplication::setActiveWindow(&form);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
    ASSERT_TRUE(form.ak1Widget->hasFocus());
    EXPECT_EQ(log.Take(), (V{"enter"}));

    QApplication::setActiveWindow(&other);
    QApplication::setActiveWindow(&form);
    ASSERT_TRUE(form.ak1Widget->hasFocus());
    EXPECT_TRUE(log.Take().empty()) << "activation alone is no enter or exit";

    QTest::keyPress(form.ak1Widget, Qt::Key_Tab);
    QTest::keyRelease(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(log.Take(), (V{"exit"}));
    form.ak1Widget->setFocus(Qt::TabFocusReason);
    EXPECT_EQ(log.Take(), (V{"enter"}));
}

// A system colour is the system's colour (the palette's normal, active one)
// whatever the knob's state and its window's: only InactiveColor shows that
// the knob is disabled. A knob with the default colours, its window's
// palette giving every role a different colour when disabled or inactive.
TEST(KnobWidget, SystemColoursDoNotFollowTheKnobsState) {
    QWidget window;
    QPalette pal = window.palette();
    const QPalette::ColorRole roles[] = {QPalette::Highlight, QPalette::Button, QPalette::Dark, QPalette::Light};
    for (int i = 0; i < 4; ++i) {
        pal.setColor(QPalette::Active, roles[i], QColor(0x10 + i, 0x20, 0x30));
        pal.setColor(QPalette::Inactive, roles[i], QColor(0x40 + i, 0x50, 0x60));
        pal.setColor(QPalette::Disabled, roles[i], QColor(0x70 + i, 0x80, 0x90));
    }
    window.setPalette(pal);
    // Large enough that the offscreen platform's window grab, which holds the
    // window's logical size in device pixels, holds the whole knob at a
    // pixel ratio of 2.
    window.resize(300, 300);
    auto* w = new TKnobWidget(&window);
    w->NotifyCreated();
    w->SetBounds(10, 10, 123, 123);
    TPelkKnob& knob = w->Knob();
    knob.SetMax(1000);
    knob.SetMin(1);
    knob.SetPosition(1000);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    const qreal ratio = w->devicePixelRatio();
    auto screen = [&] {
        QCoreApplication::processEvents();
        return window.screen()->grabWindow(window.winId()).toImage().convertToFormat(QImage::Format_RGB32).copy(
            QRect(QPointF(QPointF(10, 10) * ratio).toPoint(), QSizeF(QSizeF(123, 123) * ratio).toSize()));
    };
    auto at = [&](const QImage& image, int x, int y) {
        return image.pixel(static_cast<int>(x * ratio), static_cast<int>(y * ratio));
    };
    const QRgb dark = QColor(0x12, 0x20, 0x30).rgb();      // clBtnShadow
    const QRgb highlight = QColor(0x10, 0x20, 0x30).rgb(); // clActiveCaption

    knob.SetEnabled(false);
    QImage shot = screen();
    EXPECT_EQ(at(shot, 61, 122), dark) << "the ring in InactiveColor, clBtnShadow";
    EXPECT_EQ(at(shot, 61, 121), dark) << "the shadow bevel, clBtnShadow";

    knob.SetPosition(500);
    knob.SetEnabled(true);
    shot = screen();
    const TPoint inner = knob.IndicatorInnerPosition();
    EXPECT_EQ(at(shot, inner.X, inner.Y), highlight) << "the pointer, drawn while the knob was disabled";
    EXPECT_EQ(at(shot, 61, 61), QColor(0x11, 0x20, 0x30).rgb()) << "the face, clBtnFace";
}

TEST(KnobWidget, TabStopDecidesWhetherTabReachesTheKnob) {
    TForm1 form([] { return std::vector<std::string>{}; });
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    QApplication::setActiveWindow(&form);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
    EXPECT_TRUE(form.ak1->TabStop()) << "a new knob is a tab stop";

    form.seFreq->setFocus(Qt::TabFocusReason);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), form.ak1Widget);

    form.ak1->SetTabStop(false);
    form.seFreq->setFocus(Qt::TabFocusReason);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), form.rb2) << "Tab passes the knob by";
    // A press in the face still takes the focus.
    QTest::mouseClick(form.ak1Widget, Qt::LeftButton, Qt::NoModifier, FacePoint(90, 30));
    EXPECT_EQ(QApplication::focusWidget(), form.ak1Widget);
}

} // namespace

// The pointer leaving the knob rewrites its label, which may raise like any
// handler: the failure is shown and goes no further than the widget's own
// event handler, as for every other event the knob takes.
TEST(KnobWidget, AFailureOnPointerLeaveIsShownNotThrownThroughTheEvent) {
    struct RaisingLabel : TObject, TKnobLabel {
        bool raise = false;
        std::string caption;
        TObject* LabelObject() override { return this; }
        std::string Caption() const override { return caption; }
        void SetCaption(const std::string& text) override {
            if (raise) throw std::runtime_error("label gone");
            caption = text;
        }
        bool Enabled() const override { return true; }
        void SetEnabled(bool) override {}
        bool Visible() const override { return true; }
        void SetVisible(bool) override {}
    } label;
    QWidget window;
    auto* knob = new TKnobWidget(&window);
    knob->NotifyCreated();
    knob->Knob().SetPositionLabel(&label);
    label.raise = true;
    testing_support::ClearBoxes();
    QEvent leave(QEvent::Leave);
    // Straight to the widget, past the application's own backstop.
    EXPECT_NO_THROW(static_cast<QObject*>(knob)->event(&leave));
    ASSERT_EQ(testing_support::ShownBoxes().size(), 1u);
    EXPECT_EQ(testing_support::ShownBoxes()[0].Text, "label gone.");
    knob->Knob().SetPositionLabel(nullptr);
}
