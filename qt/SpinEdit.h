// TSpinEdit: a numeric edit with up/down arrows.
//
// Reading Value parses the text shown and never clamps; writing Value clamps
// to MinValue..MaxValue and fires OnChange once, only when the text shown
// changes. Every change of the text (typing, pasting, stepping, a program
// write, the clamp on leaving) fires OnChange. Nothing else ever rewrites
// the text: the base class's validation, fix-up and Enter handling are kept
// out of the way.
#pragma once

#include "core/Classes.h"
#include "qt/SpinEditText.h"
#include "spinedit/SpinEditRules.h"

#include <QAbstractSpinBox>
#include <QChar>

#include <cstdint>

class TSpinEdit : public QAbstractSpinBox, public TObject {
public:
    explicit TSpinEdit(QWidget* parent);

    // The text as an integer; MinValue when it is no number.
    std::int32_t Value() const;
    // Clamps (unless MinValue equals MaxValue) and shows the number.
    void SetValue(std::int32_t value);
    // The range, step and separator the edit applies.
    TSpinEditRules& Rules() { return fRules; }
    std::int32_t MinValue() const { return fRules.MinValue; }
    void SetMinValue(std::int32_t value) { fRules.MinValue = value; }
    std::int32_t MaxValue() const { return fRules.MaxValue; }
    void SetMaxValue(std::int32_t value) { fRules.MaxValue = value; }
    std::int32_t Increment() const { return fRules.Increment; }
    void SetIncrement(std::int32_t value) { fRules.Increment = value; }

    // The decimal separator of the user's regional settings ("." when they
    // name none): the one character besides digits and signs that typing
    // may enter. Read when the edit is made and again on ReadDecimalSeparator
    // (the edit does that itself when its locale changes).
    QChar DecimalSeparator() const { return QChar(fRules.DecimalSeparator); }
    void SetDecimalSeparator(QChar separator) { fRules.DecimalSeparator = separator.unicode(); }
    void ReadDecimalSeparator();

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
    // The characters of `typed` that may be entered, in `kept`; answers
    // whether any was refused.
    bool FilterTyped(const QString& typed, QString& kept) const;

    // Range, step, separator and every rule that follows from them.
    TSpinEditRules fRules;
};
