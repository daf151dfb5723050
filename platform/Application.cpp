#include "platform/Application.h"

#include "core/MessageText.h"
#include "serial/EComPort.h"

#include <QFileInfo>
#include <QMessageBox>

TApplication::TApplication(int& argc, char** argv) : QApplication(argc, argv) {
    fTitle = TitleFromFileName(QFileInfo(QString::fromLocal8Bit(argc > 0 ? argv[0] : "")).fileName());
}

QString TApplication::TitleFromFileName(const QString& fileName) {
    QString title = fileName.left(fileName.indexOf(QLatin1Char('.')) < 0 ? fileName.size()
                                                                         : fileName.indexOf(QLatin1Char('.')));
    if (title.size() > 1) title = title.left(1) + title.mid(1).toLower();
    return title;
}

QString TApplication::MessageWithStop(const QString& message) {
    return QString::fromStdString(WithFullStop(message.toStdString()));
}

void TApplication::ShowException(const std::exception& e) {
    TMessageBox box;
    box.Caption = fTitle;
    box.Text = MessageWithStop(QString::fromUtf8(e.what()));
    if (const auto* port = dynamic_cast<const EComPort*>(&e)) box.Details = QString::fromUtf8(port->Reason());
    if (fShower) {
        fShower(box);
        return;
    }
    QMessageBox mb(QMessageBox::Critical, box.Caption, box.Text, QMessageBox::Ok);
    if (!box.Details.isEmpty()) mb.setDetailedText(box.Details);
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
    return true;
}

TApplication* TApplication::Instance() { return dynamic_cast<TApplication*>(QCoreApplication::instance()); }

void ShowHandledException(const std::exception& e) {
    if (auto* app = TApplication::Instance()) app->ShowException(e);
}
