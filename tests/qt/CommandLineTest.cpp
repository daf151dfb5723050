// The panel's command line: what each argument list asks for, the port put
// into a freshly built window, and the program itself answering, refusing
// and leaving Qt's own options to Qt.
#include "qt/CommandLine.h"
#include "tests/panel/PanelFixture.h"
#include "Version.h"

#include <gtest/gtest.h>

#include <QProcess>
#include <QProcessEnvironment>

#include <optional>

namespace {

struct ParseCase {
    const char* name;
    QStringList arguments; // after the program's name
    int status;            // -1: the panel runs
    std::optional<QString> port;
    const char* says; // in the output (status 0) or the error (status 2)
};

const ParseCase kParseCases[] = {
    {"nothing", {}, -1, std::nullopt, ""},
    {"port", {"--port", "/dev/pts/9"}, -1, "/dev/pts/9", ""},
    {"port joined", {"--port=/tmp/fgen port"}, -1, "/tmp/fgen port", ""},
    {"last port wins", {"--port", "a", "--port", "b"}, -1, "b", ""},
    {"help", {"--help"}, 0, std::nullopt, "usage: fgen-panel [--port PATH]"},
    {"short help", {"-h"}, 0, std::nullopt, "usage: fgen-panel"},
    {"help beside a port", {"--port", "x", "--help"}, 0, std::nullopt, "usage: fgen-panel"},
    {"port without a path", {"--port"}, 2, std::nullopt, "--port needs a path"},
    {"port with an empty path", {"--port="}, 2, std::nullopt, "--port needs a path"},
    {"unknown option", {"--bogus"}, 2, std::nullopt, "unknown option \"--bogus\""},
    {"unknown after a port", {"--port", "x", "-q"}, 2, std::nullopt, "unknown option \"-q\""},
    {"stray argument", {"/dev/pts/9"}, -1, std::nullopt, "fgen-panel: ignored \"/dev/pts/9\""},
    {"stray beside a port", {"notes.txt", "--port", "x"}, -1, "x", "fgen-panel: ignored \"notes.txt\""},
    {"mistyped option", {"--prot", "x"}, 2, std::nullopt, "unknown option \"--prot\""},
};

class Parse : public ::testing::TestWithParam<ParseCase> {};

TEST_P(Parse, AsksForWhatTheArgumentsSay) {
    const ParseCase& c = GetParam();
    const TPanelCommandLine result = ParsePanelCommandLine(QStringList{"fgen-panel"} + c.arguments);
    if (c.status < 0) {
        EXPECT_FALSE(result.Exit) << result.Error.toStdString();
        EXPECT_EQ(result.Port, c.port);
        EXPECT_TRUE(result.Error.isEmpty());
        if (*c.says) {
            EXPECT_TRUE(result.Warning.startsWith(QString::fromUtf8(c.says))) << result.Warning.toStdString();
        } else {
            EXPECT_TRUE(result.Warning.isEmpty()) << result.Warning.toStdString();
        }
        return;
    }
    ASSERT_TRUE(result.Exit);
    EXPECT_EQ(result.Status, c.status);
    const QString& text = c.status == 0 ? result.Output : result.Error;
    EXPECT_TRUE(text.contains(QString::fromUtf8(c.says))) << text.toStdString();
    EXPECT_TRUE((c.status == 0 ? result.Error : result.Output).isEmpty());
    if (c.status == 2) {
        EXPECT_TRUE(result.Error.startsWith("fgen-panel: ")) << result.Error.toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, Parse, ::testing::ValuesIn(kParseCases), [](const auto& info) {
    std::string name;
    for (const char* p = info.param.name; *p; ++p)
        if (std::isalnum(static_cast<unsigned char>(*p))) name += *p;
    return name;
});

TEST(CommandLine, VersionIsTheProgramAndTheProjectsVersion) {
    const TPanelCommandLine result = ParsePanelCommandLine({"fgen-panel", "--version"});
    EXPECT_TRUE(result.Exit);
    EXPECT_EQ(result.Status, 0);
    EXPECT_EQ(result.Output.toStdString(), std::string("fgen-panel ") + kFgenVersion + "\n");
}

// Before Qt has seen the arguments: --help and --version, and the mistakes
// no Qt option explains; the rest waits until Qt has taken its own options.
TEST(CommandLine, EarlyAnswerForHelpVersionAndPlainMistakes) {
    EXPECT_EQ(EarlyPanelAnswer({"fgen-panel", "-platform", "offscreen", "--version"})->Status, 0);
    EXPECT_EQ(EarlyPanelAnswer({"fgen-panel", "-style", "fusion", "-h"})->Status, 0);
    EXPECT_EQ(EarlyPanelAnswer({"fgen-panel", "--bogus"})->Status, 2);
    EXPECT_EQ(EarlyPanelAnswer({"fgen-panel", "--port=x", "--plattform", "offscreen"})->Status, 2);
    EXPECT_EQ(EarlyPanelAnswer({"fgen-panel", "-style", "fusion", "--port"})->Status, 2);
    EXPECT_FALSE(EarlyPanelAnswer({"fgen-panel", "-platform", "offscreen", "--port", "x"}));
    EXPECT_FALSE(EarlyPanelAnswer({"fgen-panel", "--platform", "offscreen", "--style=fusion", "--port", "--x"}))
        << "Qt's options with two dashes, and a port path that looks like an option";
    EXPECT_FALSE(EarlyPanelAnswer({"fgen-panel"}));
}

// Before Qt has seen the arguments, the early answer takes out what Qt
// would take (as Qt 6 does on X11, option by option, each with or without
// its value) and judges the rest as the program would after Qt: so a
// mistake is refused without a display, and Qt's own options are left to Qt.
struct EarlyCase {
    QStringList arguments; // after the program's name
    const char* refused;   // nullptr: left for Qt and the program; else in the error
};

const EarlyCase kEarlyCases[] = {
    {{"-platform", "offscreen"}, nullptr},
    {{"-platform"}, nullptr}, // Qt takes it with no value at the end
    {{"-platformpluginpath", "/opt/qt/plugins", "-platformtheme", "gtk3"}, nullptr},
    {{"-plugin", "evdevmouse"}, nullptr},
    {{"-qmljsdebugger=port:1234"}, nullptr},
    {{"-qmljsdebugger", "port:1234"}, nullptr},
    {{"-qwindowgeometry", "372x255+0+0", "-qwindowtitle", "Bench 2", "-qwindowicon", "knob.png"}, nullptr},
    {{"-qwindowtitle", "-reverse"}, nullptr}, // a value that looks like an option
    {{"-reverse"}, nullptr},
    {{"--reverse", "--style", "fusion"}, nullptr},
    {{"-session", "1234"}, nullptr},
    {{"-style", "fusion", "-stylesheet", "panel.qss"}, nullptr},
    {{"-style=fusion", "-stylesheet=panel.qss"}, nullptr},
    {{"-style", "-reverse"}, nullptr},
    {{"-widgetcount", "-testability", "-qdevel", "-qdebug"}, nullptr},
    {{"-display", ":0", "-geometry", "+10+10", "-title", "t", "-icon", "i.png"}, nullptr},
    {{"-name", "fgen", "-visual", "0", "-nograb", "-dograb"}, nullptr},
    {{"-reverse", "--port", "/dev/pts/3", "-style", "fusion"}, nullptr},
    {{"-bogus"}, "unknown option \"-bogus\""},
    {{"-style", "fusion", "-q"}, "unknown option \"-q\""},
    {{"stray"}, nullptr}, // ignored once the window opens
    {{"-reverse", "stray"}, nullptr},
    {{"-testability", "x"}, nullptr},
    {{"--port", "a", "b"}, nullptr},
    {{"stray", "--prot", "a"}, "unknown option \"--prot\""},
    {{"-style"}, "unknown option \"-style\""}, // Qt leaves it without its value
    {{"-display"}, "unknown option \"-display\""},
    {{"-style", "-platform", "offscreen"}, "unknown option \"-style\""}, // Qt takes -platform first
    {{"-platform=offscreen"}, "unknown option \"-platform=offscreen\""},
    {{"-widgetcount=1"}, "unknown option \"-widgetcount=1\""},
    {{"-"}, "unknown option \"-\""},
};

TEST(CommandLine, EarlyAnswerLeavesQtsOwnOptionsToQtAndRefusesTheRest) {
    for (const EarlyCase& c : kEarlyCases) {
        const QStringList arguments = QStringList{"fgen-panel"} + c.arguments;
        SCOPED_TRACE(arguments.join(' ').toStdString());
        const std::optional<TPanelCommandLine> answer = EarlyPanelAnswer(arguments);
        if (!c.refused) {
            EXPECT_FALSE(answer) << answer->Error.toStdString();
            continue;
        }
        ASSERT_TRUE(answer);
        EXPECT_EQ(answer->Status, 2);
        EXPECT_TRUE(answer->Error.startsWith("fgen-panel: " + QString::fromUtf8(c.refused)))
            << answer->Error.toStdString();
    }
}

// The port goes into the box that start-up filled; the list stays, nothing
// connects and nothing is shown.
TEST(CommandLine, PortReplacesTheSelectedEntryAndConnectsNothing) {
    auto form = MakePanel({"portB", "portA"});
    ASSERT_EQ(form->cbPort->Text().toStdString(), "portA");
    ApplyPanelCommandLine(*form, ParsePanelCommandLine({"fgen-panel", "--port", "/tmp/fgen-port"}));
    EXPECT_EQ(form->cbPort->Text().toStdString(), "/tmp/fgen-port");
    EXPECT_EQ(form->cbPort->Items().join(','), "portA,portB");
    EXPECT_FALSE(form->BComPort1->Connected());
    EXPECT_TRUE(form->btnConnect->isEnabled());
    EXPECT_TRUE(testing_support::ShownBoxes().empty());

    // Without --port the box keeps what start-up selected.
    auto plain = MakePanel({"portB", "portA"});
    ApplyPanelCommandLine(*plain, ParsePanelCommandLine({"fgen-panel"}));
    EXPECT_EQ(plain->cbPort->Text().toStdString(), "portA");
}

// The program itself, with no display at all unless a case gives one.
struct PanelRun {
    int status = -1;
    QString out, err;
    bool stillRunning = false;
};

PanelRun RunPanel(const QStringList& arguments, int waitMs = 20000) {
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove("DISPLAY");
    env.remove("WAYLAND_DISPLAY");
    env.remove("QT_QPA_PLATFORM");
    process.setProcessEnvironment(env);
    process.start(QStringLiteral(FGEN_PANEL), arguments);
    PanelRun run;
    if (!process.waitForStarted()) return run;
    if (!process.waitForFinished(waitMs)) {
        run.stillRunning = true;
        process.kill();
        process.waitForFinished();
    } else if (process.exitStatus() == QProcess::NormalExit) {
        run.status = process.exitCode();
    }
    run.out = QString::fromLocal8Bit(process.readAllStandardOutput());
    run.err = QString::fromLocal8Bit(process.readAllStandardError());
    return run;
}

TEST(PanelProgram, AnswersHelpAndVersionWithoutADisplay) {
    const PanelRun version = RunPanel({"--version"});
    EXPECT_EQ(version.status, 0) << version.err.toStdString();
    EXPECT_EQ(version.out.toStdString(), std::string("fgen-panel ") + kFgenVersion + "\n");
    const PanelRun help = RunPanel({"--help"});
    EXPECT_EQ(help.status, 0) << help.err.toStdString();
    EXPECT_TRUE(help.out.startsWith("usage: fgen-panel")) << help.out.toStdString();
    // A mistake in a long option is refused without a display as well.
    const PanelRun unknown = RunPanel({"--bogus"});
    EXPECT_EQ(unknown.status, 2) << unknown.err.toStdString();
    EXPECT_TRUE(unknown.err.startsWith("fgen-panel: unknown option \"--bogus\"")) << unknown.err.toStdString();
    const PanelRun missing = RunPanel({"--port"});
    EXPECT_EQ(missing.status, 2) << missing.err.toStdString();
}

// Without a display, a single-dash option that is no Qt option is refused
// too, before Qt would need the display; a stray argument beside it changes
// nothing of that.
TEST(PanelProgram, RefusesMistakesWithoutADisplay) {
    const struct {
        QStringList arguments;
        const char* says;
    } cases[] = {
        {{"-bogus"}, "fgen-panel: unknown option \"-bogus\"\nTry 'fgen-panel --help'.\n"},
        {{"stray", "--prot", "/dev/pts/9"}, "fgen-panel: unknown option \"--prot\"\nTry 'fgen-panel --help'.\n"},
        {{"-style"}, "fgen-panel: unknown option \"-style\"\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments.join(' ').toStdString());
        const PanelRun run = RunPanel(c.arguments);
        EXPECT_EQ(run.status, 2) << run.err.toStdString();
        EXPECT_TRUE(run.err.startsWith(QString::fromUtf8(c.says))) << run.err.toStdString();
        EXPECT_TRUE(run.out.isEmpty());
    }
}

// Qt takes its own options; what is left and unknown is refused with status
// 2 before the window is built.
TEST(PanelProgram, RefusesWhatIsLeftAfterQtsOptions) {
    const PanelRun unknown = RunPanel({"-platform", "offscreen", "-style", "fusion", "--bogus"});
    EXPECT_EQ(unknown.status, 2);
    // (Qt may add a warning of its own, such as one about XDG_RUNTIME_DIR.)
    EXPECT_TRUE(unknown.err.contains("fgen-panel: unknown option \"--bogus\"\nTry 'fgen-panel --help'.\n"))
        << unknown.err.toStdString();
    EXPECT_FALSE(unknown.err.contains("platform") || unknown.err.contains("fusion")) << unknown.err.toStdString();
    EXPECT_TRUE(unknown.out.isEmpty());

    const PanelRun missing = RunPanel({"-platform", "offscreen", "--port"});
    EXPECT_EQ(missing.status, 2);
    EXPECT_TRUE(missing.err.contains("--port needs a path")) << missing.err.toStdString();

    // Qt's options and a port: the panel starts and keeps running.
    const PanelRun runs = RunPanel({"-platform", "offscreen", "-style", "fusion", "-reverse", "-qwindowtitle",
                                    "FGen bench 2", "--port", "/tmp/fgen-port"},
                                   1500);
    EXPECT_TRUE(runs.stillRunning) << "exit status " << runs.status << ": " << runs.err.toStdString();

    // A file handed over as a desktop does with one dropped on the icon, and
    // a stray word: the window opens as without them, and the panel says on
    // standard error that it ignored them.
    const PanelRun dropped = RunPanel({"-platform", "offscreen", "/tmp/notes.txt", "--port", "/tmp/fgen-port", "word"},
                                      1500);
    EXPECT_TRUE(dropped.stillRunning) << "exit status " << dropped.status << ": " << dropped.err.toStdString();
    EXPECT_TRUE(dropped.err.contains("fgen-panel: ignored \"/tmp/notes.txt\" (the panel takes options only)\n"
                                     "fgen-panel: ignored \"word\" (the panel takes options only)\n"))
        << dropped.err.toStdString();
    EXPECT_TRUE(dropped.out.isEmpty());
}

} // namespace
