// A knob position write shown on screen, against Qt's own dial doing the
// same, both 123 x 123 on the offscreen platform in one run.
//
// Knob: SetPosition (through SetParams), the pointer erased and redrawn in
// the retained picture, and Qt's paint of the changed rectangle onto the
// window's backing store. Dial: QDial::setValue and its repaint. Both paints
// are delivered the same way, by sending the pending update request at once.
// The goal is a knob figure of at most 0.2 times the dial's.
#include "panel/FrequencyRanges.h"
#include "qt/KnobWidget.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDial>
#include <QTest>

#include <cstdlib>

namespace {

// Counts the paint events a widget receives, to prove that each write was
// really painted.
class PaintCounter : public QObject {
public:
    long paints = 0;
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::Paint) ++paints;
        return false;
    }
};

void ShowPending() { QCoreApplication::sendPostedEvents(); }

// Positions 1..1000 visited in steps of 37: every write moves the pointer.
int NextPosition(int p) { return (p - 1 + 37) % 1000 + 1; }

// Shows `window`, then times `write(position)` followed by the paint it
// causes on `target`, and checks that every write was painted exactly once.
template <class Write>
void MeasurePaintedWrites(benchmark::State& state, QWidget& window, QWidget* target, Write write) {
    window.show();
    if (!QTest::qWaitForWindowExposed(&window)) {
        state.SkipWithError("the window was not exposed");
        return;
    }
    QCoreApplication::processEvents();
    PaintCounter counter;
    target->installEventFilter(&counter);

    int p = 1;
    for (auto _ : state) {
        p = NextPosition(p);
        write(p);
        ShowPending();
    }
    if (counter.paints != static_cast<long>(state.iterations())) state.SkipWithError("not every write was painted");
    state.counters["paints/write"] = double(counter.paints) / double(state.iterations());
}

void BM_KnobPositionWrite(benchmark::State& state) {
    QWidget window;
    window.resize(123, 123);
    auto* widget = new TKnobWidget(&window);
    widget->SetBounds(0, 0, 123, 123);
    widget->NotifyCreated();
    TPelkKnob& knob = widget->Knob();
    knob.SetMax(1000);
    knob.SetMin(1);
    knob.SetLineColor(clBlack);
    knob.SetfaceColor(kFrequencyRanges[kInitialRange].FaceColor);
    knob.SetHighlightedColor(clSilver);
    knob.SetshadowedColor(clSilver);
    knob.SetInactiveColor(clWhite);
    knob.SetPosition(1000);
    MeasurePaintedWrites(state, window, widget, [&](int p) { knob.SetPosition(p); });
}
BENCHMARK(BM_KnobPositionWrite);

void BM_QDialSetValue(benchmark::State& state) {
    QWidget window;
    window.resize(123, 123);
    auto* dial = new QDial(&window);
    dial->setGeometry(0, 0, 123, 123);
    dial->setRange(1, 1000);
    dial->setValue(1000);
    MeasurePaintedWrites(state, window, dial, [&](int v) { dial->setValue(v); });
}
BENCHMARK(BM_QDialSetValue);

} // namespace

int main(int argc, char** argv) {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    static char name[] = "knob_paint_bench";
    int qtArgc = 1;
    char* qtArgv[] = {name, nullptr};
    QApplication app(qtArgc, qtArgv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
