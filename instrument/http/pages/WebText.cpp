/*
 * Works on text byte by byte and decides whether a request's Host and Origin name this instrument.
 * The two escaping functions pass bytes of 0x80 and above through unchanged, so what they return
 * is UTF-8 only if the input was, which IsValidUtf8 can tell beforehand. TWebHosts builds its set
 * of names once, in lower case, and lower-cases what it is asked about before looking it up.
 */
#include "instrument/http/pages/WebText.h"

#include "core/AsciiText.h"
#include "instrument/visa/VisaResource.h"

#include <charconv>
#include <cstdio>

namespace WebText {

bool IsValidUtf8(std::string_view text) {
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const auto* end = p + text.size();
    while (p < end) {
        const unsigned char c = *p;
        if (c < 0x80) {
            ++p;
            continue;
        }
        int length = 0;
        std::uint32_t code = 0;
        std::uint32_t least = 0; // the smallest code point this length may carry
        if ((c & 0xE0) == 0xC0) {
            length = 2;
            code = c & 0x1F;
            least = 0x80;
        } else if ((c & 0xF0) == 0xE0) {
            length = 3;
            code = c & 0x0F;
            least = 0x800;
        } else if ((c & 0xF8) == 0xF0) {
            length = 4;
            code = c & 0x07;
            least = 0x10000;
        } else {
            return false; // a continuation byte first, or 0xF8 and above
        }
        // A sequence cut short by the end of the text is refused before its absent bytes are read.
        if (end - p < length) return false;
        for (int k = 1; k < length; ++k) {
            if ((p[k] & 0xC0) != 0x80) return false;
            code = (code << 6) | (p[k] & 0x3F);
        }
        // C0 80 decodes to 0, below the 0x80 that two bytes must carry, so it is overlong; ED A0
        // 80 decodes to 0xD800, a surrogate.
        if (code < least || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return false;
        p += length;
    }
    return true;
}

std::string EscapeMarkup(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        case '\'': out += "&#39;"; break;
        default: out += c;
        }
    }
    return out;
}

std::string JsonString(std::string_view text) {
    std::string out = "\"";
    for (char c : text) {
        // Where char is signed, a byte of 0x80 or more is negative and would pass for a control
        // character below 0x20.
        const auto u = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (u < 0x20 || u == 0x7F) {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\u%04x", u);
            out += escape;
        } else {
            out += c;
        }
    }
    return out + "\"";
}

std::string JsonNumber(double value) {
    char buffer[32];
    // to_chars ignores the locale, so the decimal sign stays a point, and it writes no terminating
    // zero, hence the end pointer below.
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, result.ptr);
}

} // namespace WebText

TWebHosts::TWebHosts(const std::vector<std::string>& names, std::uint16_t port) {
    for (const std::string& name : names) {
        if (name.empty()) continue;
        const std::string host = Visa::UrlHost(AsciiLower(name));
        fAccepted.insert(host + ":" + std::to_string(port));
        // On port 8080 board.local is accepted only as board.local:8080; on port 80 also without
        // the port.
        if (port == 80) fAccepted.insert(host);
    }
}

bool TWebHosts::Accepts(std::string_view host) const { return fAccepted.count(AsciiLower(host)) > 0; }

bool TWebHosts::SameOrigin(std::string_view origin, std::string_view host) const {
    // Equal Host and Origin are not enough, the host must be an accepted one too; an https or
    // empty origin does not match.
    return Accepts(host) && AsciiLower(origin) == "http://" + AsciiLower(host);
}
