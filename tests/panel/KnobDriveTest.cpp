// The knob on the real window, driven by Qt's own mouse and key events: the
// frequency reaches the line only on release (or OK), the knob takes the
// focus on a press in its face only, claims the arrows but not Tab, ignores
// the wheel, keeps receiving a drag outside itself, and stays square.
#include "tests/panel/PanelFixture.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>
#include <QWheelEvent>

#include <memory>

namespace {

// A shown, active panel connected to a pseudo-terminal.
struct DriveFixture : ::testing::Test {
    std::unique_ptr<TForm1> form = MakePanel();
    PtyPair pty;

    void SetUp() override {
        ConnectTo(*form, pty);
        ASSERT_TRUE(form->BComPort1->Connected());
        ASSERT_TRUE(ShowActive(*form));
        form->btnSend->setFocus();
        ASSERT_TRUE(form->btnSend->hasFocus());
    }
    void TearDown() override { EXPECT_TRUE(testing_support::ShownBoxes().empty()); }

    QWidget* Knob() const { return form->ak1Widget; }
    QWindow* Window() const { return form->windowHandle(); }
    // A knob point in the window's coordinates.
    QPoint InWindow(QPoint knobPoint) const { return Knob()->mapTo(form.get(), knobPoint); }
};

TEST_F(DriveFixture, DragToThreeOClockSendsEightHundredOnReleaseOnly) {
    // Hover first: the press takes the angle of the last move (12 o'clock).
    QTest::mouseMove(Knob(), kTwelve);
    ASSERT_EQ(form->ak1->MouseAngle(), 90);
    EXPECT_EQ(form->ak1->Position(), 1000) << "hovering does not turn";

    QTest::mousePress(Knob(), Qt::LeftButton, {}, kCentre);
    EXPECT_TRUE(Knob()->hasFocus());
    EXPECT_EQ(form->ak1->Position(), 501);
    EXPECT_EQ(form->seFreq->Value(), 501);

    QTest::mouseMove(Knob(), kThree); // with the left button held
    EXPECT_EQ(form->ak1->Position(), 800);
    EXPECT_EQ(form->seFreq->Value(), 800);

    QTest::mouseRelease(Knob(), Qt::LeftButton, {}, kThree);
    EXPECT_EQ(form->seFreq->Value(), 800);
    // Anything the turn had sent would come before the release's command.
    EXPECT_EQ(pty.ReadExactly("800\r"), "800\r") << "turning sends nothing";
    EXPECT_EQ(pty.Unread(), "") << "exactly one command";
}

TEST_F(DriveFixture, KeysTurnTheKnobAndOkSendsTheValue) {
    // Tab from the spin box reaches the knob.
    form->seFreq->setFocus();
    QTest::keyClick(Window(), Qt::Key_Tab);
    ASSERT_TRUE(Knob()->hasFocus());

    QTest::keyClick(Window(), Qt::Key_PageDown);
    QTest::keyClick(Window(), Qt::Key_Left);
    QTest::keyClick(Window(), Qt::Key_Up, Qt::ShiftModifier);
    QTest::keyClick(Window(), Qt::Key_Down);
    EXPECT_TRUE(Knob()->hasFocus()) << "the arrows turn the knob, they do not move the focus";
    EXPECT_EQ(form->ak1->Position(), 989);
    EXPECT_EQ(form->seFreq->Value(), 989);

    QTest::mouseClick(form->btnSend, Qt::LeftButton);
    EXPECT_EQ(pty.ReadExactly("989\r"), "989\r") << "keys send nothing, OK sends the value";
    EXPECT_EQ(pty.Unread(), "");
}

TEST_F(DriveFixture, TabAndBacktabLeaveTheKnob) {
    form->ak1Widget->setFocus();
    ASSERT_TRUE(Knob()->hasFocus());
    QTest::keyClick(Window(), Qt::Key_Tab);
    EXPECT_TRUE(form->rb2->hasFocus()) << "the checked radio button is the next tab stop";
    form->ak1Widget->setFocus();
    QTest::keyClick(Window(), Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_TRUE(form->seFreq->hasFocus());
    EXPECT_EQ(form->ak1->Position(), 1000);
}

TEST_F(DriveFixture, OnlyALeftPressInTheFaceTakesTheFocus) {
    struct Case {
        const char* what;
        Qt::MouseButton button;
        QPoint at;
        bool takes;
    };
    const Case cases[] = {
        {"left, corner", Qt::LeftButton, QPoint(2, 2), false},
        {"left, opposite corner", Qt::LeftButton, QPoint(120, 121), false},
        {"right, centre", Qt::RightButton, kCentre, false},
        {"middle, centre", Qt::MiddleButton, kCentre, false},
        {"left, centre", Qt::LeftButton, kCentre, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        form->btnSend->setFocus();
        int downs = 0;
        form->ak1->OnMouseDown = [&](TObject*, TMouseButton, TShiftState, std::int32_t, std::int32_t) { ++downs; };
        QTest::mouseMove(Knob(), kThree);
        QTest::mousePress(Knob(), c.button, {}, c.at);
        EXPECT_EQ(Knob()->hasFocus(), c.takes);
        EXPECT_EQ(form->ak1->Dragging(), c.takes);
        EXPECT_EQ(form->ak1->Position(), c.takes ? 800 : 1000);
        EXPECT_EQ(downs, 1);
        QTest::mouseRelease(Knob(), c.button, {}, c.at);
        form->ak1->SetPosition(1000);
    }
    // Every release sent the spin box's value, whichever button.
    const std::string sent = "1000\r1000\r1000\r1000\r800\r";
    EXPECT_EQ(pty.ReadExactly(sent), sent);
    EXPECT_EQ(pty.Unread(), "");
}

TEST_F(DriveFixture, TheWheelDoesNotTurnTheKnob) {
    form->ak1Widget->setFocus();
    const QPoint global = Knob()->mapToGlobal(kCentre);
    for (int delta : {120, -120, 480}) {
        QWheelEvent wheel(QPointF(kCentre), QPointF(global), QPoint(), QPoint(0, delta), Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
        QApplication::sendEvent(Knob(), &wheel);
    }
    EXPECT_EQ(form->ak1->Position(), 1000);
    EXPECT_EQ(form->seFreq->Value(), 1000);
}

// Through the window, as the platform delivers input: once the press landed
// on the knob, Qt sends the drag's moves and the release to it wherever the
// pointer is.
TEST_F(DriveFixture, ADragKeepsTurningOutsideTheKnobAndTheWindow) {
    QTest::mouseMove(Window(), InWindow(kTwelve));
    QTest::mousePress(Window(), Qt::LeftButton, {}, InWindow(kCentre));
    ASSERT_TRUE(form->ak1->Dragging());
    EXPECT_EQ(form->ak1->Position(), 501);

    // Far left of the knob, outside the window: 9 o'clock.
    QTest::mouseMove(Window(), InWindow(QPoint(-400, 61)));
    EXPECT_EQ(form->ak1->Position(), 201);
    // Over another control, below and right: the lower-right of the sweep.
    QTest::mouseMove(Window(), form->btnSend->mapTo(form.get(), QPoint(10, 10)));
    const std::int32_t turned = form->ak1->Position();
    EXPECT_GT(turned, 800);

    QTest::mouseRelease(Window(), Qt::LeftButton, {}, form->btnSend->mapTo(form.get(), QPoint(10, 10)));
    EXPECT_FALSE(form->ak1->Dragging());
    const std::string sent = std::to_string(turned) + "\r";
    EXPECT_EQ(pty.ReadExactly(sent), sent) << "the drag sent nothing, the release its value";
    EXPECT_EQ(pty.Unread(), "");
}

TEST_F(DriveFixture, HoverPreviewsInTheLabelAndLeavingRestoresIt) {
    TLabel* label = new TLabel(form.get(), QString());
    form->ak1Widget->AttachLabel(label);
    EXPECT_EQ(label->CaptionText(), "1000 ak1");

    QTest::mouseMove(Window(), InWindow(QPoint(5, 61)));
    EXPECT_EQ(label->CaptionText(), "201 ak1");
    EXPECT_EQ(form->ak1->Position(), 1000);
    QTest::mouseMove(Window(), form->btnSend->mapTo(form.get(), QPoint(10, 10)));
    EXPECT_EQ(label->CaptionText(), "1000 ak1") << "leaving the knob takes the preview off";
}

TEST(KnobWidgetVisible, TheLabelFollowsTheKnobButNotTheWindow) {
    auto form = MakePanel();
    TLabel* label = new TLabel(form.get(), QString());
    form->ak1Widget->AttachLabel(label);

    // The label hidden on its own: showing and hiding the window leaves it so.
    label->hide();
    form->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
    EXPECT_TRUE(label->isHidden());
    form->hide();
    form->show();
    EXPECT_TRUE(label->isHidden());

    // The knob's own Visible carries the label with it.
    form->ak1->SetVisible(false);
    EXPECT_TRUE(label->isHidden());
    form->ak1->SetVisible(true);
    EXPECT_FALSE(label->isHidden());
    EXPECT_TRUE(label->isVisible());
    form->ak1->SetVisible(false);
    EXPECT_TRUE(label->isHidden());
}

TEST(KnobWidgetSize, ResizesKeepItSquareAndItsCornerInPlace) {
    auto form = MakePanel();
    TKnobWidget* w = form->ak1Widget;
    EXPECT_EQ(w->geometry(), QRect(31, 55, 123, 123));
    EXPECT_EQ(form->ak1->Radius(), 61);

    // Before the window is shown, through the knob's SetBounds.
    w->SetBounds(31, 55, 150, 100);
    EXPECT_EQ(w->geometry(), QRect(31, 55, 150, 150));
    EXPECT_EQ(form->ak1->Radius(), 75);

    // Shown, through Qt's own resizing.
    form->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
    w->resize(100, 140);
    EXPECT_EQ(w->geometry(), QRect(31, 55, 100, 100));
    EXPECT_EQ(form->ak1->Diameter(), 100);
    w->setGeometry(31, 55, 120, 80);
    EXPECT_EQ(w->geometry(), QRect(31, 55, 120, 120));
    EXPECT_EQ(form->ak1->Radius(), 60);
}

} // namespace
