// A failure's message as the user reads it.
#pragma once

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
