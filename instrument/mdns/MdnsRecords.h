// What fgen-scpi publishes over mDNS/DNS-SD for each generator, in plain
// C++: the service instance name and, for each way in that is on, the service
// type, its port and its TXT strings. Avahi publishes them (MdnsPublisher).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// One generator as mDNS announces it.
struct TMdnsGenerator {
    std::string Device;          // its VXI-11 device: inst0, inst1, ...
    std::uint16_t RawPort = 0;   // its raw socket (0: none)
    // Its *IDN? fields.
    std::string Manufacturer;
    std::string Model;
    std::string SerialNumber;
    std::string FirmwareVersion;
    std::string WebPath = "/";   // the page _http._tcp leads to
};

// The ways in that the generators share.
struct TMdnsWays {
    std::uint16_t WebPort = 0;   // the web pages (0: none)
    bool Vxi11 = false;          // a portmapper on port 111 leads to VXI-11
};

// One service of an instance: "_lxi._tcp" on port 8080 with its TXT strings.
struct TMdnsService {
    std::string Type;
    std::uint16_t Port = 0;
    std::vector<std::string> Txt; // "key=value"

    bool operator==(const TMdnsService&) const = default;
};

namespace Mdns {

// A DNS label's length: an instance name's limit, in bytes of UTF-8.
inline constexpr std::size_t kMaxName = 63;

// The services of `generator`: _lxi._tcp (the LXI TXT keys, from *IDN?) and
// _http._tcp (path) on the web port, _vxi-11._tcp on port 111 where the
// portmapper leads to VXI-11, _scpi-raw._tcp on its raw socket; only those
// that are on.
std::vector<TMdnsService> Services(const TMdnsGenerator& generator, const TMdnsWays& ways);

// The instance name of generator `index`: with no `base`, "<Model> <Device> on
// <host>" ("fgen-scpi inst0 on board"); with one, `base` for the first
// generator and "<base> <Device>" for the others. Cut to kMaxName bytes on a
// character's boundary, the device kept.
std::string InstanceName(std::string_view base, const TMdnsGenerator& generator, std::size_t index,
                         std::string_view hostName);

} // namespace Mdns
