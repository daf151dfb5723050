// TKnobWidget: the Qt widget that hosts a TPelkKnob. It forwards Qt's input,
// focus, enter/leave, enabled, visibility and size events to the knob's
// handlers and shows the knob's retained picture.
#pragma once

#include "core/Canvas.h"
#include "core/RasterCanvas.h"
#include "knob/KnobHost.h"
#include "knob/uPelkKnob.h"
#include "qt/KnobAccessible.h"

#include <QImage>
#include <QRegion>
#include <QWidget>

#include <memory>

class TKnobWidget : public QWidget, public TKnobHost {
public:
    explicit TKnobWidget(QWidget* parent);
    ~TKnobWidget() override;

    TPelkKnob& Knob() { return *fKnob; }

    // Tells the knob that its window exists: the window-created and the
    // first size notification. Nothing native is made; Qt creates what it
    // needs when the widget is shown. Done once, by the layout after placing
    // the knob and before any property is applied; showing the widget does
    // it otherwise.
    void NotifyCreated();

    // Attaches `label` as the knob's position label: the same as the knob's
    // PositionLabel writer. Either way the knob detaches a label of ours
    // when the label is destroyed.
    void AttachLabel(class TLabel* label);

    // --- TKnobHost ---
    std::int32_t Left() const override { return x(); }
    std::int32_t Top() const override { return y(); }
    std::int32_t Width() const override { return width(); }
    std::int32_t Height() const override { return height(); }
    void SetBounds(std::int32_t left, std::int32_t top, std::int32_t width, std::int32_t height) override;
    bool Enabled() const override { return !testAttribute(Qt::WA_ForceDisabled); }
    void SetEnabled(bool value) override { setEnabled(value); }
    bool Visible() const override { return !isHidden(); }
    void SetVisible(bool value) override { setVisible(value); }
    bool TabStop() const override { return focusPolicy() != Qt::NoFocus; }
    void SetTabStop(bool value) override;
    bool Focused() const override { return hasFocus(); }
    void SetFocus() override;
    void Invalidate() override;
    TCanvas& Canvas() override;
    void Flush() override;
    bool EllipseContains(std::int32_t x, std::int32_t y, bool& inside) override;
    TColor ParentColor() const override;
    void ParamsChanged() override { fValueReporter.Report(*this); }
    void PositionLabelChanged(TKnobLabel* label) override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    // Visibility changes.
    bool event(QEvent* event) override;

private:
    TNullCanvas fNullCanvas;
    // The retained picture (KnobWidgetSurface.cpp): the knob draws into it at
    // the screen's resolution, and paintEvent shows it.
    bool EnsureSurface();
    // The size notification, once per new size, after NotifyCreated.
    void NotifySize();
    TColor SystemColor(std::uint8_t index) const;
    std::unique_ptr<TRasterCanvas> fRaster;
    QImage fImage; // shares fRaster's pixels
    qreal fSurfaceRatio = 0;
    bool fFullPaintDue = true;
    TColor fSurfaceParentColor = clBlack;
    bool fCreated = false;
    QSize fNotifiedSize;
    std::unique_ptr<TPelkKnob> fKnob;
    bool fVisibleNotified = true; // the Visible the knob last heard of
    bool fClickArmed = false;     // a left press on the control awaits its release
    bool fEntered = false;        // OnEnter fired, its OnExit not yet
    QRegion fFlushed;             // shown by Flush since the last paint
    void Press(QMouseEvent* event, bool armsClick);
    TKnobValueReporter fValueReporter; // for screen readers
    QMetaObject::Connection fLabelWatch; // the attached label's destruction
};
