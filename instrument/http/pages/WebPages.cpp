#include "instrument/http/pages/WebPages.h"

#include "core/FrequencyCommand.h"
#include "panel/FrequencyRanges.h"
#include "instrument/scpi/ScpiInstrument.h"
#include "instrument/http/pages/WebText.h"

#include <cstdio>

using WebText::EscapeMarkup;

namespace {

bool IsIpv6(const std::string& address) { return address.find(':') != std::string::npos; }

// The resource strings that name `address` (TCPIP::127.0.0.1::..., or with
// the IPv6 address in brackets).
std::vector<std::string> ResourcesOf(const TWebIdentity& identity, const std::string& address) {
    std::vector<std::string> out;
    for (const std::string& r : identity.Resources)
        if (r.find("::" + address + "::") != std::string::npos || r.find("::[" + address + "]::") != std::string::npos)
            out.push_back(r);
    return out;
}

// A colour of the range table (0x00BBGGRR) as CSS writes it.
std::string CssColour(TColor colour) {
    char text[8];
    std::snprintf(text, sizeof text, "#%02x%02x%02x", colour & 0xFF, (colour >> 8) & 0xFF, (colour >> 16) & 0xFF);
    return text;
}

std::string Head(std::string_view title) {
    return "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
           "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n<title>" +
           EscapeMarkup(title) + "</title>\n<link rel=\"stylesheet\" href=\"/style.css\">\n";
}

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
    if (m.HostName.empty() || m.Instances.empty())
        return "<span id=\"mdns-note\">" + EscapeMarkup(m.Note.empty() ? "not published" : m.Note) + "</span>";
    std::string out = "<code id=\"mdns-host\">" + EscapeMarkup(m.HostName) + "</code><ul id=\"mdns-services\">";
    for (const TWebMdnsInstance& i : m.Instances) {
        std::string types;
        for (const std::string& t : i.Types) types += (types.empty() ? "" : ", ") + t;
        out += "<li><q class=\"mdns-name\">" + EscapeMarkup(i.Name) + "</q> (" + EscapeMarkup(types) + ")";
        if (!identity.GeneratorOpen) out += " <span class=\"mdns-missing\">generator not connected; still announced</span>";
        out += "</li>";
    }
    return out + "</ul>";
}

} // namespace

bool ReadIdentityAnswer(std::string_view answer, TWebIdentity& identity) {
    while (!answer.empty() && (answer.back() == '\n' || answer.back() == '\r')) answer.remove_suffix(1);
    std::vector<std::string> fields;
    std::size_t start = 0;
    for (;;) {
        const std::size_t comma = answer.find(',', start);
        fields.emplace_back(answer.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start));
        if (comma == std::string_view::npos) break;
        start = comma + 1;
    }
    if (fields.size() != 4) return false;
    identity.Manufacturer = fields[0];
    identity.Model = fields[1];
    identity.SerialNumber = fields[2];
    identity.FirmwareRevision = fields[3];
    return true;
}

namespace WebPages {

std::string Identification(const TWebIdentity& identity, std::string_view base) {
    std::string out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                      "<LXIDevice xmlns=\"http://lxistandard.org/schemas/InstrumentIdentification/2.0\">\n";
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
        for (const std::string& r : ResourcesOf(identity, address)) element("    ", "InstrumentAddressString", r);
        // The name mDNS announces, where it is announced (never on the loopback).
        const bool announced = !identity.Mdns.HostName.empty() && address.rfind("127.", 0) != 0 && address != "::1";
        element("    ", "Hostname", announced ? identity.Mdns.HostName : identity.HostName);
        element("    ", "IPAddress", address);
        out += "  </Interface>\n";
    }
    // The mDNS service instances, in a namespace of our own.
    if (!identity.Mdns.HostName.empty() && !identity.Mdns.Instances.empty()) {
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

std::string Welcome(const TWebIdentity& identity, std::string_view base) {
    std::string out = Head(identity.Model + " on " + identity.HostName);
    out += "</head>\n<body>\n<header><h1>" + EscapeMarkup(identity.Model) + "</h1><nav><a href=\"/panel\" id=\"panel-link\">"
           "Panel</a> <a href=\"/lxi/identification\">Identification (XML)</a></nav></header>\n<main>\n";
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
    list.clear();
    for (const std::string& r : identity.Resources) list += "<li><code>" + EscapeMarkup(r) + "</code></li>";
    Row(out, "VISA resource strings", "<ul id=\"resources\">" + list + "</ul>");
    Row(out, "Web page", "<code>" + EscapeMarkup(base) + "/</code>", "url");
    Row(out, "Generator", "<code id=\"generator-port\">" + EscapeMarkup(identity.GeneratorPort) +
                              "</code> <span id=\"generator-state\">" +
                              (identity.GeneratorOpen ? "open" : "not open") + "</span>");
    Row(out, "Control from this page", identity.ReadOnly ? "no (read-only)" : "yes", "control");
    out += "</table>\n<p><a class=\"button\" href=\"/panel\">Open the panel</a></p>\n";
    out += "<details><summary>SCPI commands</summary>\n<table class=\"commands\" id=\"commands\">\n";
    for (const TScpiInstrument::TCommandHelp& c : TScpiInstrument::Commands())
        out += "<tr><td><code>" + EscapeMarkup(c.Pattern) + "</code></td><td>" + EscapeMarkup(c.Summary) + "</td></tr>\n";
    out += "</table>\n</details>\n</main>\n</body>\n</html>\n";
    return out;
}

std::string Panel(const TWebIdentity& identity) {
    const std::string disabled = identity.ReadOnly ? " disabled" : "";
    std::string out = Head(identity.Model + " panel");
    out += "<script src=\"/panel.js\" defer></script>\n</head>\n";
    out += "<body data-min=\"" + std::to_string(kMinFrequency) + "\" data-max=\"" + std::to_string(kMaxFrequency) +
           "\" data-initial-range=\"" + std::to_string(kInitialRange) + "\"" +
           (identity.ReadOnly ? " data-readonly=\"1\"" : "") + ">\n";
    out += "<header><h1>" + EscapeMarkup(identity.Model) + "</h1><nav><a href=\"/\">Instrument</a></nav></header>\n"
           "<main class=\"panel\">\n";
    if (identity.ReadOnly)
        out += "<p class=\"note\" id=\"readonly\">Read-only: this page shows the generator and cannot set it.</p>\n";
    out += "<section class=\"display\"><output id=\"readout\" class=\"readout\" aria-live=\"polite\">&nbsp;</output>"
           "<span id=\"connection\" class=\"connection\">connecting</span></section>\n";
    out += "<section class=\"ranges\" role=\"radiogroup\" aria-label=\"Frequency range\">\n";
    for (std::size_t k = 0; k < kFrequencyRanges.size(); ++k) {
        const FrequencyRange& r = kFrequencyRanges[k];
        out += "<button type=\"button\" role=\"radio\" aria-checked=\"false\" id=\"range-" + std::to_string(k + 1) +
               "\" data-max=\"" + std::to_string(r.KnobMax) + "\" data-step=\"" + std::to_string(r.Step) +
               "\" data-position=\"" + std::to_string(r.Position) + "\" data-colour=\"" + CssColour(r.FaceColor) +
               "\"" + disabled + ">" + EscapeMarkup(r.Caption) + "</button>\n";
    }
    out += "</section>\n<section class=\"tune\">\n"
           "<svg id=\"knob\" class=\"knob\" viewBox=\"-60 -60 120 120\" role=\"slider\" aria-label=\"Knob\">"
           "<path class=\"track\" d=\"M -27.5 47.63 A 55 55 0 1 1 27.5 47.63\"/>"
           "<circle id=\"face\" class=\"face\" r=\"46\"/>"
           "<line id=\"pointer\" class=\"pointer\" x1=\"0\" y1=\"0\" x2=\"0\" y2=\"-40\"/></svg>\n"
           "<form id=\"send-form\" class=\"send\"><label for=\"freq\">Frequency, Hz</label>"
           "<input id=\"freq\" name=\"freq\" type=\"text\" inputmode=\"numeric\" autocomplete=\"off\" size=\"9\"" +
           disabled + "><button id=\"send\" type=\"submit\"" + disabled + ">Send</button></form>\n</section>\n";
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
    out += "<section class=\"error\">Last error: <span id=\"error\">none</span></section>\n</main>\n</body>\n</html>\n";
    return out;
}

std::string StateJson(const TWebState& s) {
    using WebText::JsonNumber;
    using WebText::JsonString;
    return "{\"hertz\":" + std::to_string(s.Hertz) + ",\"readout\":" + JsonString(s.Readout) +
           ",\"sweeping\":" + (s.Sweeping ? "true" : "false") + ",\"step\":" + std::to_string(s.Step) +
           ",\"points\":" + std::to_string(s.Points) + ",\"sweep\":{\"start\":" + JsonNumber(s.SweepStart) +
           ",\"stop\":" + JsonNumber(s.SweepStop) + ",\"points\":" + std::to_string(s.SweepPoints) +
           ",\"dwell\":" + JsonNumber(s.SweepDwell) + ",\"spacing\":\"" + (s.SweepLog ? "LOG" : "LIN") +
           "\"},\"lineError\":" + JsonString(s.LineError) + ",\"lineErrors\":" + std::to_string(s.LineErrors) + "}";
}

} // namespace WebPages
