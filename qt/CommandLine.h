// The panel's command line: --port PATH, --help and --version. Qt's own
// options (-platform, -style, ...) are taken out by QApplication before the
// rest is read here; --help, --version and mistakes are answered before
// that, since they need no display.
#pragma once

#include <QString>
#include <QStringList>

#include <optional>

class TForm1;

struct TPanelCommandLine {
    // Answer and stop, with Status, before any window opens.
    bool Exit = false;
    int Status = 0;
    QString Output; // for standard output
    QString Error;  // for standard error
    QString Warning; // for standard error, as the window opens all the same
    // Put into the port box after start-up.
    std::optional<QString> Port;
};

// What can be answered from the program's arguments as they were given, Qt's
// options and all, before Qt needs a display: --help (or -h) and --version,
// and every mistake: what Qt would take out is set aside as Qt takes it, and
// what is left must be ours (an unknown option or --port without a path:
// status 2). Nothing when the window is to open.
std::optional<TPanelCommandLine> EarlyPanelAnswer(const QStringList& arguments);

// The arguments that Qt left (the first is the program). An unknown option
// or a missing value is an error: status 2; an argument that is no option
// is ignored, with a warning.
TPanelCommandLine ParsePanelCommandLine(const QStringList& arguments);

// Applies the options to the window once it is built (and its creation
// handler has filled the port box): the port replaces the text the box shows.
// Nothing connects by itself.
void ApplyPanelCommandLine(TForm1& form, const TPanelCommandLine& commandLine);
