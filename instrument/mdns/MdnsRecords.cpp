/*
 * Builds the announcement of one generator from plain values: a service for each way in whose port
 * or flag is set, and an instance name that gives up bytes from its front part when it is too
 * long. Nothing is kept between calls.
 */
#include "instrument/mdns/MdnsRecords.h"

namespace {

// `head` cut so that `head` + `tail` fits in a label, never inside a UTF-8
// character.
std::string Fit(std::string_view head, std::string_view tail) {
    // The test comes first because the subtraction is unsigned and would wrap for a long tail.
    const std::size_t room = tail.size() >= Mdns::kMaxName ? 0 : Mdns::kMaxName - tail.size();
    if (head.size() > room) {
        // With the tail " inst1" (6 bytes) room is 57. If byte 57 continues a character, the cut
        // moves back to that character's first byte and drops it whole.
        std::size_t cut = room;
        while (cut > 0 && (static_cast<unsigned char>(head[cut]) & 0xC0) == 0x80) --cut;
        head = head.substr(0, cut);
        while (!head.empty() && head.back() == ' ') head.remove_suffix(1);
    }
    return std::string(head) + std::string(tail);
}

} // namespace

namespace Mdns {

std::vector<TMdnsService> Services(const TMdnsGenerator& g, const TMdnsWays& ways) {
    std::vector<TMdnsService> out;
    if (ways.WebPort) {
        out.push_back({"_lxi._tcp",
                       ways.WebPort,
                       {"txtvers=1", "Manufacturer=" + g.Manufacturer, "Model=" + g.Model,
                        "SerialNumber=" + g.SerialNumber, "FirmwareVersion=" + g.FirmwareVersion}});
        out.push_back({"_http._tcp", ways.WebPort, {"path=" + g.WebPath}});
    }
    if (ways.Vxi11) out.push_back({"_vxi-11._tcp", 111, {}});
    if (g.RawPort) out.push_back({"_scpi-raw._tcp", g.RawPort, {}});
    return out;
}

std::string InstanceName(std::string_view base, const TMdnsGenerator& g, std::size_t index, std::string_view hostName) {
    if (base.empty()) return Fit(g.Model + " " + g.Device + " on " + std::string(hostName), {});
    if (index == 0) return Fit(base, {});
    return Fit(base, " " + g.Device);
}

} // namespace Mdns
