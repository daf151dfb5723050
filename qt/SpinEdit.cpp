#include "qt/SpinEdit.h"

#include "qt/Application.h"

#include <QApplication>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLineEdit>
#include <QLocale>
#include <QPointer>
#include <QProxyStyle>

namespace {

// A held arrow button steps again after this delay, then at this interval.
constexpr int kRepeatDelayMs = 400;
constexpr int kRepeatIntervalMs = 100;

// The application's look with our timing for the held arrow buttons. The
// base class takes both intervals from its style.
class TSpinEditStyle final : public QProxyStyle {
public:
    explicit TSpinEditStyle(const QString& baseKey) : QProxyStyle(baseKey) {}

    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* data) const override {
        switch (hint) {
        case SH_SpinBox_ClickAutoRepeatThreshold:
            return kRepeatDelayMs;
        case SH_SpinBox_ClickAutoRepeatRate:
            return kRepeatIntervalMs;
        default:
            return QProxyStyle::styleHint(hint, option, widget, data);
        }
    }
};

// One style for every spin edit. A widget does not own its style, so the
// application does, and it outlives the widgets.
QStyle* SpinEditStyle() {
    static QPointer<QStyle> style;
    if (!style) {
        style = new TSpinEditStyle(QApplication::style()->name());
        style->setParent(qApp);
    }
    return style;
}

// Whether the edit would insert the key's text. Qt's line edit inserts the
// text of any key that is not one of its shortcuts, unless the text is empty
// or starts with a character that prints nothing (a control character) or
// the key is held with Ctrl or Ctrl+Shift alone; Alt, Meta, and AltGr (Ctrl
// with Alt) all still type. Shortcuts insert nothing and pass unfiltered.
bool InsertsText(const QKeyEvent& e) {
    const QString text = e.text();
    if (text.isEmpty()) return false;
    const Qt::KeyboardModifiers mods = e.modifiers();
    if (mods == Qt::ControlModifier || mods == (Qt::ControlModifier | Qt::ShiftModifier)) return false;
    const QChar c = text.front();
    const bool prints = c.isPrint() || c.category() == QChar::Other_Format || c.category() == QChar::Other_PrivateUse ||
                        (c.isHighSurrogate() && text.size() > 1 && text[1].isLowSurrogate());
    if (!prints) return false;
    for (int k = QKeySequence::UnknownKey + 1; k <= QKeySequence::Cancel; ++k)
        if (e.matches(static_cast<QKeySequence::StandardKey>(k))) return false;
    return true;
}

} // namespace

TSpinEdit::TSpinEdit(QWidget* parent) : QAbstractSpinBox(parent) {
    ReadDecimalSeparator();
    // The text is ours alone: no validator may rewrite it while it is edited.
    lineEdit()->setValidator(nullptr);
    setStyle(SpinEditStyle());
    connect(lineEdit(), &QLineEdit::textChanged, this, [this] {
        if (OnChange) RunHandled([this] { OnChange(this); });
    }, Qt::DirectConnection);
}

void TSpinEdit::ReadDecimalSeparator() {
    // The default locale is the user's regional settings unless the program
    // chose another.
    fRules.DecimalSeparator = SpinEditDecimalSeparator(Utf16View(QLocale().decimalPoint()));
}

std::int32_t TSpinEdit::Value() const { return fRules.Value(Utf16View(Text())); }

void TSpinEdit::SetValue(std::int32_t value) {
    const QString text = QString::fromStdU16String(fRules.ValueText(value));
    // QLineEdit reports a change only when the text differs; compare anyway
    // so that the rule does not hang on that detail.
    if (text != Text()) lineEdit()->setText(text);
}

QString TSpinEdit::Text() const { return lineEdit()->text(); }

void TSpinEdit::SetText(const QString& text) { lineEdit()->setText(text); }

void TSpinEdit::stepBy(int steps) {
    if (steps == 0) return;
    SetValue(fRules.Stepped(Value(), steps));
}

QAbstractSpinBox::StepEnabled TSpinEdit::stepEnabled() const { return StepUpEnabled | StepDownEnabled; }

bool TSpinEdit::FilterTyped(const QString& typed, QString& kept) const {
    std::u16string units;
    const bool refused = fRules.FilterTyped(Utf16View(typed), units);
    kept = QString::fromStdU16String(units);
    return refused;
}

void TSpinEdit::Beep() { QApplication::beep(); }

bool TSpinEdit::event(QEvent* e) {
    if (e->type() == QEvent::LocaleChange) ReadDecimalSeparator();
    // Text committed by an input method is typed text too.
    if (e->type() == QEvent::InputMethod) {
        auto* im = static_cast<QInputMethodEvent*>(e);
        QString kept;
        const bool refused = FilterTyped(im->commitString(), kept);
        if (refused || kept.size() != im->commitString().size()) {
            if (refused) Beep();
            QInputMethodEvent filtered(im->preeditString(), im->attributes());
            filtered.setCommitString(kept, im->replacementStart(), im->replacementLength());
            return QAbstractSpinBox::event(&filtered);
        }
    }
    return QAbstractSpinBox::event(e);
}

void TSpinEdit::keyPressEvent(QKeyEvent* e) {
    switch (e->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // Refused like any other character; the base class would also
        // re-interpret and select the text.
        Beep();
        e->accept();
        return;
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
        // Only the arrow buttons and the Up and Down keys step.
        e->ignore();
        return;
    default:
        break;
    }

    if (InsertsText(*e)) {
        QString kept;
        if (FilterTyped(e->text(), kept)) {
            Beep();
            if (!kept.isEmpty()) lineEdit()->insert(kept);
            e->accept();
            return;
        }
    }
    QAbstractSpinBox::keyPressEvent(e);
}

void TSpinEdit::focusOutEvent(QFocusEvent* e) {
    // Leaving the control clamps a number outside the range. Focus that goes
    // to another window or to a popup menu has not left it.
    if (e->reason() != Qt::ActiveWindowFocusReason && e->reason() != Qt::PopupFocusReason) {
        if (const auto value = fRules.FocusOutValue(Utf16View(Text()))) SetValue(*value);
    }
    QAbstractSpinBox::focusOutEvent(e);
}

void TSpinEdit::wheelEvent(QWheelEvent* e) {
    // The wheel does not step; the window may use it.
    e->ignore();
}
