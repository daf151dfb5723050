/*
 * Lets screen readers read and set a knob widget through Qt's accessibility layer. The factory
 * gives Qt an interface that reads the knob afresh on each query. In the other direction, the
 * reporter compares the knob with its last recorded state and sends Qt an event.
 */
#include "qt/KnobAccessible.h"

#include "qt/Application.h"
#include "qt/KnobWidget.h"

#include <QAccessible>

#include <algorithm>

TKnobAccessible::TKnobAccessible(TKnobWidget* widget) : QAccessibleWidget(widget, QAccessible::Dial) {}

TKnobWidget* TKnobAccessible::Knob() const { return static_cast<TKnobWidget*>(widget()); }

void* TKnobAccessible::interface_cast(QAccessible::InterfaceType type) {
    // The caller gets a bare void pointer, so it must already point at the value base, which is
    // not where the object starts.
    if (type == QAccessible::ValueInterface) return static_cast<QAccessibleValueInterface*>(this);
    return QAccessibleWidget::interface_cast(type);
}

QString TKnobAccessible::text(QAccessible::Text type) const {
    switch (type) {
    case QAccessible::Name: {
        const QString name = widget()->accessibleName();
        return name.isEmpty() ? QStringLiteral("Knob") : name;
    }
    case QAccessible::Value: return QString::number(Knob()->Knob().Position());
    default: return QAccessibleWidget::text(type);
    }
}

QVariant TKnobAccessible::currentValue() const { return Knob()->Knob().Position(); }

void TKnobAccessible::setCurrentValue(const QVariant& value) {
    if (!widget()->isEnabled()) return;
    bool ok = false;
    const int position = value.toInt(&ok);
    if (ok) RunHandled([&] { Knob()->Knob().SetPosition(position); });
}

// A reversed range (Max below Min) is still a range from its lower end to
// its upper end for the reader.
QVariant TKnobAccessible::maximumValue() const {
    const TPelkKnob& k = Knob()->Knob();
    // With Min 100 and Max 0 this answers 100, and minimumValue answers 0.
    return std::max(k.Min(), k.Max());
}

QVariant TKnobAccessible::minimumValue() const {
    const TPelkKnob& k = Knob()->Knob();
    return std::min(k.Min(), k.Max());
}

QVariant TKnobAccessible::minimumStepSize() const { return 1; }

namespace {

QAccessibleInterface* KnobAccessibleFactory(const QString&, QObject* object) {
    // Null lets Qt try its other factories, so other widgets keep their own interfaces.
    if (auto* knob = dynamic_cast<TKnobWidget*>(object)) return new TKnobAccessible(knob);
    return nullptr;
}

} // namespace

void InstallKnobAccessibility() {
    static const bool installed = [] {
        QAccessible::installFactory(KnobAccessibleFactory);
        return true;
    }();
    (void)installed;
}

void TKnobValueReporter::Report(TKnobWidget& widget) {
    const TPelkKnob& k = widget.Knob();
    // Without fKnown, a first report at 0, 0, 0 would equal the initial fields and be dropped.
    if (fKnown && k.Position() == fPosition && k.Min() == fMin && k.Max() == fMax) return;
    // Recorded even while no reader is active, so one started later is not sent old moves.
    fKnown = true;
    fPosition = k.Position();
    fMin = k.Min();
    fMax = k.Max();
    if (!QAccessible::isActive()) return;
    QAccessibleValueChangeEvent event(&widget, fPosition);
    QAccessible::updateAccessibility(&event);
}
