// The application object: the title, the default exception handler with its
// message box, and the single point where Qt delivers events, so that an
// exception escaping any event handler is caught there and shown.
#pragma once

#include "core/Handled.h"

#include <QApplication>
#include <QMessageBox>
#include <QString>

#include <exception>
#include <functional>
#include <utility>
#include <stdexcept>

class TApplication : public QApplication {
public:
    TApplication(int& argc, char** argv);

    // The program file's name up to its first full stop, every letter after
    // the first in lower case. Used as the message boxes' caption.
    static QString TitleFromFileName(const QString& fileName);
    QString Title() const { return fTitle; }

    // The message as the user reads it: a full stop is appended when the
    // last character's code is above the full stop's.
    static QString MessageWithStop(const QString& message);

    // Show `e` (an exception that escaped a handler) and let the program go
    // on: a message box with the message, an error icon, one OK button and
    // the title as caption. The message and the system's reason for a serial
    // failure also go to standard error, as one line.
    void ShowException(const std::exception& e);

    // What the message box holds. Tests replace showing it to capture the box
    // instead of waiting for a user to press OK.
    struct TMessageBox {
        QString Caption;
        QString Text;
        QMessageBox::Icon Icon = QMessageBox::NoIcon;
        QMessageBox::StandardButtons Buttons;
        int ButtonCount = 0;
        QString DetailedText;
    };
    using TMessageBoxShower = std::function<void(const TMessageBox&)>;
    void SetMessageBoxShower(TMessageBoxShower shower) { fShower = std::move(shower); }

    bool notify(QObject* receiver, QEvent* event) override;

    // SIGINT, SIGTERM and SIGHUP end the event loop (every nested one too),
    // so that the window and its port are closed as when the user closes
    // it. A command being written when the signal comes is written whole
    // first: everything runs on this thread, and the signal is only noted.
    void QuitOnStopSignals();
    // The stop signal that ended the loop, or 0.
    int StopSignal() const { return fStopSignal; }
    // Ends the program by that signal, once everything is closed: the shell
    // and a service manager see it ended by the signal they sent.
    [[noreturn]] void EndBySignal() const;

    static TApplication* Instance();

private:
    QString fTitle;
    TMessageBoxShower fShower;
    int fStopSignal = 0;
};

// Shows `e` through the running application's handler.
void ShowHandledException(const std::exception& e);

// Runs `body`, an event handler of the program's own, and hands any exception
// it raises to the application's handler. Controls call their handlers through
// this, so that an exception never unwinds through Qt's code, which is not
// written for it (it would leak the event being delivered). notify() stays as
// the last line of defence.
template <class Body>
void RunHandled(Body&& body) {
    RunCatching(std::forward<Body>(body), ShowHandledException);
}
