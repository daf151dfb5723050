#include "platform/SpinEdit.h"

#include "platform/Application.h"

#include <QApplication>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QLocale>
#include <QPointer>
#include <QProxyStyle>

#include <limits>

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

int HexDigit(char16_t c) {
    if (c >= u'0' && c <= u'9') return c - u'0';
    if (c >= u'a' && c <= u'f') return c - u'a' + 10;
    if (c >= u'A' && c <= u'F') return c - u'A' + 10;
    return -1;
}

} // namespace

std::optional<std::int32_t> ParseSpinEditText(QStringView text) {
    const qsizetype n = text.size();
    qsizetype i = 0;
    while (i < n && text[i] == u' ') ++i;
    bool negative = false;
    if (i < n && (text[i] == u'+' || text[i] == u'-')) {
        negative = text[i] == u'-';
        ++i;
    }
    bool hex = false;
    if (i < n && (text[i] == u'$' || text[i] == u'x' || text[i] == u'X')) {
        hex = true;
        ++i;
    } else if (i + 1 < n && text[i] == u'0' && (text[i + 1] == u'x' || text[i + 1] == u'X')) {
        hex = true;
        i += 2;
    }
    if (i == n) return std::nullopt; // no digit

    if (hex) {
        if (n - i > 8) return std::nullopt;
        std::uint32_t pattern = 0;
        for (; i < n; ++i) {
            const int d = HexDigit(text[i].unicode());
            if (d < 0) return std::nullopt;
            pattern = (pattern << 4) | static_cast<std::uint32_t>(d);
        }
        // Unsigned arithmetic wraps: "-$80000000" is the pattern itself.
        return static_cast<std::int32_t>(negative ? 0u - pattern : pattern);
    }

    // The magnitude stops growing once it is out of range, so any length of
    // digits is read without overflow.
    const std::uint64_t limit = negative ? 2147483648u : 2147483647u;
    std::uint64_t magnitude = 0;
    for (; i < n; ++i) {
        const char16_t c = text[i].unicode();
        if (c < u'0' || c > u'9') return std::nullopt;
        magnitude = magnitude * 10 + (c - u'0');
        if (magnitude > limit) return std::nullopt;
    }
    const auto value = static_cast<std::int64_t>(magnitude);
    return static_cast<std::int32_t>(negative ? -value : value);
}

TSpinEdit::TSpinEdit(QWidget* parent) : QAbstractSpinBox(parent) {
    const QString separator = QLocale().decimalPoint();
    fDecimalSeparator = separator.size() == 1 ? separator.front() : QLatin1Char('.');
    // The text is ours alone: no validator may rewrite it while it is edited.
    lineEdit()->setValidator(nullptr);
    setStyle(SpinEditStyle());
    connect(lineEdit(), &QLineEdit::textChanged, this, [this] {
        if (OnChange) RunHandled([this] { OnChange(this); });
    }, Qt::DirectConnection);
}

std::int32_t TSpinEdit::Value() const { return ParseSpinEditText(Text()).value_or(fMinValue); }

std::int32_t TSpinEdit::Clamp(std::int64_t value) const {
    if (fMinValue != fMaxValue) {
        if (value < fMinValue) return fMinValue;
        if (value > fMaxValue) return fMaxValue;
    }
    // Without a range a step may leave 32 bits; it stops at their ends.
    if (value < std::numeric_limits<std::int32_t>::min()) return std::numeric_limits<std::int32_t>::min();
    if (value > std::numeric_limits<std::int32_t>::max()) return std::numeric_limits<std::int32_t>::max();
    return static_cast<std::int32_t>(value);
}

void TSpinEdit::SetValue(std::int32_t value) {
    const QString text = QString::number(Clamp(value));
    // QLineEdit reports a change only when the text differs; compare anyway
    // so that the rule does not hang on that detail.
    if (text != Text()) lineEdit()->setText(text);
}

QString TSpinEdit::Text() const { return lineEdit()->text(); }

void TSpinEdit::SetText(const QString& text) { lineEdit()->setText(text); }

void TSpinEdit::stepBy(int steps) {
    if (steps == 0) return;
    const std::int64_t delta = steps > 0 ? std::int64_t(fIncrement) : -std::int64_t(fIncrement);
    SetValue(Clamp(std::int64_t(Value()) + delta));
}

QAbstractSpinBox::StepEnabled TSpinEdit::stepEnabled() const { return StepUpEnabled | StepDownEnabled; }

bool TSpinEdit::AcceptsTyped(QChar c) const {
    const char16_t u = c.unicode();
    if (u == u'\r') return false; // Enter
    if (u < 0x20) return true;    // other control characters: editing commands
    if (u >= u'0' && u <= u'9') return true;
    return u == u'+' || u == u'-' || c == fDecimalSeparator;
}

void TSpinEdit::Beep() { QApplication::beep(); }

bool TSpinEdit::event(QEvent* e) {
    // Text committed by an input method is typed text too.
    if (e->type() == QEvent::InputMethod) {
        auto* im = static_cast<QInputMethodEvent*>(e);
        QString kept;
        bool refused = false;
        for (QChar c : im->commitString()) {
            if (!AcceptsTyped(c))
                refused = true;
            else if (c.unicode() >= 0x20)
                kept += c;
        }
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

    // A typed character is text that the edit would insert: not a shortcut
    // with Ctrl, Alt or Meta (AltGr, Ctrl with Alt, still types), and not
    // the Delete key, which some platforms report as the DEL character.
    const QString text = e->text();
    const Qt::KeyboardModifiers held = e->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
    const bool typed = !text.isEmpty() && e->key() != Qt::Key_Delete &&
                       (held == Qt::NoModifier || held == (Qt::ControlModifier | Qt::AltModifier));
    if (typed) {
        QString kept;
        bool refused = false;
        for (QChar c : text) {
            if (!AcceptsTyped(c))
                refused = true;
            else if (c.unicode() >= 0x20)
                kept += c;
        }
        if (refused) {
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
        const std::int32_t value = Value();
        if (Clamp(value) != value) SetValue(value);
    }
    QAbstractSpinBox::focusOutEvent(e);
}

void TSpinEdit::wheelEvent(QWheelEvent* e) {
    // The wheel does not step; the window may use it.
    e->ignore();
}
