// Port names that lead to a serial server on the network instead of a device:
// rfc2217://HOST:PORT (Telnet with COM Port Control: the client sets the
// line) and socket://HOST:PORT (raw TCP: the line is the server's). HOST is a
// name, an IPv4 address or an IPv6 address in brackets ([::1]); PORT is
// 1..65535. Plain text rules, no system call.
#pragma once

#include <optional>
#include <string>

namespace NetSerial {

enum class TProtocol { Rfc2217, Raw };

struct TNetPortName {
    TProtocol Protocol;
    std::string Host;    // as typed, without the brackets of an IPv6 address
    std::string Service; // the port number as decimal text, as the resolver takes it
    bool Bracketed = false; // HOST was an IPv6 address in brackets: a numeric address only
};

// What a port name is: not a network port name at all (a device), a network
// port name, or one that starts as one and is malformed (`Error` says why).
struct TParsedPortName {
    bool IsNetwork = false;
    std::optional<TNetPortName> Name;
    std::string Error;
};

// A name is a network port name when it starts with rfc2217:// or socket://
// (the scheme in any case); anything else is a device.
TParsedPortName ParsePortName(const std::string& port);

} // namespace NetSerial
