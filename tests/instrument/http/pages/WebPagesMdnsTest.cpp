// How the welcome page and the identification document name the instrument
// as mDNS announces it: the host name, each instance and its types, and a
// generator that is not connected (its records stay, the page says so).
#include "instrument/http/pages/WebPages.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TWebIdentity Announced() {
    TWebIdentity id;
    id.Model = "fgen-scpi";
    id.HostName = "bench-pc";
    id.HostNameAddresses = {"127.0.0.1"};
    id.Addresses = {"127.0.0.1", "10.77.0.1"};
    TWebGenerator generator;
    generator.Device = "inst0";
    generator.Open = true;
    id.Generators = {generator};
    // A name given with --mdns-name is the user's text: escaped like any.
    id.Mdns = {"board.local", {{"Lab <A> & \"B\"", {"_lxi._tcp", "_scpi-raw._tcp"}}}, {}};
    return id;
}

TEST(WebPagesMdns, TheWelcomePageNamesTheHostAndEachInstance) {
    TWebIdentity id = Announced();
    std::string page = WebPages::Welcome(id, "http://board.local:8080");
    EXPECT_NE(page.find("<code id=\"mdns-host\">board.local</code>"), std::string::npos) << page;
    EXPECT_NE(page.find("<q class=\"mdns-name\">Lab &lt;A&gt; &amp; &quot;B&quot;</q> (_lxi._tcp, _scpi-raw._tcp)"),
              std::string::npos)
        << page;
    EXPECT_EQ(page.find("mdns-missing"), std::string::npos);

    id.Generators[0].Open = false; // unplugged: still announced, and marked
    page = WebPages::Welcome(id, "http://board.local:8080");
    EXPECT_NE(page.find("(_lxi._tcp, _scpi-raw._tcp) <span class=\"mdns-missing\">generator not connected; "
                        "still announced</span>"),
              std::string::npos)
        << page;

    id.Mdns = {{}, {}, "not published: fgen-scpi listens on the loopback only"};
    page = WebPages::Welcome(id, "http://127.0.0.1:8080");
    EXPECT_NE(page.find("<td id=\"mdns\"><span id=\"mdns-note\">not published: fgen-scpi listens on the loopback "
                        "only</span></td>"),
              std::string::npos)
        << page;
}

TEST(WebPagesMdns, TheIdentificationNamesTheMdnsHostWhereItIsAnnounced) {
    const std::string doc = WebPages::Identification(Announced(), "http://board.local:8080");
    // Never on the loopback: there the machine's own name.
    const std::size_t loopback = doc.find("<IPAddress>127.0.0.1</IPAddress>");
    const std::size_t lan = doc.find("<IPAddress>10.77.0.1</IPAddress>");
    ASSERT_NE(loopback, std::string::npos);
    ASSERT_NE(lan, std::string::npos);
    EXPECT_EQ(doc.rfind("<Hostname>", loopback), doc.rfind("<Hostname>bench-pc</Hostname>", loopback));
    EXPECT_EQ(doc.rfind("<Hostname>", lan), doc.rfind("<Hostname>board.local</Hostname>", lan));
    EXPECT_NE(doc.find("  <Extension>\n    <Mdns xmlns=\"urn:fgen-panel:mdns\" HostName=\"board.local\">\n"
                       "      <Service Name=\"Lab &lt;A&gt; &amp; &quot;B&quot;\" Type=\"_lxi._tcp\"/>\n"
                       "      <Service Name=\"Lab &lt;A&gt; &amp; &quot;B&quot;\" Type=\"_scpi-raw._tcp\"/>\n"
                       "    </Mdns>\n  </Extension>\n  <LXIVersion>"),
              std::string::npos)
        << doc;

    TWebIdentity quiet = Announced();
    quiet.Mdns = {};
    const std::string plain = WebPages::Identification(quiet, "http://127.0.0.1:8080");
    EXPECT_EQ(plain.find("Extension"), std::string::npos);
    EXPECT_EQ(plain.find("board.local"), std::string::npos);
}

} // namespace
