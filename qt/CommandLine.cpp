#include "qt/CommandLine.h"

#include "panel/uMainpas.h"
#include "Version.h"

#include <cstring>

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
program. An unknown option, a stray argument or a missing value exits with
status 2 before any window opens, also without a display.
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

// Qt's own options, as Qt 6 on X11 takes them out of the arguments before
// the program sees them. It takes them in passes (the platform, the X11
// connection, the application object, the widgets), each pass over what the
// ones before left, and each option either alone, or with the argument
// after it (some only when there is one), or joined by "=". Two dashes work
// as one.
enum class QtValue { None, Optional, Required };

struct QtOption {
    const char* name;
    int pass;
    QtValue value;
    bool joined; // "-name=value" as well
};

constexpr QtOption kQtOptions[] = {
    {"platformpluginpath", 0, QtValue::Optional, false},
    {"platform", 0, QtValue::Optional, false},
    {"platformtheme", 0, QtValue::Optional, false},
    {"qwindowgeometry", 0, QtValue::Optional, false},
    {"qwindowtitle", 0, QtValue::Optional, false},
    {"qwindowicon", 0, QtValue::Optional, false},
    {"geometry", 0, QtValue::Optional, false},
    {"title", 0, QtValue::Optional, false},
    {"icon", 0, QtValue::Optional, false},
    {"display", 1, QtValue::Required, false},
    {"name", 1, QtValue::Required, false},
    {"visual", 1, QtValue::Required, false},
    {"nograb", 1, QtValue::None, false},
    {"dograb", 1, QtValue::None, false},
    {"qmljsdebugger", 2, QtValue::Required, true},
    {"session", 2, QtValue::Required, false},
    {"style", 3, QtValue::Required, true},
    {"stylesheet", 3, QtValue::Required, true},
    {"widgetcount", 3, QtValue::None, false},
    {"qdevel", 3, QtValue::None, false},
    {"qdebug", 3, QtValue::None, false},
    {"plugin", 3, QtValue::Optional, false},
    {"reverse", 3, QtValue::None, false},
    {"testability", 3, QtValue::None, false},
};
constexpr int kQtPasses = 4;

// What Qt leaves of `arguments` (the first is the program): what the
// program itself reads once Qt has taken its options.
QStringList WithoutQtOptions(QStringList arguments) {
    for (int pass = 0; pass < kQtPasses; ++pass) {
        QStringList left = arguments.mid(0, 1);
        for (qsizetype i = 1; i < arguments.size(); ++i) {
            QStringView arg = arguments[i];
            if (arg.startsWith(u"--")) arg = arg.mid(1);
            const QtOption* option = nullptr;
            bool joined = false;
            for (const QtOption& o : kQtOptions) {
                if (o.pass != pass || !arg.startsWith(u'-')) continue;
                const QStringView rest = arg.mid(1);
                if (rest == QLatin1String(o.name)) {
                    option = &o;
                } else if (o.joined && rest.startsWith(QLatin1String(o.name)) &&
                           rest.mid(qsizetype(std::strlen(o.name))).startsWith(u'=')) {
                    option = &o;
                    joined = true;
                }
                if (option) break;
            }
            if (!option) {
                left << arguments[i];
            } else if (!joined && option->value == QtValue::Optional) {
                ++i; // the next argument, if there is one
            } else if (!joined && option->value == QtValue::Required) {
                if (i + 1 < arguments.size())
                    ++i;
                else
                    left << arguments[i]; // Qt leaves it without its value
            }
        }
        arguments = left;
    }
    return arguments;
}

std::optional<TPanelCommandLine> HelpOrVersion(const QStringList& arguments) {
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString& arg = arguments[i];
        if (arg == QLatin1String("--help") || arg == QLatin1String("-h")) return Answer(QString::fromUtf8(kUsage));
        if (arg == QLatin1String("--version"))
            return Answer(QStringLiteral("fgen-panel %1\n").arg(QLatin1String(kFgenVersion)));
    }
    return std::nullopt;
}

// Our options among what Qt left: --port PATH or --port=PATH; anything else
// is a mistake.
TPanelCommandLine ReadOwnOptions(const QStringList& arguments) {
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
                path = arg.mid(portOption.size() + 1);
            }
            if (path.isEmpty()) return UsageError(QStringLiteral("--port needs a path"));
            result.Port = path;
        } else if (arg.startsWith(QLatin1Char('-'))) {
            return UsageError(QStringLiteral("unknown option \"%1\"").arg(arg));
        } else {
            return UsageError(QStringLiteral("unexpected argument \"%1\"").arg(arg));
        }
    }
    return result;
}

} // namespace

std::optional<TPanelCommandLine> EarlyPanelAnswer(const QStringList& arguments) {
    if (auto answer = HelpOrVersion(arguments)) return answer;
    TPanelCommandLine mistake = ReadOwnOptions(WithoutQtOptions(arguments));
    if (mistake.Exit) return mistake;
    return std::nullopt;
}

TPanelCommandLine ParsePanelCommandLine(const QStringList& arguments) {
    if (auto answer = HelpOrVersion(arguments)) return *answer;
    return ReadOwnOptions(arguments);
}

void ApplyPanelCommandLine(TForm1& form, const TPanelCommandLine& commandLine) {
    if (commandLine.Port) form.cbPort->SetText(*commandLine.Port);
}
