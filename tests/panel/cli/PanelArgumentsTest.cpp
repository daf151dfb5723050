// The panel's command line rules: what starts the window (and with which
// port), what answers and exits 0, and what is a mistake (status 2, nothing
// on the output, the mistake named).
#include "panel/cli/PanelArguments.h"

#include "Version.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct TCase {
    std::vector<std::string> Arguments;
    bool Exit;
    int Status;
    const char* Port;  // nullptr: none
    const char* Error; // the first line of the mistake, "" for none
    const char* Warning = ""; // what is said of the ignored arguments
};

const TCase kCases[] = {
    {{}, false, 0, nullptr, ""},
    {{"--port", "COM7"}, false, 0, "COM7", ""},
    {{"--port=COM12"}, false, 0, "COM12", ""},
    {{"--port", "COM1", "--port", "COM2"}, false, 0, "COM2", ""},
    // A value that looks like an option is still the port's name.
    {{"--port", "--odd"}, false, 0, "--odd", ""},
    {{"--port"}, true, 2, nullptr, "fgen-panel: --port needs a port"},
    {{"--port="}, true, 2, nullptr, "fgen-panel: --port needs a port"},
    {{"--frobnicate"}, true, 2, nullptr, "fgen-panel: unknown option \"--frobnicate\""},
    {{"-x", "--port", "COM7"}, true, 2, nullptr, "fgen-panel: unknown option \"-x\""},
    // An argument that is no option (a file dropped on the icon) is ignored:
    // the window opens.
    {{"--port", "COM7", "COM8"}, false, 0, "COM7", "", "fgen-panel: ignored \"COM8\" (the panel takes options only)\n"},
    {{"C:\\Users\\me\\notes.txt"}, false, 0, nullptr, "",
     "fgen-panel: ignored \"C:\\Users\\me\\notes.txt\" (the panel takes options only)\n"},
    {{"a", "--port", "COM3", "b"}, false, 0, "COM3", "",
     "fgen-panel: ignored \"a\" (the panel takes options only)\n"
     "fgen-panel: ignored \"b\" (the panel takes options only)\n"},
    // A mistyped option is still a mistake, wherever it stands.
    {{"stray", "--prot", "COM7"}, true, 2, nullptr, "fgen-panel: unknown option \"--prot\""},
    {{"--Port", "COM7"}, true, 2, nullptr, "fgen-panel: unknown option \"--Port\""},
    {{"--portCOM7"}, true, 2, nullptr, "fgen-panel: unknown option \"--portCOM7\""},
};

TEST(PanelArgumentsTest, PortsAndMistakes) {
    for (const TCase& c : kCases) {
        std::string args;
        for (const auto& a : c.Arguments) args += " " + a;
        SCOPED_TRACE("arguments:" + args);
        const TPanelArguments r = ParsePanelArguments(c.Arguments, TPortNaming::ComName);
        EXPECT_EQ(r.Exit, c.Exit);
        EXPECT_EQ(r.Status, c.Status);
        EXPECT_EQ(r.Output, "");
        EXPECT_EQ(r.Warning, c.Exit ? "" : c.Warning);
        if (c.Port) {
            EXPECT_EQ(r.Port, std::optional<std::string>(c.Port));
        } else {
            EXPECT_FALSE(r.Port.has_value());
        }
        if (*c.Error) {
            EXPECT_EQ(r.Error, std::string(c.Error) + "\nTry 'fgen-panel --help'.\n");
        } else {
            EXPECT_EQ(r.Error, "");
        }
    }
}

// --help and --version answer wherever they stand, even among mistakes.
TEST(PanelArgumentsTest, HelpAndVersionWinAndExitZero) {
    const std::string version = std::string("fgen-panel ") + kFgenVersion + "\n";
    const struct {
        std::vector<std::string> Arguments;
        bool Help;
    } cases[] = {
        {{"--help"}, true},
        {{"-h"}, true},
        {{"--bogus", "--help"}, true},
        {{"--port", "COM7", "stray", "-h"}, true},
        {{"--version"}, false},
        {{"stray", "--version"}, false},
    };
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const auto& c = cases[i];
        const TPanelArguments r = ParsePanelArguments(c.Arguments, TPortNaming::ComName);
        EXPECT_TRUE(r.Exit) << i;
        EXPECT_EQ(r.Status, 0) << i;
        EXPECT_EQ(r.Error, "") << i;
        EXPECT_EQ(r.Output, c.Help ? PanelUsage(TPortNaming::ComName) : version) << i;
    }
    EXPECT_EQ(ParsePanelArguments({"--version"}, TPortNaming::ComName).Output, "fgen-panel 0.2.0\n");
}

// The help names ports as the user's system does; each text tells the
// options it has and the mistakes' status.
TEST(PanelArgumentsTest, HelpNamesThePortsOfItsSystem) {
    const std::string com = PanelUsage(TPortNaming::ComName);
    EXPECT_EQ(com.rfind("usage: fgen-panel [--port PORT]\n", 0), 0u) << com;
    EXPECT_NE(com.find("COM7"), std::string::npos);
    EXPECT_EQ(com.find("Qt"), std::string::npos);
    EXPECT_EQ(com.find("/dev"), std::string::npos);
    const std::string path = PanelUsage(TPortNaming::DevicePath);
    EXPECT_EQ(path.rfind("usage: fgen-panel [--port PATH] [Qt options]\n", 0), 0u) << path;
    EXPECT_EQ(path.find("COM"), std::string::npos);
    for (const std::string& text : {com, path}) {
        for (const char* part : {"--port", "--help", "--version", "status 2"})
            EXPECT_NE(text.find(part), std::string::npos) << part << " in\n" << text;
    }
    EXPECT_EQ(ParsePanelArguments({"--port"}, TPortNaming::DevicePath).Error,
              "fgen-panel: --port needs a path\nTry 'fgen-panel --help'.\n");
}

} // namespace
