// The readout on the real window: the first text, the rows a user types,
// the clamp when the spin box loses the focus, stepping, pasted junk and a
// change of the regional settings.
#include "qt/Readout.h"
#include "tests/panel/PanelFixture.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QLocale>
#include <QTest>

#include <memory>
#include <ostream>

// These tests drive the real spin box through keys, clipboard and focus changes, then compare the
// frequency label with the expected text. The fixture shows and activates the panel before each
// test because the spin box must hold the keyboard focus, and its helpers type, leave the box or
// announce a new locale. Both the label and the value behind it matter: the label rounds, so two
// values can read alike. The default locale is shared by the whole process, so it is put back
// after each test.
static void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

namespace {

// A shown, active panel with no ports, the focus in the spin box.
struct ReadoutFixture : ::testing::Test {
    std::unique_ptr<TForm1> form = MakePanel();
    QLocale savedLocale;

    void SetUp() override {
        ASSERT_TRUE(ShowActive(*form));
        FocusSpinBox();
    }
    // The form is still alive here. MakePanel cleared the recorded boxes, so one found now was
    // shown during this test.
    void TearDown() override {
        QLocale::setDefault(savedLocale);
        EXPECT_TRUE(testing_support::ShownBoxes().empty());
    }

    void FocusSpinBox() {
        form->seFreq->setFocus();
        ASSERT_TRUE(form->seFreq->hasFocus());
    }
    // Replaces the spin box's text by typing, as a user would.
    void TypeOver(const QString& text) {
        // Selecting everything lets the first typed key replace the old text. An empty string has
        // no key to do that, hence the Backspace.
        QTest::keyClick(form->seFreq, Qt::Key_A, Qt::ControlModifier);
        if (text.isEmpty())
            QTest::keyClick(form->seFreq, Qt::Key_Backspace);
        else
            QTest::keyClicks(form->seFreq, text);
        ASSERT_EQ(form->seFreq->Text(), text);
    }
    // Moving the focus to the port box is what triggers the clamp.
    void LeaveSpinBox() {
        form->cbPort->setFocus();
        ASSERT_FALSE(form->seFreq->hasFocus());
    }
    QString Readout() const { return form->lbFreq->CaptionText(); }
    // The regional settings change as the system would announce it.
    void ChangeLocale(const QLocale& locale) {
        // The default must change first: sendEvent delivers at once, so the panel handles the
        // event before this function returns.
        QLocale::setDefault(locale);
        QEvent change(QEvent::LocaleChange);
        QApplication::sendEvent(form.get(), &change);
    }
};

TEST_F(ReadoutFixture, WindowOpensReadingOneKilohertz) {
    EXPECT_EQ(Readout(), "1 kHz");
    EXPECT_EQ(form->lbFreq->size(), form->lbFreq->sizeHint()) << "the label fits its text";
}

TEST_F(ReadoutFixture, TypedRowsAndTheClampWhenTheFocusLeaves) {
    struct Row {
        QString typed;
        QString whileTyping;
        QString afterLeaving;
    };
    // Halfway values can go either way: 1.0585 reads 1.059, but 1.2345 reads 1.234. 9999999 rounds
    // to 10 MHz while typed, then clamps to 8000000. Zero shows no digit at all, and 2147483648,
    // one past the 32-bit maximum, reads as 1.
    const Row rows[] = {
        {"1", "1 Hz", "1 Hz"},
        {"999", "999 Hz", "999 Hz"},
        {"1500", "1.5 kHz", "1.5 kHz"},
        {"1058500", "1.059 MHz", "1.059 MHz"},
        {"1234500", "1.234 MHz", "1.234 MHz"},
        {"9999999", "10 MHz", "8 MHz"},
        {"0", " Hz", "1 Hz"},
        {"-5", "-5 Hz", "1 Hz"},
        {"2147483647", "2147.484 MHz", "8 MHz"},
        {"2147483648", "1 Hz", "1 Hz"},
        {"", "1 Hz", "1 Hz"},
        {"1.5", "1 Hz", "1 Hz"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.typed.toStdString());
        FocusSpinBox();
        TypeOver(r.typed);
        EXPECT_EQ(Readout(), r.whileTyping);
        const QString typedText = form->seFreq->Text();
        LeaveSpinBox();
        EXPECT_EQ(Readout(), r.afterLeaving);
        // Equal readings mean the clamp had nothing to correct, so even an empty box or "1.5"
        // keeps its text while counting as 1.
        if (r.whileTyping == r.afterLeaving) {
            EXPECT_EQ(form->seFreq->Text(), typedText) << "the text stays";
        }
        EXPECT_EQ(form->lbFreq->size(), form->lbFreq->sizeHint());
    }
}

TEST_F(ReadoutFixture, EveryKeystrokeRebuildsTheReadout) {
    TypeOver("");
    QStringList seen;
    const TNotifyEvent rebuild = form->seFreq->OnChange;
    // The panel's own handler runs first, so the label is already rebuilt when its text is
    // recorded.
    form->seFreq->OnChange = [&](TObject* s) {
        rebuild(s);
        seen << Readout();
    };
    QTest::keyClicks(form->seFreq, "1234567");
    EXPECT_EQ(seen, (QStringList{"1 Hz", "12 Hz", "123 Hz", "1.234 kHz", "12.345 kHz", "123.456 kHz", "1.235 MHz"}));
    QTest::keyClick(form->seFreq, Qt::Key_Up);
    // 1234567 and 1234568 both round to 1.235 MHz, so only the value check below proves the step.
    EXPECT_EQ(Readout(), "1.235 MHz");
    EXPECT_EQ(form->seFreq->Value(), 1234568);
    TypeOver("999");
    QTest::keyClick(form->seFreq, Qt::Key_Up);
    // 999 plus one step is 1000, which crosses into kilohertz.
    EXPECT_EQ(Readout(), "1 kHz");
}

TEST_F(ReadoutFixture, PastedJunkReadsAsSomeNumberAndShows) {
    const QString pastes[] = {
        "  -$7FFFFFFF",
        "0x80000000",
        QString(20000, QLatin1Char('7')),
        QString::fromUtf16(u"\u0661\u0662\t\u0000\U0001F600 1,5"),
    };
    for (const QString& paste : pastes) {
        SCOPED_TRACE(paste.left(20).toStdString());
        QApplication::clipboard()->setText(paste);
        QTest::keyClick(form->seFreq, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(form->seFreq, Qt::Key_V, Qt::ControlModifier);
        // The expected text comes from whatever number the box made of the paste, so this checks
        // that label and value agree, not which number it is.
        EXPECT_EQ(Readout(), FrequencyReadout(form->seFreq->Value(), QLatin1Char('.')));
    }
    EXPECT_EQ(form->seFreq->Value(), 1);
    QApplication::clipboard()->setText("  -$7FFFFFFF");
    QTest::keyClick(form->seFreq, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(form->seFreq, Qt::Key_V, Qt::ControlModifier);
    // The dollar sign marks hexadecimal: 7FFFFFFF is 2147483647, here negated. Negative values
    // stay in plain hertz however large.
    EXPECT_EQ(Readout(), "-2147483647 Hz");
}

TEST_F(ReadoutFixture, ANewDecimalSeparatorShowsAtTheNextRebuild) {
    QLocale::setDefault(QLocale::c());
    form->seFreq->SetValue(1500);
    ASSERT_EQ(Readout(), "1.5 kHz");

    ChangeLocale(QLocale(QLocale::German, QLocale::Germany));
    EXPECT_EQ(form->DecimalSeparator(), QLatin1Char(','));
    // The event changes the separator only; the label keeps its old text until the spin box next
    // changes.
    EXPECT_EQ(Readout(), "1.5 kHz") << "not rebuilt by the announcement itself";
    form->seFreq->SetValue(1234567);
    EXPECT_EQ(Readout(), "1,235 MHz");
    TypeOver("1500");
    EXPECT_EQ(Readout(), "1,5 kHz");
    // The spin box now takes the comma as the separator, and no longer the full stop.
    QTest::keyClicks(form->seFreq, ",.");
    EXPECT_EQ(form->seFreq->Text(), "1500,");

    ChangeLocale(QLocale::c());
    form->seFreq->SetValue(1500);
    EXPECT_EQ(Readout(), "1.5 kHz");
}

} // namespace
