#include "platform/SpinEdit.h"

#include <QLineEdit>

TSpinEdit::TSpinEdit(QWidget* parent) : QAbstractSpinBox(parent) {
    connect(lineEdit(), &QLineEdit::textChanged, this, [this] {
        if (OnChange) OnChange(this);
    }, Qt::DirectConnection);
}

std::int32_t TSpinEdit::Value() const {
    bool ok = false;
    const int v = Text().trimmed().toInt(&ok);
    return ok ? v : fMinValue;
}

std::int32_t TSpinEdit::Clamp(std::int64_t value) const {
    if (fMinValue == fMaxValue) return static_cast<std::int32_t>(value);
    if (value < fMinValue) return fMinValue;
    if (value > fMaxValue) return fMaxValue;
    return static_cast<std::int32_t>(value);
}

void TSpinEdit::SetValue(std::int32_t value) {
    const QString text = QString::number(Clamp(value));
    if (text != Text()) lineEdit()->setText(text);
}

QString TSpinEdit::Text() const { return lineEdit()->text(); }

void TSpinEdit::SetText(const QString& text) { lineEdit()->setText(text); }

void TSpinEdit::stepBy(int steps) { SetValue(Clamp(std::int64_t(Value()) + std::int64_t(steps) * fIncrement)); }

QAbstractSpinBox::StepEnabled TSpinEdit::stepEnabled() const { return StepUpEnabled | StepDownEnabled; }
