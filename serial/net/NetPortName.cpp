/*
 * Splits a typed port name into protocol, host and port number by looking at characters alone.
 * ParsePortName matches the scheme first, then follows one of two paths, for a host in brackets or
 * a plain one, and both hand the text after the colon to the same digit check. `Name` is filled in
 * last, so a network name comes back with either `Name` or `Error`, and a device name with
 * neither.
 */
#include "serial/net/NetPortName.h"

#include <string_view>

namespace NetSerial {

namespace {

// Only `s` is folded to lower case, so `prefix` has to be given in lower case already.
bool StartsWithNoCase(std::string_view s, std::string_view prefix) {
    if (s.size() < prefix.size()) return false;
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        char c = s[i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != prefix[i]) return false;
    }
    return true;
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsAlnum(char c) { return IsDigit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// A host name or an IPv4 address: letters, digits, '-', '.' and '_' (some
// lab networks name hosts with it), at most 253 characters.
bool IsHostName(std::string_view h) {
    if (h.empty() || h.size() > 253) return false;
    for (char c : h)
        if (!IsAlnum(c) && c != '-' && c != '.' && c != '_') return false;
    // A dot at the end passes, so a fully qualified "host." is accepted.
    return h.front() != '-' && h.front() != '.';
}

// An IPv6 address as written between brackets: hexadecimal digits, ':' and
// '.' (an embedded IPv4 address), and a zone after '%' (fe80::1%eth0). The
// resolver decides whether it is an address; here only what may be one.
bool MayBeIpv6(std::string_view h) {
    // The limits count the zone as well; the shortest text let through is "::".
    if (h.size() < 2 || h.size() > 63) return false;
    const std::size_t zone = h.find('%');
    // Without a '%', `zone` is npos and the whole text is the address.
    const std::string_view address = h.substr(0, zone);
    if (address.find(':') == std::string_view::npos) return false;
    for (char c : address)
        if (!IsDigit(c) && !((c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F')) && c != ':' && c != '.') return false;
    if (zone != std::string_view::npos) {
        const std::string_view name = h.substr(zone + 1);
        if (name.empty()) return false;
        for (char c : name)
            if (!IsAlnum(c) && c != '-' && c != '_' && c != '.') return false;
    }
    return true;
}

} // namespace

TParsedPortName ParsePortName(const std::string& port) {
    TParsedPortName parsed;
    std::string_view rest(port);
    TProtocol protocol;
    if (StartsWithNoCase(rest, "rfc2217://")) {
        protocol = TProtocol::Rfc2217;
        rest.remove_prefix(10);
    } else if (StartsWithNoCase(rest, "socket://")) {
        protocol = TProtocol::Raw;
        rest.remove_prefix(9);
    } else {
        return parsed;
    }
    parsed.IsNetwork = true;
    // Returns a copy of `parsed` with IsNetwork already true, so that a malformed network name is
    // not taken for a device.
    const auto fail = [&](const std::string& why) {
        parsed.Error = why;
        return parsed;
    };

    TNetPortName name{protocol, {}, {}, false};
    std::string_view portText;
    if (!rest.empty() && rest.front() == '[') {
        const std::size_t close = rest.find(']');
        if (close == std::string_view::npos) return fail("an IPv6 address needs its closing bracket: [ADDRESS]:PORT");
        // `close` is at least 1 because '[' is at 0, so the length cannot wrap; "[]" gives an
        // empty host, which MayBeIpv6 refuses.
        const std::string_view host = rest.substr(1, close - 1);
        if (!MayBeIpv6(host)) return fail("\"" + std::string(host) + "\" is no IPv6 address");
        name.Host = std::string(host);
        name.Bracketed = true;
        rest.remove_prefix(close + 1);
        if (rest.empty() || rest.front() != ':') return fail("the port is missing: HOST:PORT");
        portText = rest.substr(1);
    } else {
        // Splitting at the last colon lets "::1:4000" leave "::1" as the host, whose own colons
        // then bring up the advice about brackets.
        const std::size_t colon = rest.rfind(':');
        if (colon == std::string_view::npos) return fail("the port is missing: HOST:PORT");
        const std::string_view host = rest.substr(0, colon);
        if (host.find(':') != std::string_view::npos)
            return fail("an IPv6 address goes in brackets: [ADDRESS]:PORT");
        if (host.empty()) return fail("the host is missing: HOST:PORT");
        if (!IsHostName(host)) return fail("\"" + std::string(host) + "\" is no host name or address");
        name.Host = std::string(host);
        portText = rest.substr(colon + 1);
    }
    if (portText.empty()) return fail("the port is missing: HOST:PORT");
    // Five characters keep `value` at 99999 or less, so the sum below cannot overflow. Leading
    // zeros count: "02217" passes, "002217" does not.
    if (portText.size() > 5) return fail("\"" + std::string(portText) + "\" is no port number (1 to 65535)");
    unsigned value = 0;
    for (char c : portText) {
        if (!IsDigit(c)) return fail("\"" + std::string(portText) + "\" is no port number (1 to 65535)");
        value = value * 10 + static_cast<unsigned>(c - '0');
    }
    if (value < 1 || value > 65535) return fail("\"" + std::string(portText) + "\" is no port number (1 to 65535)");
    // Written anew from the number, which drops leading zeros: "00080" becomes "80".
    name.Service = std::to_string(value);
    parsed.Name = std::move(name);
    return parsed;
}

} // namespace NetSerial
