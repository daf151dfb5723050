// The panel through Qt's accessibility interfaces, as a screen reader reads
// it: the knob is a named dial whose value follows a drag, the keys and the
// ranges, with one value-change notification per real move; the spin box and
// the readout have names.
#include "tests/panel/PanelFixture.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QAccessibleValueInterface>
#include <QTest>
// Switching accessibility on as a screen reader's bridge does: Qt's own
// accessibility tests do it the same way.
#include <QtGui/private/qguiapplication_p.h>
#include <QtGui/qpa/qplatformaccessibility.h>
#include <QtGui/qpa/qplatformintegration.h>

#include <memory>
#include <vector>

namespace {

// Value-change notifications about the knob's widget, in order.
std::vector<int>& KnobNotifications() {
    static std::vector<int> values;
    return values;
}
QObject* gKnobWidget = nullptr;

void RecordUpdate(QAccessibleEvent* event) {
    if (event->type() != QAccessible::ValueChanged || event->object() != gKnobWidget) return;
    KnobNotifications().push_back(static_cast<QAccessibleValueChangeEvent*>(event)->value().toInt());
}

// A connected, shown panel, with accessibility switched on and its
// notifications recorded instead of sent to a screen reader.
struct Accessibility : ::testing::Test {
    std::unique_ptr<TForm1> form = MakePanel();
    PtyPair pty;
    QAccessibleInterface* knob = nullptr;
    QAccessibleValueInterface* value = nullptr;

    void SetUp() override {
        ConnectTo(*form, pty);
        ASSERT_TRUE(form->BComPort1->Connected());
        ASSERT_TRUE(ShowActive(*form));
        gKnobWidget = form->ak1Widget;
        QAccessible::installUpdateHandler(RecordUpdate);
        QPlatformAccessibility* platform = QGuiApplicationPrivate::platformIntegration()->accessibility();
        ASSERT_NE(platform, nullptr);
        platform->setActive(true);
        ASSERT_TRUE(QAccessible::isActive());
        knob = QAccessible::queryAccessibleInterface(form->ak1Widget);
        ASSERT_NE(knob, nullptr);
        value = knob->valueInterface();
        ASSERT_NE(value, nullptr);
        KnobNotifications().clear();
    }
    void TearDown() override {
        if (QPlatformAccessibility* platform = QGuiApplicationPrivate::platformIntegration()->accessibility())
            platform->setActive(false);
        QAccessible::installUpdateHandler(nullptr);
        gKnobWidget = nullptr;
        EXPECT_TRUE(testing_support::ShownBoxes().empty());
    }

    QString Name(QWidget* w) const { return QAccessible::queryAccessibleInterface(w)->text(QAccessible::Name); }
    std::vector<int> Notified() const { return KnobNotifications(); }
};

TEST_F(Accessibility, KnobIsANamedDialWithTheKnobsValueAndRange) {
    EXPECT_EQ(knob->role(), QAccessible::Dial);
    EXPECT_EQ(knob->text(QAccessible::Name).toStdString(), "Frequency knob");
    EXPECT_EQ(value->currentValue().toInt(), 1000);
    EXPECT_EQ(knob->text(QAccessible::Value).toStdString(), "1000");
    EXPECT_EQ(value->minimumValue().toInt(), 1);
    EXPECT_EQ(value->maximumValue().toInt(), 1000);
    EXPECT_EQ(value->minimumStepSize().toInt(), 1);
    EXPECT_TRUE(knob->state().focusable);

    EXPECT_EQ(Name(form->seFreq).toStdString(), "Frequency in hertz");
    EXPECT_EQ(Name(form->lbFreq).toStdString(), "Frequency: 1 kHz");
    form->seFreq->SetValue(50000);
    EXPECT_EQ(Name(form->lbFreq).toStdString(), "Frequency: 50 kHz") << "the readout's name follows its text";
}

TEST_F(Accessibility, DragNotifiesEachNewPosition) {
    QTest::mouseMove(form->ak1Widget, kTwelve);
    QTest::mousePress(form->ak1Widget, Qt::LeftButton, {}, kCentre); // turns to 12 o'clock: 501
    QTest::mouseMove(form->ak1Widget, kThree);                       // 800
    QTest::mouseMove(form->ak1Widget, kThree);                       // no move
    QTest::mouseRelease(form->ak1Widget, Qt::LeftButton, {}, kThree);
    EXPECT_EQ(value->currentValue().toInt(), 800);
    EXPECT_EQ(Notified(), (std::vector<int>{501, 800}));
    EXPECT_EQ(pty.ReadExactly(4), "800\r");
}

TEST_F(Accessibility, KeysNotifyOnlyWhenTheKnobMoves) {
    form->ak1Widget->setFocus();
    ASSERT_TRUE(form->ak1Widget->hasFocus());
    QTest::keyClick(form->ak1Widget, Qt::Key_Left);   // 999
    QTest::keyClick(form->ak1Widget, Qt::Key_End);    // 1000
    QTest::keyClick(form->ak1Widget, Qt::Key_End);    // stays at 1000: the knob's update runs, nothing moves
    QTest::keyClick(form->ak1Widget, Qt::Key_PageDown); // 990
    EXPECT_EQ(value->currentValue().toInt(), 990);
    EXPECT_EQ(Notified(), (std::vector<int>{999, 1000, 990}));
}

TEST_F(Accessibility, RangeChangesNotifyWhatTheyMove) {
    // 1..1000 at 1000 to 1..100: Max clamps the position to 100; Min and the
    // range's position change nothing more.
    form->rb1->click();
    EXPECT_EQ(value->maximumValue().toInt(), 100);
    EXPECT_EQ(value->currentValue().toInt(), 100);
    EXPECT_EQ(Notified(), (std::vector<int>{100}));

    // 1..100 to 1..80 with the knob in the middle: clamped to 80, then 40.
    KnobNotifications().clear();
    form->rb6->click();
    EXPECT_EQ(value->maximumValue().toInt(), 80);
    EXPECT_EQ(value->currentValue().toInt(), 40);
    EXPECT_EQ(Notified(), (std::vector<int>{80, 40}));

    // 1..1000 at 1000 in both ranges: the frequency's step changes, the knob
    // does not, and nothing is notified about it.
    form->rb2->click();
    KnobNotifications().clear();
    form->rb3->click();
    EXPECT_EQ(value->currentValue().toInt(), 1000);
    EXPECT_TRUE(Notified().empty());
}

// A range button takes a click anywhere in its rectangle, and a screen
// reader (or a magnifier that follows it) is given that whole rectangle,
// not just the mark and the caption. It is a radio button with its caption
// as name, and a reader's toggle picks the range as a click does.
TEST_F(Accessibility, RangeButtonsShowTheirWholeRectangles) {
    for (TRadioButton* rb : {form->rb1, form->rb2, form->rb3, form->rb4, form->rb5, form->rb6}) {
        SCOPED_TRACE(rb->text().toStdString());
        QAccessibleInterface* button = QAccessible::queryAccessibleInterface(rb);
        ASSERT_NE(button, nullptr);
        EXPECT_EQ(button->rect(), QRect(form->mapToGlobal(rb->geometry().topLeft()), rb->geometry().size()));
        EXPECT_EQ(button->role(), QAccessible::RadioButton);
        EXPECT_EQ(button->text(QAccessible::Name), rb->text());
        EXPECT_TRUE(button->state().checkable);
        EXPECT_EQ(bool(button->state().checked), rb->Checked());
    }
    QAccessibleActionInterface* action = QAccessible::queryAccessibleInterface(form->rb4)->actionInterface();
    ASSERT_NE(action, nullptr);
    ASSERT_TRUE(action->actionNames().contains(QAccessibleActionInterface::toggleAction()));
    action->doAction(QAccessibleActionInterface::toggleAction());
    EXPECT_TRUE(form->rb4->Checked());
    EXPECT_EQ(form->seFreq->Value(), 100000);
    EXPECT_EQ(pty.ReadExactly(7), "100000\r");
}

// A screen reader may turn the knob as the keys do; the spin box follows.
TEST_F(Accessibility, SettingTheValueTurnsTheKnob) {
    value->setCurrentValue(250);
    EXPECT_EQ(form->ak1->Position(), 250);
    EXPECT_EQ(form->seFreq->Value(), 250);
    EXPECT_EQ(Notified(), (std::vector<int>{250}));

    // Not while the knob is disabled (disconnected).
    form->btnDisconnect->click();
    ASSERT_FALSE(form->ak1Widget->isEnabled());
    value->setCurrentValue(300);
    EXPECT_EQ(form->ak1->Position(), 250);
}

} // namespace
