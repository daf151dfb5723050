// What the user reads of a failure: the full stop, the one line on standard
// error, and the title of the message boxes. Run in both builds: each
// front-end only gives the rule its system's case mapping.
#include "core/MessageText.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// The case mapping a front-end would pass: ASCII and Cyrillic capitals are enough here.
std::u16string Lower(std::u16string_view text) {
    std::u16string lower(text);
    for (char16_t& c : lower) {
        if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c + 32);
        if (c >= u'\u0410' && c <= u'\u042F') c = static_cast<char16_t>(c + 32);
    }
    return lower;
}

TEST(MessageText, FullStopAndFailureLine) {
    struct Case {
        const char* Message;
        const char* Reason;
        const char* Shown;
        const char* Line;
    };
    const Case cases[] = {
        {"Порт занят другой программой", "/dev/ttyFGEN0: locked by another program (flock)",
         "Порт занят другой программой.",
         "fgen-send: Порт занят другой программой. (/dev/ttyFGEN0: locked by another program (flock))"},
        {"ends with 9", "", "ends with 9.", "fgen-send: ends with 9."},
        {"already.", "why", "already.", "fgen-send: already. (why)"},
        {"comma,", "", "comma,", "fgen-send: comma,"},
        {"", "", "", "fgen-send: "},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(WithFullStop(c.Message), c.Shown) << c.Message;
        EXPECT_EQ(FailureLine("fgen-send", c.Message, c.Reason), c.Line) << c.Message;
    }
}

TEST(MessageText, TitleFromTheProgramFileName) {
    const std::pair<std::u16string_view, std::u16string_view> titles[] = {
        {u"fgen-panel.exe", u"fgen-panel"}, {u"Project1.exe", u"Project1"}, {u"FGEN.Panel.exe", u"Fgen"},
        {u"X", u"X"},                       {u"", u""},                     {u"ГЕНЕРАТОР.EXE", u"Генератор"},
        {u".hidden", u""},
    };
    for (const auto& [file, title] : titles) EXPECT_TRUE(TitleFromFileName(file, Lower) == title);
}

} // namespace
