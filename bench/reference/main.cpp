// The reference program: the reference window in a plain QApplication.
// Built twice: as it is (for the window-mapped figure) and with the first
// frame probe (FGEN_FIRST_FRAME_PROBE), exactly as the panel's probe build.
#include "reference/ReferenceWindow.h"

#include <QApplication>

#ifdef FGEN_FIRST_FRAME_PROBE
#include "support/FirstFrameProbe.h"
using Application = FirstFrameProbe<QApplication>;
#else
using Application = QApplication;
#endif

int main(int argc, char** argv) {
    Application app(argc, argv);
    ReferenceWindow window;
    window.show();
    return app.exec();
}
