// Bytes as a reader can see them in a message: printable ASCII as it is,
// every other byte (and the backslash) as \xNN.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>

inline std::string EscapedBytes(std::string_view bytes) {
    std::string out;
    for (unsigned char c : bytes) {
        if (c >= 0x20 && c < 0x7F && c != '\\') {
            out += static_cast<char>(c);
        } else {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02X", c);
            out += hex;
        }
    }
    return out;
}
