// The window as the user first sees it: places, sizes, fonts, captions,
// states and the way Tab walks through the controls.
#include "tests/panel/PanelFixture.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFontInfo>
#include <QTest>

#include <cstdlib>
#include <functional>

namespace {

TEST(Window, ControlsStandWhereTheLayoutPutsThem) {
    auto form = MakePanel();
    EXPECT_EQ(form->size(), QSize(372, 255));
    EXPECT_EQ(form->minimumSize(), form->maximumSize()) << "fixed size";
    EXPECT_FALSE(form->windowFlags() & Qt::WindowMaximizeButtonHint);
    EXPECT_TRUE(form->windowFlags() & Qt::WindowMinimizeButtonHint);

    struct Row {
        QWidget* w;
        QRect geometry;
        int pixelSize;
        bool bold;
        QString caption;
    };
    const Row rows[] = {
        {form->btnConnect, {8, 8, 121, 25}, 13, true, "Connect"},
        {form->btnDisconnect, {135, 8, 75, 25}, 13, true, "Disonnect"},
        {form->cbPort, {224, 9, 130, 24}, 13, false, {}},
        {form->seFreq, {8, 195, 146, 39}, 24, false, {}},
        {form->ak1Widget, {31, 55, 123, 123}, 11, false, {}},
        {form->rb1, {192, 39, 145, 17}, 16, false, "1 Hz - 100 Hz"},
        {form->rb2, {192, 61, 145, 26}, 16, false, "1 Hz - 1000 Hz"},
        {form->rb3, {192, 84, 145, 26}, 16, false, "10 Hz - 10000 Hz"},
        {form->rb4, {192, 107, 145, 26}, 16, false, "1 kHz - 100 kHz"},
        {form->rb5, {192, 130, 145, 26}, 16, false, "10 kHz - 1 MHz"},
        {form->rb6, {192, 153, 145, 26}, 16, false, "100 000kHz - 8 000 000 MHz"},
        {form->btnSend, {160, 195, 50, 39}, 13, false, "OK"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.caption.toStdString() + " " + r.w->metaObject()->className());
        EXPECT_EQ(r.w->geometry(), r.geometry);
        EXPECT_EQ(QFontInfo(r.w->font()).pixelSize(), r.pixelSize);
        EXPECT_EQ(r.w->font().bold(), r.bold);
        if (auto* b = qobject_cast<QAbstractButton*>(r.w)) {
            EXPECT_EQ(b->text(), r.caption);
        }
    }
    EXPECT_EQ(form->lbFreq->pos(), QPoint(224, 202));
    EXPECT_EQ(QFontInfo(form->lbFreq->font()).pixelSize(), 21);
    EXPECT_TRUE(form->lbFreq->font().bold());
    EXPECT_EQ(form->lbFreq->palette().color(QPalette::WindowText), QColor(0, 0x80, 0));
    EXPECT_EQ(form->lbFreq->size(), form->lbFreq->sizeHint()) << "the label sizes itself to its text";
    EXPECT_EQ(form->ak1->Caption(), "ak1");
    EXPECT_EQ(form->ak1->LineColor(), clBlack);
    EXPECT_EQ(form->ak1->HighlightedColor(), clSilver);
    EXPECT_EQ(form->ak1->shadowedColor(), clSilver);
    EXPECT_EQ(form->ak1->InactiveColor(), clWhite);
    EXPECT_FALSE(form->btnConnect->isDefault() || form->btnSend->isDefault() || form->btnDisconnect->isDefault());
    EXPECT_EQ(form->seFreq->MinValue(), 1);
    EXPECT_EQ(form->seFreq->MaxValue(), 8000000);
}

// Pixels of `with` that differ clearly from the same widget drawn without
// its text: the ink of the text.
int InkOf(const QImage& with, const QImage& blank) {
    int ink = 0;
    for (int y = 0; y < with.height(); ++y)
        for (int x = 0; x < with.width(); ++x)
            if (std::abs(qGray(with.pixel(x, y)) - qGray(blank.pixel(x, y))) > 48) ++ink;
    return ink;
}

// The captions of Connect and Disonnect and the readout are bold: their
// text carries clearly more ink than the same text at regular weight, as
// the user sees it on screen (a bold face that only claims to be bold does
// not count).
TEST(Window, BoldTextIsDrawnBold) {
    auto form = MakePanel();
    form->btnDisconnect->setEnabled(true); // its caption in full contrast, as Connect's
    form->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
    struct Text {
        QWidget* w;
        std::function<void(const QString&)> setText;
        QString text;
    };
    const Text texts[] = {
        {form->btnConnect, [&](const QString& t) { form->btnConnect->setText(t); }, "Connect"},
        {form->btnDisconnect, [&](const QString& t) { form->btnDisconnect->setText(t); }, "Disonnect"},
        {form->lbFreq, [&](const QString& t) { form->lbFreq->setText(t); }, form->lbFreq->text()},
    };
    for (const Text& t : texts) {
        SCOPED_TRACE(t.text.toStdString());
        ASSERT_TRUE(t.w->font().bold());
        const QImage bold = t.w->grab().toImage();
        QFont regularFont = t.w->font();
        regularFont.setBold(false);
        t.w->setFont(regularFont);
        const QImage regular = t.w->grab().toImage();
        t.setText(QString());
        const QImage blank = t.w->grab().toImage();
        ASSERT_EQ(bold.size(), blank.size());
        const int boldInk = InkOf(bold, blank), regularInk = InkOf(regular, blank);
        ASSERT_GT(regularInk, 20) << "the text is drawn at all";
        EXPECT_GT(boldInk, regularInk * 5 / 4) << "bold " << boldInk << " pixels, regular " << regularInk;
    }
}

TEST(Window, TabVisitsTheControlsInLayoutOrder) {
    auto form = MakePanel();
    ASSERT_TRUE(ShowActive(*form));
    form->btnConnect->setFocus(Qt::TabFocusReason);
    // Disonnect is disabled at start and the unchecked radio buttons are no
    // tab stops, so Tab goes Connect, port, spin box, knob, the checked
    // range, OK, and round again.
    QWidget* const expected[] = {form->cbPort, form->seFreq, form->ak1Widget, form->rb2, form->btnSend,
                                 form->btnConnect};
    for (QWidget* w : expected) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QWidget* focus = QApplication::focusWidget();
        // The editable combo box and the spin box take the focus in their line edits.
        while (focus && focus != w && focus->parentWidget() != form.get()) focus = focus->parentWidget();
        EXPECT_EQ(focus, w) << "after Tab, focus on " << (focus ? focus->metaObject()->className() : "nothing");
    }
    // Choosing another range makes it the tab stop.
    form->rb5->SetChecked(true);
    form->ak1Widget->setFocus(Qt::TabFocusReason);
    QTest::keyClick(form->ak1Widget, Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), form->rb5);
}

} // namespace
