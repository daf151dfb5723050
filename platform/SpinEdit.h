// TSpinEdit: a numeric edit with up/down arrows.
//
// Reading Value parses the text shown and never clamps; writing Value clamps
// to MinValue..MaxValue and fires OnChange once, only when the text shown
// changes. Every change of the text (typing, pasting, stepping, a program
// write, the clamp on leaving) fires OnChange. Nothing else ever rewrites
// the text: the base class's validation, fix-up and Enter handling are kept
// out of the way.
#pragma once

#include "platform/Classes.h"

#include <QAbstractSpinBox>
#include <QChar>
#include <QStringView>

#include <cstdint>
#include <optional>

// The integer a spin edit's text reads as, or nothing when it is no number:
// leading spaces, an optional sign, then decimal digits within the signed
// 32-bit range, or after "$", "x", "X", "0x" or "0X" one to eight hex digits
// taken as a 32-bit pattern (a "-" negates it modulo 2^32). Nothing may
// follow the digits. Only ASCII digits and letters count.
std::optional<std::int32_t> ParseSpinEditText(QStringView text);

class TSpinEdit : public QAbstractSpinBox, public TObject {
public:
    explicit TSpinEdit(QWidget* parent);

    // The text as an integer; MinValue when it is no number.
    std::int32_t Value() const;
    // Clamps (unless MinValue equals MaxValue) and shows the number.
    void SetValue(std::int32_t value);
    std::int32_t MinValue() const { return fMinValue; }
    void SetMinValue(std::int32_t value) { fMinValue = value; }
    std::int32_t MaxValue() const { return fMaxValue; }
    void SetMaxValue(std::int32_t value) { fMaxValue = value; }
    std::int32_t Increment() const { return fIncrement; }
    void SetIncrement(std::int32_t value) { fIncrement = value; }

    // The one character besides digits and signs that typing may enter.
    QChar DecimalSeparator() const { return fDecimalSeparator; }
    void SetDecimalSeparator(QChar separator) { fDecimalSeparator = separator; }

    QString Text() const;
    // Replaces the text as a paste would: no filtering.
    void SetText(const QString& text);

    TNotifyEvent OnChange;

    // One step up or down by Increment, whatever the count (the base class
    // asks for ten at a time with a modifier held), then clamped.
    void stepBy(int steps) override;

protected:
    StepEnabled stepEnabled() const override;
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

    // Refuses a typed character audibly. Tests count the calls.
    virtual void Beep();

private:
    bool AcceptsTyped(QChar c) const;
    std::int32_t Clamp(std::int64_t value) const;

    std::int32_t fMinValue = 0;
    std::int32_t fMaxValue = 100;
    std::int32_t fIncrement = 1;
    QChar fDecimalSeparator;
};
