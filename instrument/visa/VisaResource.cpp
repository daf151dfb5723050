/*
 * Builds the strings by which clients address the instrument, each passing its host through
 * UrlHost.
 */
#include "instrument/visa/VisaResource.h"

namespace Visa {

std::string UrlHost(std::string_view host) {
    // Only an IPv6 address holds a colon.
    if (host.find(':') == std::string_view::npos) return std::string(host);
    // The host must come without brackets, or it would get a second pair.
    return "[" + std::string(host) + "]";
}

std::string HostAndPort(std::string_view host, std::uint16_t port) {
    return UrlHost(host) + ":" + std::to_string(port);
}

std::string SocketResource(std::string_view host, std::uint16_t port) {
    return "TCPIP::" + UrlHost(host) + "::" + std::to_string(port) + "::SOCKET";
}

std::string InstrResource(std::string_view host, std::uint16_t corePort, std::string_view device) {
    // Port 0 and an empty device are left out: "::1", 1024 and "inst1" give
    // TCPIP::[::1],1024::inst1::INSTR, while "::1" alone gives TCPIP::[::1]::INSTR.
    const std::string port = corePort == 0 ? std::string() : "," + std::to_string(corePort);
    const std::string name = device.empty() ? std::string() : "::" + std::string(device);
    return "TCPIP::" + UrlHost(host) + port + name + "::INSTR";
}

std::string HttpUrl(std::string_view host, std::uint16_t port) {
    return "http://" + UrlHost(host) + (port == 80 ? std::string() : ":" + std::to_string(port)) + "/";
}

} // namespace Visa
