// TSpinEdit: a numeric edit with up/down arrows.
//
// Reading Value parses the text shown and never clamps; writing Value clamps
// to MinValue..MaxValue and fires OnChange once, only when the text shown
// changes. Every change of the text (typing, pasting, stepping, a program
// write) fires OnChange.
#pragma once

#include "platform/Classes.h"

#include <QAbstractSpinBox>

#include <cstdint>

class TSpinEdit : public QAbstractSpinBox, public TObject {
public:
    explicit TSpinEdit(QWidget* parent);

    std::int32_t Value() const;
    void SetValue(std::int32_t value);
    std::int32_t MinValue() const { return fMinValue; }
    void SetMinValue(std::int32_t value) { fMinValue = value; }
    std::int32_t MaxValue() const { return fMaxValue; }
    void SetMaxValue(std::int32_t value) { fMaxValue = value; }
    std::int32_t Increment() const { return fIncrement; }
    void SetIncrement(std::int32_t value) { fIncrement = value; }

    QString Text() const;
    // Replaces the text as a paste would: no filtering.
    void SetText(const QString& text);

    TNotifyEvent OnChange;

    void stepBy(int steps) override;

protected:
    StepEnabled stepEnabled() const override;

private:
    std::int32_t Clamp(std::int64_t value) const;

    std::int32_t fMinValue = 0;
    std::int32_t fMaxValue = 100;
    std::int32_t fIncrement = 1;
};
