// fgen-scpi's web text rules on any bytes: the UTF-8 check against glibc's
// decoder, the escapes read back, and the Host and Origin checks against the
// list of names they were made from.
#include "core/AsciiText.h"
#include "instrument/http/pages/WebText.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <iconv.h>
#include <string>
#include <string_view>
#include <vector>

namespace {

// glibc's own reading: the whole input converts to UTF-32, or it is not UTF-8.
bool Utf8ByIconv(std::string_view text) {
    static iconv_t cd = iconv_open("UTF-32LE", "UTF-8");
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    std::string in(text);
    std::vector<char> out(text.size() * 4 + 4);
    char* ip = in.data();
    char* op = out.data();
    std::size_t il = in.size(), ol = out.size();
    return iconv(cd, &ip, &il, &op, &ol) != static_cast<std::size_t>(-1) && il == 0;
}

std::string Unmarkup(const std::string& text) {
    std::string out;
    for (std::size_t k = 0; k < text.size();) {
        if (text[k] != '&') {
            out += text[k++];
            continue;
        }
        const std::size_t end = text.find(';', k);
        const std::string entity = text.substr(k, end - k + 1);
        out += entity == "&amp;" ? '&' : entity == "&lt;" ? '<' : entity == "&gt;" ? '>' : entity == "&quot;" ? '"' : '\'';
        if (entity != "&amp;" && entity != "&lt;" && entity != "&gt;" && entity != "&quot;" && entity != "&#39;") abort();
        k = end + 1;
    }
    return out;
}

std::string Unjson(const std::string& text) {
    if (text.size() < 2 || text.front() != '"' || text.back() != '"') abort();
    std::string out;
    for (std::size_t k = 1; k + 1 < text.size();) {
        const unsigned char c = text[k];
        if (c < 0x20 || c == 0x7F || c == '"') abort(); // never raw in a JSON string here
        if (c != '\\') {
            out += text[k++];
            continue;
        }
        if (text[k + 1] == 'u') {
            out += static_cast<char>(std::strtol(text.substr(k + 2, 4).c_str(), nullptr, 16));
            k += 6;
        } else {
            out += text[k + 1];
            k += 2;
        }
    }
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);

    if (WebText::IsValidUtf8(text) != Utf8ByIconv(text)) abort();
    if (Unmarkup(WebText::EscapeMarkup(text)) != text) abort();
    if (Unjson(WebText::JsonString(text)) != text) abort();

    // Host and Origin: the first line names the instrument's names
    // (separated by spaces), the second is the Host asked for, the third the
    // Origin.
    const std::size_t a = text.find('\n');
    const std::size_t b = a == std::string_view::npos ? a : text.find('\n', a + 1);
    std::vector<std::string> names;
    std::string_view list = text.substr(0, a);
    for (std::size_t start = 0; start <= list.size();) {
        std::size_t end = list.find(' ', start);
        if (end == std::string_view::npos) end = list.size();
        names.emplace_back(list.substr(start, end - start));
        start = end + 1;
    }
    const std::uint16_t port = size > 0 && (data[0] & 1) ? 80 : 8080;
    const TWebHosts hosts(names, port);
    const std::string_view host = a == std::string_view::npos ? std::string_view() : text.substr(a + 1, b - a - 1);
    const std::string_view origin = b == std::string_view::npos ? std::string_view() : text.substr(b + 1);
    bool expected = false;
    for (const std::string& n : names) {
        if (n.empty()) continue;
        const std::string written = n.find(':') != std::string::npos ? "[" + AsciiLower(n) + "]" : AsciiLower(n);
        if (AsciiLower(host) == written + ":" + std::to_string(port) || (port == 80 && AsciiLower(host) == written))
            expected = true;
    }
    if (hosts.Accepts(host) != expected) abort();
    if (hosts.SameOrigin(origin, host) != (expected && AsciiLower(origin) == "http://" + AsciiLower(host))) abort();
    if (expected && !hosts.SameOrigin("http://" + std::string(host), host)) abort();
    return 0;
}
