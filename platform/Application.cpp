/*
 * Reports exceptions that escape event handling on stderr and in a critical message box, and lets
 * the event loop carry on. The constructor derives the title that heads both reports from the
 * program's file name. notify catches what a receiver throws and passes it to ShowException;
 * ShowHandledException gives code that caught an exception itself the same report, and does
 * nothing when the running application is not a TApplication.
 */
#include "platform/Application.h"

#include "core/MessageText.h"
#include "serial/EComPort.h"

#include <QFileInfo>

#include <cstdio>
#include <string>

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
    std::string line = fTitle.toStdString() + ": " + text.toStdString();
    // The port's reason goes to stderr only; the box shows the message without it.
    if (const auto* port = dynamic_cast<const EComPort*>(&e); port && !port->Reason().empty())
        line += " (" + port->Reason() + ")";
    std::fprintf(stderr, "%s\n", line.c_str());
    std::fflush(stderr);

    QMessageBox mb(QMessageBox::Critical, fTitle, text, QMessageBox::Ok);
    // With fShower set, the box only supplies its properties and is not executed, so the call does
    // not wait for a user.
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
    // The event counts as handled after a failure.
    return true;
}

TApplication* TApplication::Instance() { return dynamic_cast<TApplication*>(QCoreApplication::instance()); }

void ShowHandledException(const std::exception& e) {
    if (auto* app = TApplication::Instance()) app->ShowException(e);
}
