// How clients name the instrument on the network: hosts as URLs and VISA
// resource strings write them, and the resource strings of each way in.
// Plain C++, no Qt, no network.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace Visa {

// A host (a name, an IPv4 or an IPv6 address) as a URL or a VISA resource
// string writes it: an IPv6 address in brackets ("[::1]").
std::string UrlHost(std::string_view host);

// "127.0.0.1:5025", "[::1]:5025".
std::string HostAndPort(std::string_view host, std::uint16_t port);

// The raw socket: TCPIP::host::port::SOCKET.
std::string SocketResource(std::string_view host, std::uint16_t port);

// VXI-11: TCPIP::host::INSTR, found through the portmapper; with
// `corePort` (not 0) where none leads to it: TCPIP::host,port::INSTR; a
// device other than the first named: TCPIP::host::inst1::INSTR.
std::string InstrResource(std::string_view host, std::uint16_t corePort = 0, std::string_view device = {});

// The web pages: http://host:port/, the port left out when it is 80.
std::string HttpUrl(std::string_view host, std::uint16_t port);

} // namespace Visa
