// How the instrument is named: hosts in URLs and VISA resource strings.
#include "instrument/visa/VisaResource.h"

#include <gtest/gtest.h>

namespace {

// An IPv6 literal is told by its colons and needs brackets in each form, or they would run into
// the separators of the port or of the resource string; a zone such as %eth0 stays inside the
// brackets unescaped. Names and IPv4 addresses pass unchanged.
TEST(VisaResource, EveryFormForNamesAndBothFamilies) {
    const struct {
        const char* Host;
        const char* Url;
        const char* Socket;
        const char* Instr;
        // The port follows the host after a comma, outside the brackets; without a port the comma
        // goes too.
        const char* InstrWithPort;
        // Port 80 is HTTP's default and is left out of the URL, while 8080 is written.
        const char* HttpDefault;
        const char* Http;
    } cases[] = {
        {"127.0.0.1", "127.0.0.1", "TCPIP::127.0.0.1::5025::SOCKET", "TCPIP::127.0.0.1::INSTR",
         "TCPIP::127.0.0.1,40123::INSTR", "http://127.0.0.1/", "http://127.0.0.1:8080/"},
        {"::1", "[::1]", "TCPIP::[::1]::5025::SOCKET", "TCPIP::[::1]::INSTR", "TCPIP::[::1],40123::INSTR",
         "http://[::1]/", "http://[::1]:8080/"},
        {"fe80::1%eth0", "[fe80::1%eth0]", "TCPIP::[fe80::1%eth0]::5025::SOCKET", "TCPIP::[fe80::1%eth0]::INSTR",
         "TCPIP::[fe80::1%eth0],40123::INSTR", "http://[fe80::1%eth0]/", "http://[fe80::1%eth0]:8080/"},
        {"bench", "bench", "TCPIP::bench::5025::SOCKET", "TCPIP::bench::INSTR", "TCPIP::bench,40123::INSTR",
         "http://bench/", "http://bench:8080/"},
    };
    for (const auto& c : cases) {
        // Names the host in a failure, since all cases share the same seven checks.
        SCOPED_TRACE(c.Host);
        EXPECT_EQ(Visa::UrlHost(c.Host), c.Url);
        EXPECT_EQ(Visa::HostAndPort(c.Host, 5025), std::string(c.Url) + ":5025");
        EXPECT_EQ(Visa::SocketResource(c.Host, 5025), c.Socket);
        EXPECT_EQ(Visa::InstrResource(c.Host), c.Instr);
        EXPECT_EQ(Visa::InstrResource(c.Host, 40123), c.InstrWithPort);
        EXPECT_EQ(Visa::HttpUrl(c.Host, 80), c.HttpDefault);
        EXPECT_EQ(Visa::HttpUrl(c.Host, 8080), c.Http);
    }
}

} // namespace
