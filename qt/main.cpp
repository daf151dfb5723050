// fgen-panel: the front panel of a square-wave generator on a serial port.
#include "icon/AppIcon.h"
#include "qt/CommandLine.h"
#include "panel/uMainpas.h"
#include "qt/Application.h"
#include "Version.h"

#include <QGuiApplication>

#include <cstdio>

namespace {

int Finish(const TPanelCommandLine& answer) {
    std::fputs(answer.Output.toLocal8Bit().constData(), stdout);
    std::fputs(answer.Error.toLocal8Bit().constData(), stderr);
    return answer.Status;
}

} // namespace

int main(int argc, char** argv) {
    QStringList given;
    for (int i = 0; i < argc; ++i) given << QString::fromLocal8Bit(argv[i]);
    if (const auto answer = EarlyPanelAnswer(given)) return Finish(*answer);

    TApplication app(argc, argv);
    // What Qt did not take of the arguments is ours.
    const TPanelCommandLine commandLine = ParsePanelCommandLine(QCoreApplication::arguments());
    if (commandLine.Exit) return Finish(commandLine);
    std::fputs(commandLine.Warning.toLocal8Bit().constData(), stderr);

    app.setWindowIcon(KnobAppIcon());
    QGuiApplication::setDesktopFileName(QString::fromLatin1(kFgenAppId));
    app.QuitOnStopSignals();
    int rc = 0;
    {
        TForm1 form;
        Form1 = &form;
        ApplyPanelCommandLine(form, commandLine);
        form.show();
        rc = app.exec();
        Form1 = nullptr;
        // The window goes here, and with it the port it holds.
    }
    if (app.StopSignal() != 0) app.EndBySignal();
    return rc;
}
