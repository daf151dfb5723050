// One drag step on the real window, offscreen: a mouse move with the left
// button held that turns the knob to a new position. It runs the whole
// chain: the pointer angle, the position, the pointer redrawn on the knob's
// surface, the spin box and the readout.
#include "panel/uMainpas.h"
#include "qt/Application.h"

#include <benchmark/benchmark.h>

#include <QMouseEvent>
#include <QTest>

#include <cstdlib>
#include <memory>

namespace {

TForm1* gForm = nullptr;

// Two points on the knob's face whose positions differ (12 and 3 o'clock),
// so that every step moves the knob.
const QPointF kPoints[2] = {QPointF(61, 10), QPointF(115, 61)};

void SendMouse(QWidget* w, QEvent::Type type, QPointF at, Qt::MouseButton button, Qt::MouseButtons held) {
    QMouseEvent e(type, at, w->mapToGlobal(at), button, held, Qt::NoModifier);
    QApplication::sendEvent(w, &e);
}

// Starts a drag on the face: a hover sets the angle, a left press takes hold.
void StartDrag(TForm1& form) {
    QWidget* knob = form.ak1Widget;
    SendMouse(knob, QEvent::MouseMove, kPoints[0], Qt::NoButton, Qt::NoButton);
    SendMouse(knob, QEvent::MouseButtonPress, QPointF(61, 61), Qt::LeftButton, Qt::LeftButton);
}

void EndDrag(TForm1& form) {
    SendMouse(form.ak1Widget, QEvent::MouseButtonRelease, kPoints[0], Qt::LeftButton, Qt::NoButton);
    QCoreApplication::processEvents();
}

// One drag step; with `shown`, followed by the event-loop pass that puts the
// changed pixels (pointer, spin box, readout) on the offscreen screen.
void DragSteps(benchmark::State& state, bool shown) {
    TForm1& form = *gForm;
    QWidget* knob = form.ak1Widget;
    StartDrag(form);
    int i = 0;
    for (auto _ : state) {
        i ^= 1;
        SendMouse(knob, QEvent::MouseMove, kPoints[i], Qt::NoButton, Qt::LeftButton);
        if (shown) QCoreApplication::processEvents();
    }
    if (!form.ak1->Dragging() || form.seFreq->Value() != form.ak1->Position())
        state.SkipWithError("the drag did not turn the knob");
    EndDrag(form);
}

void BM_KnobDragStep(benchmark::State& state) { DragSteps(state, false); }
BENCHMARK(BM_KnobDragStep);

void BM_KnobDragStepShown(benchmark::State& state) { DragSteps(state, true); }
BENCHMARK(BM_KnobDragStepShown);

} // namespace

int main(int argc, char** argv) {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    static char name[] = "fgen-panel";
    int qtArgc = 1;
    char* qtArgv[] = {name, nullptr};
    TApplication app(qtArgc, qtArgv);

    // No real serial port is listed or opened: the drag sends nothing anyway.
    auto form = std::make_unique<TForm1>([] { return std::vector<std::string>{}; });
    form->show();
    if (!QTest::qWaitForWindowExposed(form.get())) return 1;
    gForm = form.get();

    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    gForm = nullptr;
    return 0;
}
