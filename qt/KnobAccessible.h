// The knob as assistive technology sees it: a dial with a name that says what
// it sets, and a value (current, minimum, maximum, smallest step) that
// follows the knob, with a value-change notification when it moves.
#pragma once

#include <QAccessibleValueInterface>
#include <QAccessibleWidget>

#include <cstdint>

class TKnobWidget;

// The knob widget's accessible interface. The name is the widget's
// accessibleName ("Knob" when none is set); the value is the position. A
// screen reader may set the value too, as the keys do, while the knob is
// enabled.
class TKnobAccessible : public QAccessibleWidget, public QAccessibleValueInterface {
public:
    explicit TKnobAccessible(TKnobWidget* widget);

    void* interface_cast(QAccessible::InterfaceType type) override;
    QString text(QAccessible::Text type) const override;

    QVariant currentValue() const override;
    void setCurrentValue(const QVariant& value) override;
    QVariant maximumValue() const override;
    QVariant minimumValue() const override;
    QVariant minimumStepSize() const override;

private:
    TKnobWidget* Knob() const;
};

// Makes Qt ask for TKnobAccessible for every knob widget. Safe to call again.
void InstallKnobAccessibility();

// Tells assistive technology when the knob's value or range has changed.
// The knob runs its update step on every write, also when nothing changes;
// a notification is sent only when the position, Min or Max differs from
// what was last reported, so that a screen reader hears of real moves only.
class TKnobValueReporter {
public:
    void Report(TKnobWidget& widget);

private:
    bool fKnown = false;
    std::int32_t fPosition = 0, fMin = 0, fMax = 0;
};
