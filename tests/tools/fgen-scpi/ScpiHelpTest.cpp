// fgen-scpi's --help and its manual page name exactly the commands of the
// instrument's table, each once, as the table writes them.
#include "instrument/scpi/ScpiInstrument.h"

#include <QFile>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

std::vector<std::string> TablePatterns() {
    std::vector<std::string> out;
    for (const TScpiInstrument::TCommandHelp& c : TScpiInstrument::Commands()) out.emplace_back(c.Pattern);
    return out;
}

// The first word after "  " of each line of the help's command list, which
// runs from the line starting "Commands" to the first empty line.
std::vector<std::string> HelpPatterns(const QString& help) {
    std::vector<std::string> out;
    bool inList = false;
    for (const QString& line : help.split('\n')) {
        if (line.startsWith(QStringLiteral("Commands"))) {
            inList = true;
            continue;
        }
        if (!inList) continue;
        if (line.isEmpty()) break;
        if (line.startsWith(QStringLiteral("  ")) && !line.startsWith(QStringLiteral("   ")))
            out.push_back(line.trimmed().split(' ').front().toStdString());
    }
    return out;
}

// The word after ".B " on the line after each ".TP" of the COMMANDS section.
std::vector<std::string> ManPatterns(const QString& page) {
    std::vector<std::string> out;
    bool inSection = false;
    bool afterTp = false;
    for (const QString& line : page.split('\n')) {
        if (line.startsWith(QStringLiteral(".SH"))) {
            inSection = line == QStringLiteral(".SH COMMANDS");
            continue;
        }
        if (!inSection) continue;
        if (afterTp && line.startsWith(QStringLiteral(".B ")))
            out.push_back(line.mid(3).split(' ').front().toStdString());
        afterTp = line.startsWith(QStringLiteral(".TP"));
    }
    return out;
}

TEST(ScpiHelp, HelpListsExactlyTheTablesCommandsInItsOrder) {
    QProcess p;
    p.start(QStringLiteral(FGEN_SCPI), {QStringLiteral("--help")});
    ASSERT_TRUE(p.waitForFinished(10000));
    EXPECT_EQ(p.exitCode(), 0);
    const std::vector<std::string> table = TablePatterns();
    ASSERT_GT(table.size(), 20u);
    EXPECT_EQ(HelpPatterns(QString::fromUtf8(p.readAllStandardOutput())), table);
}

TEST(ScpiHelp, ManualPageDescribesExactlyTheTablesCommands) {
    QFile file(QStringLiteral(FGEN_SCPI_MAN));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    std::vector<std::string> man = ManPatterns(QString::fromUtf8(file.readAll()));
    std::vector<std::string> table = TablePatterns();
    std::sort(man.begin(), man.end());
    std::sort(table.begin(), table.end());
    EXPECT_EQ(man, table);
}

} // namespace
