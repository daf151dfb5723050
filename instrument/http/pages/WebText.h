// The small text rules of the instrument's web pages, in plain C++: which
// Host and Origin values name this instrument, whether bytes are UTF-8, and
// escaping for HTML, XML and JSON. HTTP itself is the library's business.
#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace WebText {

// Whether `text` is well-formed UTF-8 (no overlong forms, no surrogates,
// nothing above U+10FFFF).
bool IsValidUtf8(std::string_view text);

// Text for HTML and XML content and attribute values: & < > " ' escaped.
std::string EscapeMarkup(std::string_view text);

// A JSON string, quotes included; control characters as \u00XX.
std::string JsonString(std::string_view text);

// A number for JSON and for the page's fields: the shortest form that reads
// back as the same double ("0.01", "1000", "1e-05").
std::string JsonNumber(double value);

} // namespace WebText

// The names a browser may use for this instrument, each with the HTTP port:
// a request whose Host is anything else is refused, so that a page of another
// site cannot reach the instrument through a name that its attacker points
// at our address (DNS rebinding). Names are compared without regard to case;
// an IPv6 address is written in brackets, as in a URL; the port may be left
// out only when it is 80, as browsers leave it out.
class TWebHosts {
public:
    TWebHosts(const std::vector<std::string>& names, std::uint16_t port);

    bool Accepts(std::string_view host) const;

    // A state change must come from our own page: its Origin is the scheme
    // and the very Host the request was sent to.
    bool SameOrigin(std::string_view origin, std::string_view host) const;

private:
    std::set<std::string> fAccepted; // lower case
};
