#include "support/ConnectedPanel.h"

#include <QLineEdit>
#include <QTest>

#include <pty.h>
#include <stdexcept>
#include <termios.h>
#include <unistd.h>

ConnectedPanel::ConnectedPanel() {
    char name[256] = {};
    if (openpty(&fMaster, &fSlaveKeeper, name, nullptr, nullptr) != 0) throw std::runtime_error("openpty failed");
    fSlavePath = name;
    // Raw on the slave side, so that the bytes arrive on the master as sent.
    termios tio {};
    tcgetattr(fSlaveKeeper, &tio);
    cfmakeraw(&tio);
    tcsetattr(fSlaveKeeper, TCSANOW, &tio);

    // The port list is left empty: nothing of the machine's own serial ports
    // is looked at.
    fForm = std::make_unique<TForm1>([] { return std::vector<std::string>{}; });
    Form1 = fForm.get();
    fForm->show();
    if (!QTest::qWaitForWindowExposed(fForm.get())) throw std::runtime_error("the window was not exposed");
    fForm->cbPort->lineEdit()->clear();
    QTest::keyClicks(fForm->cbPort->lineEdit(), QString::fromStdString(fSlavePath));
    QTest::mouseClick(fForm->btnConnect, Qt::LeftButton);
    if (!fForm->BComPort1->Connected()) throw std::runtime_error("the panel did not connect to " + fSlavePath);
}

ConnectedPanel::~ConnectedPanel() {
    Form1 = nullptr;
    fForm.reset();
    close(fSlaveKeeper);
    close(fMaster);
}
