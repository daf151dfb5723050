// The Qt panel's command line and the toolkit-free rules give the same
// answers: the same exits, statuses, ports and texts, arguments by argument.
#include "qt/CommandLine.h"
#include "panel/cli/PanelArguments.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

// Gives the same arguments to both parsers and compares the answers field by field, so a change to
// one parser's exits or wording fails here until the other follows. The table holds no expected
// results.
TEST(SameRulesAsQtTest, EveryAnswerMatches) {
    const std::vector<std::vector<std::string>> table = {
        {},
        {"--help"},
        {"-h"},
        {"--version"},
        {"--bogus", "--version"},
        {"--port", "/dev/ttyFGEN0"},
        {"--port=/dev/ttyFGEN1"},
        {"--port"},
        {"--port="},
        {"--frobnicate"},
        {"stray"},
        {"--port", "/dev/ttyFGEN9", "extra"},
        {"stray", "--prot", "/dev/ttyFGEN9"},
    };
    for (const auto& arguments : table) {
        // The Qt parser expects the program's name first; the other takes the arguments alone.
        QStringList qt{QStringLiteral("fgen-panel")};
        std::string shown;
        for (const auto& a : arguments) {
            qt << QString::fromStdString(a);
            shown += " " + a;
        }
        SCOPED_TRACE("arguments:" + shown);
        const TPanelCommandLine q = ParsePanelCommandLine(qt);
        // DevicePath matches the Qt panel's wording: with ComName, a bare --port would be answered
        // with "needs a port" instead of "needs a path".
        const TPanelArguments p = ParsePanelArguments(arguments, TPortNaming::DevicePath);
        EXPECT_EQ(p.Exit, q.Exit);
        EXPECT_EQ(p.Status, q.Status);
        EXPECT_EQ(p.Output, q.Output.toStdString());
        EXPECT_EQ(p.Error, q.Error.toStdString());
        EXPECT_EQ(p.Warning, q.Warning.toStdString());
        EXPECT_EQ(p.Port.has_value(), q.Port.has_value());
        // A mismatch is already reported above, but the test goes on, and an empty optional must
        // not be dereferenced.
        if (p.Port && q.Port) {
            EXPECT_EQ(*p.Port, q.Port->toStdString());
        }
    }
}
