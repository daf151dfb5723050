// A panel window that never looks at the machine's real serial ports, and a
// pseudo-terminal to connect it to.
#pragma once

#include "panel/uMainpas.h"
#include "support/Pty.h"
#include "support/QtApp.h"

#include <QPoint>
#include <QStringList>
#include <QTest>

#include <memory>
#include <string>
#include <vector>

// A port list as the serial library hands it over.
inline std::vector<std::string> StdPorts(const QStringList& ports) {
    std::vector<std::string> names;
    for (const QString& port : ports) names.push_back(port.toStdString());
    return names;
}

inline std::unique_ptr<TForm1> MakePanel(QStringList ports = {}) {
    testing_support::ClearBoxes();
    return std::make_unique<TForm1>([ports] { return StdPorts(ports); });
}

// Connects `form` to the slave of `pty` as a user would: type the path, press Connect.
inline void ConnectTo(TForm1& form, const PtyPair& pty) {
    form.cbPort->SetText(pty.SlavePath());
    form.btnConnect->click();
}

// Shows the window and makes it the active one, as a user's click would;
// false when the platform did neither.
inline bool ShowActive(QWidget& window) {
    window.show();
    if (!QTest::qWaitForWindowExposed(&window)) return false;
    window.activateWindow();
    return QTest::qWaitForWindowActive(&window);
}

// Centre of the window's 123 x 123 knob, and points at 12 and 3 o'clock on its face.
inline const QPoint kCentre(61, 61);
inline const QPoint kTwelve(61, 10);
inline const QPoint kThree(115, 61);
