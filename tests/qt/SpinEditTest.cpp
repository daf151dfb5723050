// The spin edit on a real widget: how its text reads, how a write clamps and
// when it reports a change, which typed characters it takes, stepping, the
// held arrow's repeat and the clamp when the focus leaves.
#include "qt/SpinEdit.h"
#include "tests/support/SpinEditTextReference.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QStyleOptionSpinBox>
#include <QTest>
#include <QVBoxLayout>
#include <QWidget>

#include <cstdint>
#include <limits>
#include <optional>
#include <ostream>
#include <random>
#include <string>
#include <vector>

static void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

namespace {

constexpr std::int32_t kMin = std::numeric_limits<std::int32_t>::min();
constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();

// A spin edit that counts its beeps and can find its arrow buttons.
class CountingSpinEdit : public TSpinEdit {
public:
    using TSpinEdit::TSpinEdit;
    using TSpinEdit::lineEdit;
    int beeps = 0;

    QPoint ButtonCentre(QStyle::SubControl button) {
        QStyleOptionSpinBox option;
        initStyleOption(&option);
        return style()->subControlRect(QStyle::CC_SpinBox, &option, button, this).center();
    }

protected:
    void Beep() override { ++beeps; }
};

// A window with the spin edit (range 1..8000000, like the panel's) and a
// second control to take the focus. Records the text and Value seen by each
// change event, while the event runs.
struct SpinFixture {
    QWidget window;
    CountingSpinEdit* spin;
    QLineEdit* other;
    QStringList texts;
    std::vector<std::int32_t> values;

    SpinFixture() {
        auto* layout = new QVBoxLayout(&window);
        spin = new CountingSpinEdit(&window);
        other = new QLineEdit(&window);
        layout->addWidget(spin);
        layout->addWidget(other);
        spin->resize(146, 39);
        spin->SetMinValue(1);
        spin->SetMaxValue(8000000);
        spin->SetIncrement(1);
        spin->SetDecimalSeparator(QLatin1Char('.'));
        spin->OnChange = [this](TObject* sender) {
            EXPECT_EQ(sender, spin);
            texts << spin->Text();
            values.push_back(spin->Value());
        };
    }

    // Puts `text` in the edit without counting it as an event.
    void Start(const QString& text) {
        spin->SetText(text);
        texts.clear();
        values.clear();
        spin->beeps = 0;
    }

    // Shows the window with the spin edit holding the focus.
    void Focus() {
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        window.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
        spin->setFocus();
        ASSERT_TRUE(spin->hasFocus());
    }
};

// Types `text` a key at a time. QtTest knows ASCII keys only; any other
// character arrives as a key event carrying it, as a keyboard layout sends it.
void Type(QWidget* widget, const QString& text) {
    for (QChar c : text) {
        if (c.unicode() >= 0x20 && c.unicode() < 0x7F) {
            QTest::keyClick(widget, c.toLatin1());
            continue;
        }
        QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, QString(c));
        QApplication::sendEvent(widget, &press);
        QApplication::sendEvent(widget, &release);
    }
}

TEST(SpinEditReading, TextsAndTheValuesTheyReadAs) {
    struct Case {
        QString text;
        std::optional<std::int32_t> value; // nothing: not a number
    };
    const std::vector<Case> cases = {
        {"1000", 1000},
        {"0", 0},
        {"-0", 0},
        {"-5", -5},
        {"+7", 7},
        {"   42", 42},
        {"  -42", -42},
        {"0000000000000000000000012", 12},
        {"9999999", 9999999}, // reading never clamps
        {"2147483647", kMax},
        {"-2147483648", kMin},
        {"$FF", 255},
        {"x1f", 31},
        {"X1F", 31},
        {"0x10", 16},
        {"0X7fffffff", kMax},
        {"+$10", 16},
        {"-$1", -1},
        {"$FFFFFFFF", -1},
        {"$80000000", kMin},
        {"-$80000000", kMin}, // negating the pattern wraps
        {"-0xFFFFFFFF", 1},
        {"$00000001", 1},
        {"", {}},
        {"   ", {}},
        {"+", {}},
        {"-", {}},
        {"$", {}},
        {"0x", {}},
        {"x", {}},
        {"2147483648", {}},
        {"-2147483649", {}},
        {"99999999999999999999999999", {}},
        {"$100000000", {}}, // nine hex digits
        {"$000000001", {}},
        {"1.5", {}},
        {"1,5", {}},
        {"12 ", {}},
        {"1 2", {}},
        {"+ 5", {}},
        {"--5", {}},
        {"+-5", {}},
        {"5-", {}},
        {"$-5", {}},
        {"$$1", {}},
        {"0$1", {}},
        {"$G", {}},
        {"0x1G", {}},
        {"1e3", {}},
        {"0b101", {}},
        {"\t5", {}},
        {"5\n", {}},
        {QString::fromUtf16(u"\u0661\u0662"), {}}, // Arabic-Indic digits
        {QString::fromUtf16(u"\uFF11\uFF12"), {}}, // full-width digits
        {QString::fromUtf16(u"5\U0001F600"), {}},
        {QString(1, QChar(0)) + "5", {}},
    };
    SpinFixture f;
    f.spin->SetMinValue(-777); // tells a text that is no number from any number
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        EXPECT_EQ(ParseSpinEditText(c.text), c.value);
        f.spin->SetText(c.text);
        EXPECT_EQ(f.spin->Value(), c.value.value_or(-777));
        EXPECT_EQ(f.spin->Text(), c.text) << "reading leaves the text alone";
    }
}

// The reading rules once more, by the independent reader in
// tests/support, against random texts built from the characters that matter.
TEST(SpinEditReading, AgreesWithAnIndependentReaderOnRandomTexts) {
    using testing_support::ReferenceSpinEditText;
    const QString alphabet = QString::fromUtf16(u" +-$xX0019aAfFgG.,\t\u00E9\u0661");
    std::mt19937 random(20240611);
    std::uniform_int_distribution<int> length(0, 14);
    std::uniform_int_distribution<int> pick(0, static_cast<int>(alphabet.size()) - 1);
    int differences = 0;
    for (int i = 0; i < 50000; ++i) {
        QString text;
        for (int n = length(random); n > 0; --n) text += alphabet[pick(random)];
        // Half of the texts get a well-formed start, so that numbers are common.
        if (i % 2) text.prepend(i % 4 == 1 ? QStringLiteral("  -") : QStringLiteral("0x"));
        if (ParseSpinEditText(text) != ReferenceSpinEditText(text) && differences++ < 10)
            ADD_FAILURE() << "text \"" << text.toStdString() << '"';
    }
    EXPECT_EQ(differences, 0);
}

TEST(SpinEditReading, VeryLongTextsReadWithoutOverflow) {
    SpinFixture f;
    f.spin->SetText(QString(30000, QLatin1Char('9')));
    EXPECT_EQ(f.spin->Value(), 1);
    f.spin->SetText(QString(30000, QLatin1Char('0')) + "5");
    EXPECT_EQ(f.spin->Value(), 5);
    f.spin->SetText("-" + QString(30000, QLatin1Char('0')) + "2147483648");
    EXPECT_EQ(f.spin->Value(), kMin);
    f.spin->SetText("$" + QString(30000, QLatin1Char('F')));
    EXPECT_EQ(f.spin->Value(), 1);
}

TEST(SpinEditWriting, ClampsAndReportsOnlyAChangedText) {
    struct Case {
        QString before;
        std::int32_t written;
        QString after;
    };
    const Case cases[] = {
        {"1000", 1000, "1000"},     // same text: no event
        {"1000", 5, "5"},
        {"1000", 0, "1"},
        {"1000", -5, "1"},
        {"1000", kMin, "1"},
        {"1000", 8000001, "8000000"},
        {"1000", kMax, "8000000"},
        {"1", 0, "1"},               // clamped to the text already shown
        {"8000000", 9999999, "8000000"},
        {"0001000", 1000, "1000"},   // the same number, another text
        {" 1000", 1000, "1000"},
        {"abc", 1, "1"},
        {"", 1, "1"},
    };
    SpinFixture f;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.before.toStdString() + " <- " + std::to_string(c.written));
        f.Start(c.before);
        f.spin->SetValue(c.written);
        EXPECT_EQ(f.spin->Text(), c.after);
        if (c.after == c.before) {
            EXPECT_TRUE(f.texts.isEmpty());
        } else {
            // One event, and the new text is in place when it runs.
            EXPECT_EQ(f.texts, QStringList{c.after});
            EXPECT_EQ(f.values, std::vector<std::int32_t>{c.after.toInt()});
        }
    }
}

TEST(SpinEditWriting, NoClampWhenMinimumEqualsMaximum) {
    SpinFixture f;
    f.spin->SetMinValue(5);
    f.spin->SetMaxValue(5);
    for (std::int32_t v : {123, -9, kMin, kMax}) {
        f.spin->SetValue(v);
        EXPECT_EQ(f.spin->Value(), v);
    }
    // A step beyond 32 bits stops at the end instead of wrapping around.
    f.Start(QString::number(kMax));
    QTest::keyClick(f.spin, Qt::Key_Up);
    EXPECT_EQ(f.spin->Value(), kMax);
    f.Start(QString::number(kMin));
    QTest::keyClick(f.spin, Qt::Key_Down);
    EXPECT_EQ(f.spin->Value(), kMin);
}

TEST(SpinEditTyping, AcceptsDigitsSignsAndTheSeparatorAndBeepsForTheRest) {
    struct Case {
        QString typed;
        QString text;
        int beeps;
    };
    const Case cases[] = {
        {"123", "123", 0},
        {"-5", "-5", 0},
        {"+7", "+7", 0},
        {"1.5", "1.5", 0},   // the separator is taken, though the text is no number
        {"1,5", "15", 1},
        {"12a3", "123", 1},
        {"$FF", "", 3},      // a hex text can be pasted, not typed
        {"x1", "1", 1},
        {" 1", "1", 1},
        {"1e3", "13", 1},
        {QString::fromUtf16(u"\u00E9\u0661\uFF11"), "", 3},
    };
    SpinFixture f;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed.toStdString());
        f.Start("");
        Type(f.spin, c.typed);
        EXPECT_EQ(f.spin->Text(), c.text);
        EXPECT_EQ(f.spin->beeps, c.beeps);
        EXPECT_EQ(f.texts.size(), c.text.size()) << "one event per character taken";
    }
}

TEST(SpinEditTyping, EnterIsRefusedAndControlKeysStillEdit) {
    SpinFixture f;
    f.Start("123");
    QTest::keyClick(f.spin, Qt::Key_Return);
    QTest::keyClick(f.spin, Qt::Key_Enter, Qt::KeypadModifier);
    EXPECT_EQ(f.spin->beeps, 2);
    EXPECT_EQ(f.spin->Text(), "123");
    EXPECT_TRUE(f.texts.isEmpty());

    QTest::keyClick(f.spin, Qt::Key_End);
    QTest::keyClick(f.spin, Qt::Key_Backspace);
    EXPECT_EQ(f.spin->Text(), "12");
    QTest::keyClick(f.spin, Qt::Key_Home);
    QTest::keyClick(f.spin, Qt::Key_Delete);
    EXPECT_EQ(f.spin->Text(), "2");
    QTest::keyClick(f.spin, Qt::Key_A, Qt::ControlModifier); // select all
    QTest::keyClicks(f.spin, "77");
    EXPECT_EQ(f.spin->Text(), "77");
    QTest::keyClick(f.spin, Qt::Key_Z, Qt::ControlModifier); // undo
    EXPECT_EQ(f.spin->beeps, 2);
    EXPECT_EQ(f.texts, (QStringList{"12", "2", "7", "77", f.spin->Text()}));
}

TEST(SpinEditTyping, KeysHeldWithAltOrMetaAreFilteredAndShortcutsPass) {
    // A key's text as a keyboard layout sends it, with the modifiers held.
    struct Case {
        Qt::Key key;
        Qt::KeyboardModifiers mods;
        QString text;
        QString result; // the edit, starting from "1000" with the caret at the end
        int beeps;
    };
    const Case cases[] = {
        {Qt::Key_A, Qt::AltModifier, "a", "1000", 1},
        {Qt::Key_B, Qt::AltModifier, "b", "1000", 1},
        {Qt::Key_A, Qt::AltModifier | Qt::ShiftModifier, "A", "1000", 1},
        {Qt::Key_A, Qt::MetaModifier, "a", "1000", 1},
        {Qt::Key_Q, Qt::ControlModifier | Qt::AltModifier, "@", "1000", 1}, // AltGr types too
        {Qt::Key_5, Qt::AltModifier, "5", "10005", 0},                        // a digit is a digit
        {Qt::Key_Minus, Qt::MetaModifier, "-", "1000-", 0},
        {Qt::Key_A, Qt::ControlModifier, "a", "1000", 0},                     // select all: a shortcut
        {Qt::Key_K, Qt::ControlModifier, QString(QChar(0x0B)), "1000", 0},     // inserts nothing
        {Qt::Key_Left, Qt::AltModifier, "", "1000", 0},
    };
    SpinFixture f;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString() + " with modifiers " + std::to_string(c.mods.toInt()));
        f.Start("1000");
        f.spin->lineEdit()->end(false);
        QKeyEvent press(QEvent::KeyPress, c.key, c.mods, c.text);
        QKeyEvent release(QEvent::KeyRelease, c.key, c.mods, c.text);
        QApplication::sendEvent(f.spin, &press);
        QApplication::sendEvent(f.spin, &release);
        EXPECT_EQ(f.spin->Text(), c.result);
        EXPECT_EQ(f.spin->beeps, c.beeps);
    }
    // Copy and paste with Ctrl still work: the pasted text is not filtered.
    f.Start("1000");
    f.spin->lineEdit()->selectAll();
    QTest::keyClick(f.spin, Qt::Key_C, Qt::ControlModifier);
    f.spin->lineEdit()->end(false);
    QTest::keyClick(f.spin, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(f.spin->Text(), "10001000");
    EXPECT_EQ(f.spin->beeps, 0);
}

TEST(SpinEditTyping, TheSeparatorFollowsTheSetting) {
    SpinFixture f;
    f.spin->SetDecimalSeparator(QLatin1Char(','));
    f.Start("");
    QTest::keyClicks(f.spin, "1,5.");
    EXPECT_EQ(f.spin->Text(), "1,5");
    EXPECT_EQ(f.spin->beeps, 1);
}

TEST(SpinEditTyping, InputMethodTextIsFilteredToo) {
    SpinFixture f;
    f.Start("");
    QInputMethodEvent commit;
    commit.setCommitString(QString::fromUtf16(u"4\u4E002"));
    QApplication::sendEvent(f.spin, &commit);
    EXPECT_EQ(f.spin->Text(), "42");
    EXPECT_EQ(f.spin->beeps, 1);
}

TEST(SpinEditPasting, PastedTextIsNotFiltered) {
    SpinFixture f;
    const QString pasted = QString::fromUtf16(u"  x1F \u00E9\t\u0001");
    QApplication::clipboard()->setText(pasted);
    f.Start("");
    QTest::keyClick(f.spin, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(f.spin->beeps, 0);
    EXPECT_EQ(f.spin->Text(), pasted);
    EXPECT_EQ(f.texts.size(), 1);
    EXPECT_EQ(f.spin->Value(), 1);

    QApplication::clipboard()->setText("  -$7FFFFFFF");
    QTest::keyClick(f.spin, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(f.spin, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(f.spin->Value(), -kMax);
    EXPECT_EQ(f.spin->beeps, 0);
}

TEST(SpinEditStepping, UpAndDownKeysStepByTheIncrementAndClamp) {
    struct Case {
        QString before;
        Qt::Key key;
        std::int32_t increment;
        QString after;
    };
    const Case cases[] = {
        {"1000", Qt::Key_Up, 1, "1001"},
        {"1000", Qt::Key_Down, 1, "999"},
        {"1000", Qt::Key_Up, 250, "1250"},
        {"8000000", Qt::Key_Up, 1, "8000000"},
        {"7999999", Qt::Key_Up, 250, "8000000"},
        {"1", Qt::Key_Down, 1, "1"},
        {"-5", Qt::Key_Up, 1, "1"},
        {"9999999", Qt::Key_Down, 1, "8000000"},
        {"2147483647", Qt::Key_Up, 1, "8000000"},
        {"abc", Qt::Key_Up, 1, "2"},  // steps from the value it reads as
        {"", Qt::Key_Down, 1, "1"},
        {"1000", Qt::Key_PageUp, 1, "1000"},   // only the arrows step
        {"1000", Qt::Key_PageDown, 1, "1000"},
    };
    SpinFixture f;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.before.toStdString() + " key " + std::to_string(c.key));
        f.spin->SetIncrement(c.increment);
        f.Start(c.before);
        QTest::keyClick(f.spin, c.key);
        EXPECT_EQ(f.spin->Text(), c.after);
        EXPECT_EQ(f.texts.size(), c.after == c.before ? 0 : 1);
    }
    // A modifier does not make a bigger step, and the wheel does not step.
    f.spin->SetIncrement(1);
    f.Start("1000");
    QTest::keyClick(f.spin, Qt::Key_Up, Qt::ControlModifier);
    EXPECT_EQ(f.spin->Text(), "1001");
    QWheelEvent wheel(QPointF(5, 5), f.spin->mapToGlobal(QPointF(5, 5)), {}, QPoint(0, 120), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(f.spin, &wheel);
    EXPECT_EQ(f.spin->Text(), "1001");
}

TEST(SpinEditStepping, ArrowButtonsStepAndAHeldButtonRepeats) {
    SpinFixture f;
    f.Focus();
    f.Start("1000");
    const QPoint up = f.spin->ButtonCentre(QStyle::SC_SpinBoxUp);
    const QPoint down = f.spin->ButtonCentre(QStyle::SC_SpinBoxDown);
    ASSERT_NE(up, down);

    QTest::mouseClick(f.spin, Qt::LeftButton, {}, down);
    EXPECT_EQ(f.spin->Text(), "999");

    // The base class takes its timing from the style.
    EXPECT_EQ(f.spin->style()->styleHint(QStyle::SH_SpinBox_ClickAutoRepeatThreshold, nullptr, f.spin), 400);
    EXPECT_EQ(f.spin->style()->styleHint(QStyle::SH_SpinBox_ClickAutoRepeatRate, nullptr, f.spin), 100);

    // Held: one step at once, the next after the delay, then one per interval.
    f.Start("1000");
    std::vector<qint64> at;
    QElapsedTimer clock;
    f.spin->OnChange = [&](TObject*) { at.push_back(clock.elapsed()); };
    clock.start();
    QTest::mousePress(f.spin, Qt::LeftButton, {}, up);
    EXPECT_EQ(f.spin->Text(), "1001");
    ASSERT_TRUE(QTest::qWaitFor([&] { return at.size() >= 4; }, 10000));
    QTest::mouseRelease(f.spin, Qt::LeftButton, {}, up);
    const QString released = f.spin->Text();
    // Timers may fire a little early (coarse timers, within 5%), never much,
    // and each reading drops its fraction of a millisecond, so a gap may read
    // one less; a late tick shortens the next gap, so the repeats are timed
    // together.
    EXPECT_GE(at[1] - at[0], 379);
    EXPECT_GE(at[3] - at[1], 179);
    EXPECT_EQ(released.toInt(), 1000 + static_cast<int>(at.size()));
    QTest::qWait(300);
    EXPECT_EQ(f.spin->Text(), released) << "nothing repeats after the release";
}

TEST(SpinEditFocus, LeavingClampsANumberOutsideTheRange) {
    struct Case {
        QString before;
        QString after;
    };
    const Case cases[] = {
        {"9999999", "8000000"},
        {"0", "1"},
        {"-5", "1"},
        {"$FFFFFFFF", "1"},
        {"2147483647", "8000000"},
        {"2147483648", "2147483648"}, // reads as 1, which is in range
        {"", ""},
        {"abc", "abc"},
        {"500", "500"},
        {" 0x10", " 0x10"},
    };
    SpinFixture f;
    f.Focus();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.before.toStdString());
        f.spin->setFocus();
        ASSERT_TRUE(f.spin->hasFocus());
        f.Start(c.before);
        f.other->setFocus();
        ASSERT_FALSE(f.spin->hasFocus());
        EXPECT_EQ(f.spin->Text(), c.after);
        EXPECT_EQ(f.texts.size(), c.after == c.before ? 0 : 1);
    }
}

TEST(SpinEditFocus, SwitchingWindowOrOpeningAMenuIsNoExit) {
    SpinFixture f;
    f.Start("9999999");
    for (Qt::FocusReason reason : {Qt::ActiveWindowFocusReason, Qt::PopupFocusReason}) {
        QFocusEvent out(QEvent::FocusOut, reason);
        QApplication::sendEvent(f.spin, &out);
        EXPECT_EQ(f.spin->Text(), "9999999");
    }
    QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
    QApplication::sendEvent(f.spin, &out);
    EXPECT_EQ(f.spin->Text(), "8000000");
}

} // namespace
