/*
 * Builds the text the web server hands out: the LXI identification XML, the welcome page, the live
 * panel's page and the JSON state that keeps an open panel current. Everything is put together by
 * appending to strings from a TWebIdentity or TWebState, with no state kept between calls. Plain
 * values pass through EscapeMarkup or the JSON helpers at the point where they enter the text,
 * while helpers that return markup are inserted as they are. The panel's element ids, data
 * attributes and JSON keys form a contract with the script in WebAssets.cpp, so both sides must
 * change together.
 */
#include "instrument/http/pages/WebPages.h"

#include "core/FrequencyCommand.h"
#include "panel/FrequencyRanges.h"
#include "instrument/scpi/ScpiInstrument.h"
#include "instrument/http/pages/PanelRange.h"
#include "instrument/http/pages/WebText.h"
#include "instrument/visa/VisaResource.h"

#include <algorithm>
#include <cstdio>

using WebText::EscapeMarkup;

namespace {

// Expects a bare address: a colon occurs in the text form of IPv6 but not of IPv4, so an IPv4
// address with a port attached would be taken for IPv6.
bool IsIpv6(const std::string& address) { return address.find(':') != std::string::npos; }

// The resource strings, of every generator, that name `address`
// (TCPIP::127.0.0.1::..., TCPIP::127.0.0.1,1234::..., or with the IPv6
// address in brackets).
std::vector<std::string> ResourcesOf(const TWebIdentity& identity, const std::string& address) {
    const std::string host = "TCPIP::" + Visa::UrlHost(address);
    std::vector<std::string> out;
    for (const TWebGenerator& g : identity.Generators)
        for (const std::string& r : g.Resources)
            if (r.starts_with(host + "::") || r.starts_with(host + ",")) out.push_back(r);
    return out;
}

// A reason for being missing outranks the Open flag. The result is plain text, which Welcome
// escapes.
std::string StateText(const TWebGenerator& g) {
    if (!g.MissingWhy.empty()) return "missing (" + g.MissingWhy + ")";
    return g.Open ? "open" : "not open";
}

// A colour of the range table (0x00BBGGRR) as CSS writes it.
std::string CssColour(TColor colour) {
    // Room for '#', six hex digits and the terminating null.
    char text[8];
    // Red sits in the lowest byte, so 0x00332211 becomes #112233. The masks hold each part to two
    // digits, and %02x keeps a leading zero.
    std::snprintf(text, sizeof text, "#%02x%02x%02x", colour & 0xFF, (colour >> 8) & 0xFF, (colour >> 16) & 0xFF);
    return text;
}

// A VISA resource string that a narrow screen breaks only between its
// fields: each field with its "::" kept whole, a break allowed after it. An
// IPv6 address in brackets is one field, whatever colons it holds.
std::string ResourceMarkup(std::string_view resource) {
    std::string out = "<code class=\"resource\"><span>";
    int brackets = 0;
    for (std::size_t i = 0; i < resource.size(); ++i) {
        const char c = resource[i];
        // Updated before the separator test, so the "::" right after a closing bracket is already
        // seen at depth 0. A stray ']' leaves the depth at 0 instead of making it negative.
        brackets += c == '[' ? 1 : c == ']' && brackets > 0 ? -1 : 0;
        // The last condition asks for something after the "::", so a pair at the very end is
        // written as ordinary text and opens no empty span.
        if (brackets == 0 && c == ':' && i + 1 < resource.size() && resource[i + 1] == ':' && i + 2 < resource.size()) {
            out += "::</span><wbr><span>";
            // Steps over the second colon; the loop's own increment passes the first.
            ++i;
            continue;
        }
        out += EscapeMarkup(resource.substr(i, 1));
    }
    return out + "</span></code>";
}

// A command's pattern, a break allowed after each ':' and '|' between its
// keywords.
std::string PatternMarkup(std::string_view pattern) {
    std::string out;
    for (const char c : pattern) {
        // The view covers only the loop's copy of the character and is used up within this
        // statement.
        out += EscapeMarkup(std::string_view(&c, 1));
        if (c == ':' || c == '|') out += "<wbr>";
    }
    return out;
}

// Leaves the head element open so that the caller can add to it, as Panel does with its script;
// the caller must write </head>. The title is escaped here and should arrive as plain text.
std::string Head(std::string_view title) {
    return "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
           "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n<title>" +
           EscapeMarkup(title) + "</title>\n<link rel=\"stylesheet\" href=\"/style.css\">\n"
           "<link rel=\"icon\" href=\"/favicon.svg\" type=\"image/svg+xml\">\n";
}

// Only `name` is escaped. `valueHtml` goes in as markup, so callers escape plain values
// themselves, and `id` is written unchanged and left out when empty.
void Row(std::string& out, std::string_view name, std::string_view valueHtml, std::string_view id = {}) {
    out += "<tr><th scope=\"row\">";
    out += EscapeMarkup(name);
    out += "</th><td";
    if (!id.empty()) out += " id=\"" + std::string(id) + "\"";
    out += ">";
    out += valueHtml;
    out += "</td></tr>\n";
}

// The welcome page's mDNS row: the host's name and each instance with its
// types, marked while its generator is not connected (its records stay).
std::string MdnsHtml(const TWebIdentity& identity) {
    const TWebMdns& m = identity.Mdns;
    // Both a host name and at least one instance are needed for the list; otherwise the row shows
    // the note, or "not published" when there is none.
    if (m.HostName.empty() || m.Instances.empty())
        return "<span id=\"mdns-note\">" + EscapeMarkup(m.Note.empty() ? "not published" : m.Note) + "</span>";
    std::string out = "<code id=\"mdns-host\">" + EscapeMarkup(m.HostName) + "</code><ul id=\"mdns-services\">";
    for (std::size_t k = 0; k < m.Instances.size(); ++k) {
        const TWebMdnsInstance& i = m.Instances[k];
        std::string types;
        for (const std::string& t : i.Types) types += (types.empty() ? "" : ", ") + t;
        out += "<li><q class=\"mdns-name\">" + EscapeMarkup(i.Name) + "</q> (" + EscapeMarkup(types) + ")";
        // Instance k is generator k's.
        const bool open = k < identity.Generators.size() && identity.Generators[k].Open;
        // An instance whose index has no generator counts as not connected too, because the bounds
        // test comes before the Open flag.
        if (!open) out += " <span class=\"mdns-missing\">generator not connected; still announced</span>";
        out += "</li>";
    }
    return out + "</ul>";
}

} // namespace

// Splits an answer of the form "maker,model,serial,revision", with line ends at its tail removed,
// into the identity. Fields are neither trimmed nor unquoted.
bool ReadIdentityAnswer(std::string_view answer, TWebIdentity& identity) {
    while (!answer.empty() && (answer.back() == '\n' || answer.back() == '\r')) answer.remove_suffix(1);
    std::vector<std::string> fields;
    std::size_t start = 0;
    // Empty fields are kept: "A,B,,1" gives four fields with the third empty, and an empty answer
    // gives one empty field, which the count below refuses.
    for (;;) {
        const std::size_t comma = answer.find(',', start);
        fields.emplace_back(answer.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start));
        if (comma == std::string_view::npos) break;
        start = comma + 1;
    }
    // Checked before the first assignment, so a refused answer leaves the identity as it was.
    if (fields.size() != 4) return false;
    identity.Manufacturer = fields[0];
    identity.Model = fields[1];
    identity.SerialNumber = fields[2];
    identity.FirmwareRevision = fields[3];
    return true;
}

namespace WebPages {

// `base` is the scheme and host without a trailing slash, since the path is appended with its own.
std::string Identification(const TWebIdentity& identity, std::string_view base) {
    std::string out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                      "<LXIDevice xmlns=\"http://lxistandard.org/schemas/InstrumentIdentification/2.0\">\n";
    // Escapes the value but not the element name, so names must be valid XML as passed.
    const auto element = [&out](std::string_view indent, std::string_view name, std::string_view value) {
        out += std::string(indent) + "<" + std::string(name) + ">" + EscapeMarkup(value) + "</" + std::string(name) + ">\n";
    };
    element("  ", "Manufacturer", identity.Manufacturer);
    element("  ", "Model", identity.Model);
    element("  ", "SerialNumber", identity.SerialNumber);
    element("  ", "FirmwareRevision", identity.FirmwareRevision);
    element("  ", "ManufacturerDescription", identity.Description);
    element("  ", "IdentificationURL", std::string(base) + "/lxi/identification");
    for (const std::string& address : identity.Addresses) {
        out += "  <Interface InterfaceType=\"LXI\" IPType=\"";
        out += IsIpv6(address) ? "IPv6" : "IPv4";
        out += "\">\n";
        // An address that no resource string names still gets its Interface element, just without
        // address strings.
        for (const std::string& r : ResourcesOf(identity, address)) element("    ", "InstrumentAddressString", r);
        // The name mDNS announces, where it is announced (never on the
        // loopback); else the host name where it leads to this address, else
        // the address itself.
        const bool announced = !identity.Mdns.HostName.empty() && address.rfind("127.", 0) != 0 && address != "::1";
        const bool named = std::find(identity.HostNameAddresses.begin(), identity.HostNameAddresses.end(), address) !=
                           identity.HostNameAddresses.end();
        // All three choices are tried in order of preference, so a loopback address falls to the
        // host name only if that name is listed as leading to it.
        element("    ", "Hostname", announced ? identity.Mdns.HostName : named ? identity.HostName : address);
        element("    ", "IPAddress", address);
        out += "  </Interface>\n";
    }
    // The mDNS service instances, in a namespace of our own.
    if (!identity.Mdns.HostName.empty() && !identity.Mdns.Instances.empty()) {
        // The xmlns on Mdns also covers the Service elements inside it, which keeps both names out
        // of the LXI default namespace declared on the root.
        out += "  <Extension>\n    <Mdns xmlns=\"urn:fgen-panel:mdns\" HostName=\"" + EscapeMarkup(identity.Mdns.HostName) +
               "\">\n";
        for (const TWebMdnsInstance& i : identity.Mdns.Instances)
            for (const std::string& t : i.Types)
                out += "      <Service Name=\"" + EscapeMarkup(i.Name) + "\" Type=\"" + EscapeMarkup(t) + "\"/>\n";
        out += "    </Mdns>\n  </Extension>\n";
    }
    element("  ", "LXIVersion", kLxiVersion);
    out += "</LXIDevice>\n";
    return out;
}

// `base` is used only for the address row; the links are relative to the server's root, so they
// work under whatever name the visitor reached it.
std::string Welcome(const TWebIdentity& identity, std::string_view base) {
    std::string out = Head(identity.Model + " on " + identity.HostName);
    out += "</head>\n<body>\n<header><h1>" + EscapeMarkup(identity.Model) + "</h1><nav><a href=\"/panel\" id=\"panel-link\">"
           "Panel</a> <a href=\"/lxi/identification\">Identification (XML)</a></nav></header>\n<main>\n";
    // With one generator the headings and button drop its device name; the table below has the
    // same shape either way.
    const bool several = identity.Generators.size() > 1;
    out += "<p class=\"lead\">" + EscapeMarkup(identity.Description) + "</p>\n";
    out += "<table class=\"items\" id=\"items\">\n";
    Row(out, "Manufacturer", EscapeMarkup(identity.Manufacturer), "manufacturer");
    Row(out, "Model", EscapeMarkup(identity.Model), "model");
    Row(out, "Serial number", EscapeMarkup(identity.SerialNumber), "serial-number");
    Row(out, "Firmware revision", EscapeMarkup(identity.FirmwareRevision), "firmware-revision");
    Row(out, "Description", EscapeMarkup(identity.Description), "description");
    Row(out, "LXI version", EscapeMarkup(kLxiVersion), "lxi-version");
    Row(out, "Host name", EscapeMarkup(identity.HostName), "host-name");
    Row(out, "mDNS", MdnsHtml(identity), "mdns");
    std::string list;
    for (const std::string& a : identity.Addresses) list += "<li>" + EscapeMarkup(a) + "</li>";
    Row(out, "IP addresses", "<ul id=\"addresses\">" + list + "</ul>");
    // The string is reused for the next row, so the addresses must be cleared out first.
    list.clear();
    for (const TWebGenerator& g : identity.Generators)
        for (const std::string& r : g.Resources) list += "<li>" + ResourceMarkup(r) + "</li>";
    Row(out, "VISA resource strings", "<ul id=\"resources\">" + list + "</ul>");
    Row(out, "Web page", "<code>" + EscapeMarkup(base) + "/</code>", "url");
    Row(out, "Control from this page", identity.ReadOnly ? "no (read-only)" : "yes", "control");
    out += "</table>\n";
    // Each generator of the board: its port and whether it is there, its
    // resource strings, its panel.
    out += "<h2>" + std::string(several ? "Generators" : "Generator") + "</h2>\n<table class=\"items generators\" id=\"generators\">\n";
    // Ids count from 0 here ("generator-0-port"), unlike the range buttons of the panel, which
    // count from 1.
    for (std::size_t k = 0; k < identity.Generators.size(); ++k) {
        const TWebGenerator& g = identity.Generators[k];
        const std::string id = "generator-" + std::to_string(k);
        std::string resources;
        for (const std::string& r : g.Resources) resources += "<li>" + ResourceMarkup(r) + "</li>";
        // The "missing" class follows MissingWhy alone, so a generator that is merely not open
        // does not get it.
        out += "<tr id=\"" + id + "\"" + (g.MissingWhy.empty() ? "" : " class=\"missing\"") + "><th scope=\"row\">" +
               EscapeMarkup(g.Device) + "</th><td><code id=\"" + id + "-port\">" + EscapeMarkup(g.Port) +
               "</code> <span id=\"" + id + "-state\">" + EscapeMarkup(StateText(g)) + "</span>" +
               "<br>Serial number <span id=\"" + id + "-serial-number\">" + EscapeMarkup(g.SerialNumber) +
               "</span><ul id=\"" + id + "-resources\">" + resources + "</ul><a class=\"button\" id=\"" + id +
               "-panel\" href=\"" + EscapeMarkup(g.PanelPath) + "\">Open " +
               (several ? "the panel of " + EscapeMarkup(g.Device) : std::string("the panel")) + "</a></td></tr>\n";
    }
    out += "</table>\n";
    out += "<details><summary>SCPI commands</summary>\n<div class=\"commands-box\"><table class=\"commands\" id=\"commands\">\n";
    // The help comes from the instrument's own command table, so a command added there appears
    // here without a change to this page.
    for (const TScpiInstrument::TCommandHelp& c : TScpiInstrument::Commands())
        out += "<tr><td><code>" + PatternMarkup(c.Pattern) + "</code></td><td>" + EscapeMarkup(c.Summary) + "</td></tr>\n";
    out += "</table></div>\n</details>\n</main>\n</body>\n</html>\n";
    return out;
}

std::string Panel(const TWebIdentity& identity, std::size_t generator) {
    // at() throws std::out_of_range for an index without a generator, so the caller must check it
    // or handle the exception.
    const TWebGenerator& g = identity.Generators.at(generator);
    const bool several = identity.Generators.size() > 1;
    // Carries its own leading space because it is spliced straight after an attribute. The script
    // leaves these controls alone on a read-only page, so what is disabled here stays disabled.
    const std::string disabled = identity.ReadOnly ? " disabled" : "";
    std::string out = Head(identity.Model + (several ? " " + g.Device : std::string()) + " panel");
    out += "<script src=\"/panel.js\" defer></script>\n</head>\n";
    // The script reads these as numbers and clamps typed frequencies to them before sending.
    out += "<body data-min=\"" + std::to_string(kMinFrequency) + "\" data-max=\"" + std::to_string(kMaxFrequency) + "\"" +
           (identity.ReadOnly ? " data-readonly=\"1\"" : "") + ">\n";
    out += "<header><h1>" + EscapeMarkup(identity.Model) + (several ? " " + EscapeMarkup(g.Device) : std::string()) +
           "</h1><nav><a href=\"/\">Instrument</a></nav></header>\n<main class=\"panel\">\n";
    // Both notes start hidden and empty; the script fills them and shows them when a state calls
    // for it.
    out += "<p class=\"note\" id=\"port-missing\" hidden></p>\n";
    out += "<p class=\"note\" id=\"lock-note\" hidden></p>\n";
    if (identity.ReadOnly)
        out += "<p class=\"note\" id=\"readonly\">Read-only: this page shows the generator and cannot set it.</p>\n";
    out += "<section class=\"display\"><output id=\"readout\" class=\"readout\" aria-live=\"polite\">&nbsp;</output>"
           "<span id=\"connection\" class=\"connection\">connecting</span></section>\n";
    out += "<section class=\"ranges\" role=\"radiogroup\" aria-label=\"Frequency range\">\n";
    // The buttons must stay in table order: StateJson sends the index plus 1, and the script picks
    // the button by its place in the document. data-position is where the knob goes when the user
    // presses that button.
    for (std::size_t k = 0; k < kFrequencyRanges.size(); ++k) {
        const FrequencyRange& r = kFrequencyRanges[k];
        out += "<button type=\"button\" role=\"radio\" aria-checked=\"false\" id=\"range-" + std::to_string(k + 1) +
               "\" data-max=\"" + std::to_string(r.KnobMax) + "\" data-step=\"" + std::to_string(r.Step) +
               "\" data-position=\"" + std::to_string(r.Position) + "\" data-colour=\"" + CssColour(r.FaceColor) +
               "\"" + disabled + ">" + EscapeMarkup(r.Caption) + "</button>\n";
    }
    // The origin is the knob's centre. The track's ends follow from the script's angles: at 240
    // degrees a radius of 55 gives x = 55 * cos 240 = -27.5 and, with y pointing down, y = 47.63,
    // and Max mirrors it. The pointer's length of 40 matches the 40 in drawKnob(). The frequency
    // field is of type text because a number field would not accept "2.5 kHz".
    out += "</section>\n<section class=\"tune\">\n"
           "<svg id=\"knob\" class=\"knob\" viewBox=\"-60 -60 120 120\" role=\"slider\" aria-label=\"Knob\">"
           "<path class=\"track\" d=\"M -27.5 47.63 A 55 55 0 1 1 27.5 47.63\"/>"
           "<circle id=\"face\" class=\"face\" r=\"46\"/>"
           "<line id=\"pointer\" class=\"pointer\" x1=\"0\" y1=\"0\" x2=\"0\" y2=\"-40\"/></svg>\n"
           "<form id=\"send-form\" class=\"send\" novalidate><label for=\"freq\">Frequency, Hz</label>"
           "<div class=\"field\"><input id=\"freq\" name=\"freq\" type=\"text\" autocomplete=\"off\" autocapitalize=\"off\" "
           "spellcheck=\"false\" enterkeyhint=\"send\" size=\"9\" aria-describedby=\"freq-hint freq-message\"" +
           disabled + "><button id=\"send\" type=\"submit\"" + disabled + ">Send</button></div>"
           "<small id=\"freq-hint\" class=\"hint\">hertz, or with a unit: 2500, 2.5e3, 2.5 kHz, 2.5k, 3 MHz</small>"
           "<p id=\"freq-message\" class=\"message\" role=\"status\"></p></form>\n</section>\n";
    // The fields start empty and are filled from the first state. The option values LIN and LOG
    // serve both ways: StateJson sends them to select an entry, and the script puts the selected
    // one into the SPAC command.
    out += "<section class=\"sweep\"><h2>Sweep</h2><form id=\"sweep-form\">"
           "<label>Start, Hz <input id=\"sweep-start\" type=\"text\" inputmode=\"decimal\" size=\"9\"" + disabled +
           "></label>"
           "<label>Stop, Hz <input id=\"sweep-stop\" type=\"text\" inputmode=\"decimal\" size=\"9\"" + disabled + "></label>"
           "<label>Points <input id=\"sweep-points\" type=\"text\" inputmode=\"numeric\" size=\"6\"" + disabled +
           "></label>"
           "<label>Dwell, s <input id=\"sweep-dwell\" type=\"text\" inputmode=\"decimal\" size=\"6\"" + disabled +
           "></label>"
           "<label>Spacing <select id=\"sweep-spacing\"" + disabled +
           "><option value=\"LIN\">linear</option><option value=\"LOG\">logarithmic</option></select></label>"
           "<div class=\"actions\"><button id=\"sweep-run\" type=\"submit\"" + disabled +
           ">Run</button><button id=\"sweep-abort\" type=\"button\"" + disabled + ">Abort</button></div>"
           "<progress id=\"sweep-progress\" max=\"1\" value=\"0\"></progress>"
           "<span id=\"sweep-status\">idle</span></form></section>\n";
    // "none" stands until the script reports its first failed request, SCPI error or new line
    // error; nothing sets it back.
    out += "<section class=\"error\">Last error: <span id=\"error\">none</span></section>\n";
    // The generator's lock: taken here with SYSTem:LOCK, held while the page is open.
    out += "<section class=\"lock\"><span id=\"lock-state\">Not locked</span>"
           "<button id=\"lock\" type=\"button\" aria-pressed=\"false\"" + disabled + ">Lock</button></section>\n"
           "</main>\n</body>\n</html>\n";
    return out;
}

// Writes one state as a single JSON object, the form apply() in the panel's script parses.
// Renaming a key here breaks the script without any error at build time.
std::string StateJson(const TWebState& s) {
    using WebText::JsonNumber;
    using WebText::JsonString;
    // Worked out from the frequency alone, so every page gets the same range and position; a page
    // that set the frequency itself may prefer its own.
    const TPanelRange shown = PanelRangeOf(s.Hertz);
    // The range goes out counted from 1, so index 0 is sent as 1 and matches the id "range-1". An
    // empty portMissing reads as false in the script and hides the note. The lock's way and holder
    // are sent empty while it is free, whatever LockWay still contains, and lineErrors is a count,
    // so the page can tell a repeated error from an old one.
    return "{\"hertz\":" + std::to_string(s.Hertz) + ",\"range\":" + std::to_string(shown.Range + 1) +
           ",\"position\":" + std::to_string(shown.Position) + ",\"readout\":" + JsonString(s.Readout) +
           ",\"sweeping\":" + (s.Sweeping ? "true" : "false") + ",\"step\":" + std::to_string(s.Step) +
           ",\"points\":" + std::to_string(s.Points) + ",\"sweep\":{\"start\":" + JsonNumber(s.SweepStart) +
           ",\"stop\":" + JsonNumber(s.SweepStop) + ",\"points\":" + std::to_string(s.SweepPoints) +
           ",\"dwell\":" + JsonNumber(s.SweepDwell) + ",\"spacing\":\"" + (s.SweepLog ? "LOG" : "LIN") +
           "\"},\"lineError\":" + JsonString(s.LineError) + ",\"lineErrors\":" + std::to_string(s.LineErrors) +
           ",\"portMissing\":" + JsonString(s.PortMissing) + ",\"lock\":{\"held\":" + (s.Locked ? "true" : "false") +
           ",\"way\":" + JsonString(s.Locked ? s.LockWay : "") +
           ",\"holder\":" + JsonString(s.Locked ? ScpiWayIn::Phrase(s.LockWay) : "") +
           ",\"mine\":" + (s.LockMine ? "true" : "false") + "}}";
}

} // namespace WebPages
