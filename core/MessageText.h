// A failure's message as the user reads it.
#pragma once

#include <functional>
#include <string>
#include <string_view>

// The message with a full stop appended when its last character's code is
// above the full stop's. `message` is UTF-8: a character outside ASCII
// ends in a byte of 0x80 or more, so looking at the last byte is enough.
inline std::string WithFullStop(std::string_view message) {
    std::string text(message);
    if (!text.empty() && static_cast<unsigned char>(text.back()) > '.') text += '.';
    return text;
}

// The one line a program writes on standard error when it fails:
// "program: message. (reason)", the message with its full stop, the reason
// (the system's own words) in parentheses, left out when there is none.
inline std::string FailureText(std::string_view message, std::string_view reason) {
    std::string text = WithFullStop(message);
    if (!reason.empty()) text += " (" + std::string(reason) + ")";
    return text;
}
inline std::string FailureLine(std::string_view program, std::string_view message, std::string_view reason) {
    return std::string(program) + ": " + FailureText(message, reason);
}

// The application's title, the message boxes' caption: the program file's
// name up to its first full stop, everything after its first UTF-16 unit in
// lower case. The case mapping is the system's (`toLower`), the rule is this.
inline std::u16string TitleFromFileName(std::u16string_view fileName,
                                        const std::function<std::u16string(std::u16string_view)>& toLower) {
    const std::u16string_view name = fileName.substr(0, fileName.find(u'.'));
    std::u16string title(name.substr(0, 1));
    if (name.size() > 1) title += toLower(name.substr(1));
    return title;
}
