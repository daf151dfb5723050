// fgen-bench-idle-panel: the panel's window, offscreen, connected to a
// pseudo-terminal, then left alone. idle.sh watches it from outside.
//
//   fgen-bench-idle-panel              the panel is the active window, the
//                                      keyboard focus where Connect left it
//   fgen-bench-idle-panel --background another window of the program is the
//                                      active one, as when the user works
//                                      elsewhere
//   fgen-bench-idle-panel --no-caret-blink
//                                      as the first, with the toolkit's text
//                                      caret blink switched off: tells the
//                                      caret's timer from anything else
//
// It prints "ready PID FOCUS" once connected (FOCUS: the class of the widget
// holding the keyboard focus, or "none") and runs its event loop until it is
// ended.
#include "qt/Application.h"
#include "support/ConnectedPanel.h"

#include <QTest>

#include <cstdio>
#include <cstring>
#include <unistd.h>

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    const bool background = argc > 1 && std::strcmp(argv[1], "--background") == 0;
    const bool noBlink = argc > 1 && std::strcmp(argv[1], "--no-caret-blink") == 0;
    TApplication app(argc, argv);
    if (noBlink) QApplication::setCursorFlashTime(0);
    ConnectedPanel panel;
    QWidget other;
    QWidget* active = &panel.Form();
    if (background) {
        other.resize(200, 100);
        other.show();
        active = &other;
    }
    active->activateWindow();
    if (!QTest::qWaitForWindowActive(active)) std::fprintf(stderr, "the window did not become active\n");
    QWidget* focus = QApplication::focusWidget();
    std::printf("ready %d %s\n", static_cast<int>(getpid()),
                focus ? focus->metaObject()->className() : "none");
    std::fflush(stdout);
    return app.exec();
}
