/*
 * Turns the panel's arguments into an answer to print, an error with exit status 2, or a port for
 * the form. EarlyPanelAnswer judges the raw list while Qt's options are still in it and returns
 * nothing when start-up may go on. ParsePanelCommandLine repeats that check, then reads the port
 * from a list that Qt has already stripped of its own options. ApplyPanelCommandLine finally hands
 * the port to the form.
 */
#include "panel/CommandLine.h"

#include "panel/uMainpas.h"
#include "Version.h"

namespace {

const char* const kUsage = R"(usage: fgen-panel [--port PATH] [Qt options]

The front panel of a square-wave generator on a serial port: pick the port,
press Connect, choose one of six ranges and set 1 Hz to 8 MHz with the knob or
the spin box.

options:
  --port PATH  put PATH into the port box after start-up, in place of the
               first port of the list; press Connect to open it
  --help       show this text
  --version    show the version

Qt's own options, such as -platform NAME or -style NAME, work as in any Qt
program. An unknown option or a missing value exits with status 2 before any
window opens.
)";

TPanelCommandLine Answer(const QString& output) {
    TPanelCommandLine answer;
    answer.Exit = true;
    answer.Output = output;
    return answer;
}

TPanelCommandLine UsageError(const QString& message) {
    TPanelCommandLine error;
    error.Exit = true;
    error.Status = 2;
    error.Error = QStringLiteral("fgen-panel: %1\nTry 'fgen-panel --help'.\n").arg(message);
    return error;
}

// The options Qt's application classes take, by name; Qt accepts each with
// one dash or two, some with "=value".
bool IsQtOption(QStringView name) {
    // Names are matched whole and with case. An option absent from this list is refused as unknown
    // when written with two dashes.
    static const char* const kNames[] = {
        "platform", "platformpluginpath", "platformtheme", "plugin", "qmljsdebugger", "qwindowgeometry",
        "geometry", "qwindowtitle", "title", "qwindowicon", "icon", "reverse", "session", "style", "stylesheet",
        "widgetcount", "display", "name", "nograb", "dograb", "visual", "ncols", "cmap", "dialogs",
        "fontengine", "testability"};
    // Cuts the name at the first equals sign, so "style=fusion" is looked up as "style".
    const QStringView bare = name.left(name.indexOf(u'=') < 0 ? name.size() : name.indexOf(u'='));
    for (const char* known : kNames)
        if (bare == QLatin1String(known)) return true;
    return false;
}

} // namespace

std::optional<TPanelCommandLine> EarlyPanelAnswer(const QStringList& arguments) {
    // A separate first pass lets help and version win over errors anywhere in the list: "--bogus
    // --help" shows the help. Index 0 is the program name.
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString& arg = arguments[i];
        if (arg == QLatin1String("--help") || arg == QLatin1String("-h")) return Answer(QString::fromUtf8(kUsage));
        if (arg == QLatin1String("--version"))
            return Answer(QStringLiteral("fgen-panel %1\n").arg(QLatin1String(kFgenVersion)));
    }
    // Only long options are judged here: a single-dash word may be a value
    // of one of Qt's options, which Qt has not taken out yet.
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString& arg = arguments[i];
        if (arg == QLatin1String("--port")) {
            if (i + 1 >= arguments.size()) return UsageError(QStringLiteral("--port needs a path"));
            // Steps over the path, so a value that itself starts with two dashes is not judged as
            // an option.
            ++i;
        } else if (arg.startsWith(QLatin1String("--")) && !arg.startsWith(QLatin1String("--port=")) &&
                   !IsQtOption(QStringView(arg).mid(2))) {
            return UsageError(QStringLiteral("unknown option \"%1\"").arg(arg));
        }
    }
    return std::nullopt;
}

// Needs Qt's options removed beforehand: a leftover "--style" passes the early check but is
// refused here as unknown.
TPanelCommandLine ParsePanelCommandLine(const QStringList& arguments) {
    if (auto answer = EarlyPanelAnswer(arguments)) return *answer;
    TPanelCommandLine result;
    const QString portOption = QStringLiteral("--port");
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString& arg = arguments[i];
        if (arg == portOption || arg.startsWith(portOption + QLatin1Char('='))) {
            QString path;
            if (arg == portOption) {
                if (i + 1 >= arguments.size()) return UsageError(QStringLiteral("--port needs a path"));
                path = arguments[++i];
            } else {
                // Skips the option's six characters and the equals sign, so the path starts at
                // index 7.
                path = arg.mid(portOption.size() + 1);
            }
            // Catches both "--port=" and an explicitly empty argument, which the early check lets
            // through.
            if (path.isEmpty()) return UsageError(QStringLiteral("--port needs a path"));
            // When the option is repeated, the last path wins.
            result.Port = path;
        } else if (arg.startsWith(QLatin1Char('-'))) {
            return UsageError(QStringLiteral("unknown option \"%1\"").arg(arg));
        } else {
            return UsageError(QStringLiteral("unexpected argument \"%1\"").arg(arg));
        }
    }
    return result;
}

void ApplyPanelCommandLine(TForm1& form, const TPanelCommandLine& commandLine) {
    // Without the option, the port box keeps the text it already has.
    if (commandLine.Port) form.cbPort->SetText(*commandLine.Port);
}
