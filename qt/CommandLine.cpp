#include "qt/CommandLine.h"

#include "panel/cli/PanelArguments.h"
#include "panel/uMainpas.h"

#include <cstring>
#include <string>
#include <vector>

namespace {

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

// The shared rules' answer for the arguments after the program's name.
TPanelCommandLine Read(const QStringList& arguments) {
    std::vector<std::string> given;
    for (qsizetype i = 1; i < arguments.size(); ++i) given.push_back(arguments[i].toStdString());
    const TPanelArguments rules = ParsePanelArguments(given, TPortNaming::DevicePath);
    TPanelCommandLine answer;
    answer.Exit = rules.Exit;
    answer.Status = rules.Status;
    answer.Output = QString::fromStdString(rules.Output);
    answer.Error = QString::fromStdString(rules.Error);
    answer.Warning = QString::fromStdString(rules.Warning);
    if (rules.Port) answer.Port = QString::fromStdString(*rules.Port);
    return answer;
}

} // namespace

std::optional<TPanelCommandLine> EarlyPanelAnswer(const QStringList& arguments) {
    // --help and --version anywhere, even where Qt would take them as an
    // option's value; then the mistakes among what Qt leaves.
    TPanelCommandLine answer = Read(arguments);
    if (answer.Exit && answer.Status == 0) return answer;
    answer = Read(WithoutQtOptions(arguments));
    if (answer.Exit) return answer;
    return std::nullopt;
}

TPanelCommandLine ParsePanelCommandLine(const QStringList& arguments) { return Read(arguments); }

void ApplyPanelCommandLine(TForm1& form, const TPanelCommandLine& commandLine) {
    if (commandLine.Port) form.cbPort->SetText(*commandLine.Port);
}
