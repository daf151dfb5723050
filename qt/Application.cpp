/*
 * Turns an exception escaping an event handler, and a stop signal, into ordinary work on the event
 * loop's thread. notify() and ShowHandledException() both lead to ShowException(), which reports
 * to standard error before it shows the box or hands its contents to fShower. Once
 * QuitOnStopSignals() has run, a signal travels as one byte through a socket pair to a notifier,
 * which records it and exits the loop; EndBySignal() can then end the program by that same signal.
 */
#include "qt/Application.h"

#include "core/MessageText.h"
#include "serial/EComPort.h"

#include <QFileInfo>
#include <QSocketNotifier>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// The write end of the pipe through which a stop signal reaches the event
// loop: a signal handler may do little more than write(2).
int gStopSignalWriter = -1;

// Restores errno, because the signal may interrupt code that has yet to read it after a failed
// call.
extern "C" void NoteStopSignal(int signal) {
    const int saved = errno;
    const unsigned char number = static_cast<unsigned char>(signal);
    [[maybe_unused]] const ssize_t n = ::write(gStopSignalWriter, &number, 1);
    errno = saved;
}

} // namespace

TApplication::TApplication(int& argc, char** argv) : QApplication(argc, argv) {
    fTitle = TitleFromFileName(QFileInfo(QString::fromLocal8Bit(argc > 0 ? argv[0] : "")).fileName());
}

QString TApplication::TitleFromFileName(const QString& fileName) {
    const auto lower = [](std::u16string_view text) {
        return QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size())).toLower().toStdU16String();
    };
    return QString::fromStdU16String(
        ::TitleFromFileName({QStringView(fileName).utf16(), static_cast<std::size_t>(fileName.size())}, lower));
}

QString TApplication::MessageWithStop(const QString& message) {
    return QString::fromStdString(WithFullStop(message.toStdString()));
}

void TApplication::ShowException(const std::exception& e) {
    const QString text = MessageWithStop(QString::fromUtf8(e.what()));
    std::fprintf(stderr, "%s\n", FailureLine(fTitle.toStdString(), e).c_str());
    std::fflush(stderr);

    QMessageBox mb(QMessageBox::Critical, fTitle, text, QMessageBox::Ok);
    if (fShower) {
        fShower({mb.windowTitle(), mb.text(), mb.icon(), mb.standardButtons(),
                 static_cast<int>(mb.buttons().size()), mb.detailedText()});
        return;
    }
    mb.exec();
}

bool TApplication::notify(QObject* receiver, QEvent* event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception& e) {
        ShowException(e);
    } catch (...) {
        ShowException(std::runtime_error("Unknown error"));
    }
    // An event whose handler threw counts as handled.
    return true;
}

// Null when no application exists or it is of another class; ShowHandledException() then shows
// nothing.
TApplication* TApplication::Instance() { return dynamic_cast<TApplication*>(QCoreApplication::instance()); }

void ShowHandledException(const std::exception& e) {
    if (auto* app = TApplication::Instance()) app->ShowException(e);
}

void TApplication::QuitOnStopSignals() {
    int pipe[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, pipe) != 0) return;
    // Set before the handlers are installed below, so that none runs without a descriptor to write
    // to.
    gStopSignalWriter = pipe[0];
    auto* notifier = new QSocketNotifier(pipe[1], QSocketNotifier::Read, this);
    connect(notifier, &QSocketNotifier::activated, this, [this, reader = pipe[1]] {
        unsigned char number = 0;
        // The first signal decides the exit code; later bytes are read and dropped.
        if (::read(reader, &number, 1) != 1 || fStopSignal != 0) return;
        fStopSignal = number;
        QCoreApplication::exit(128 + number);
    });
    // SA_RESTART: a write on the line that the signal interrupts goes on.
    struct sigaction action {};
    action.sa_handler = NoteStopSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) ::sigaction(signal, &action, nullptr);
}

void TApplication::EndBySignal() const {
    const int signal = fStopSignal != 0 ? fStopSignal : SIGTERM;
    std::fflush(stdout);
    std::fflush(stderr);
    // The default action must be back before raise(), or NoteStopSignal would merely write a byte
    // and return.
    std::signal(signal, SIG_DFL);
    ::raise(signal);
    // Reached if raise() returns, for instance with the signal blocked; SIGTERM (15) gives status
    // 143.
    std::_Exit(128 + signal);
}
