// fgen-scpi's web text rules: which Host and Origin name the instrument, what
// counts as UTF-8, the lines of a POSTed body.
#include "instrument/http/pages/WebText.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

TEST(WebHosts, NamesWithThePortAndOnPort80AlsoWithout) {
    // Names are given bare, without port or brackets and in any case; the Host compared with them
    // must carry the brackets and, except on port 80, the port.
    const TWebHosts on8080({"127.0.0.1", "::1", "Bench-PC", "localhost"}, 8080);
    const TWebHosts on80({"192.0.2.7", "fe80::1"}, 80);
    struct Case {
        const TWebHosts& Hosts;
        const char* Host;
        bool Accepted;
    };
    const Case cases[] = {
        {on8080, "127.0.0.1:8080", true},  {on8080, "[::1]:8080", true},       {on8080, "bench-pc:8080", true},
        {on8080, "LOCALHOST:8080", true},  {on8080, "127.0.0.1", false},       {on8080, "127.0.0.1:80", false},
        {on8080, "::1:8080", false},       {on8080, "evil.example:8080", false}, {on8080, "127.0.0.1:8080 ", false},
        {on8080, "", false},               {on80, "192.0.2.7", true},          {on80, "192.0.2.7:80", true},
        {on80, "[FE80::1]", true},         {on80, "192.0.2.7:8080", false},    {on80, "192.0.2.70", false},
    };
    for (const Case& c : cases) EXPECT_EQ(c.Hosts.Accepts(c.Host), c.Accepted) << c.Host;
}

TEST(WebHosts, AnOriginIsOursOnlyWithTheRequestsOwnHost) {
    const TWebHosts hosts({"127.0.0.1", "localhost"}, 8080);
    EXPECT_TRUE(hosts.SameOrigin("http://127.0.0.1:8080", "127.0.0.1:8080"));
    EXPECT_TRUE(hosts.SameOrigin("HTTP://LocalHost:8080", "localhost:8080"));
    EXPECT_FALSE(hosts.SameOrigin("http://localhost:8080", "127.0.0.1:8080")); // another page's origin
    EXPECT_FALSE(hosts.SameOrigin("https://127.0.0.1:8080", "127.0.0.1:8080"));
    EXPECT_FALSE(hosts.SameOrigin("http://127.0.0.1:8080/", "127.0.0.1:8080"));
    EXPECT_FALSE(hosts.SameOrigin("null", "127.0.0.1:8080"));
    // Origin and Host agree here, yet the name is not in the list, so agreement alone is not
    // enough.
    EXPECT_FALSE(hosts.SameOrigin("http://evil.example:8080", "evil.example:8080"));
}

TEST(WebText, Utf8) {
    struct Case {
        // A std::string, because the last case holds a zero byte at which a C string would end;
        // its length, 3, is given for the same reason.
        std::string Bytes;
        bool Valid;
    };
    const Case cases[] = {
        {"FREQ 1000", true},
        {"\xc3\xa9", true},                   // é
        {"\xe2\x82\xac", true},               // €
        {"\xf0\x9f\x8e\x9b", true},           // a four-byte character
        {"\xf4\x8f\xbf\xbf", true},           // U+10FFFF
        {"\xff", false},
        {"\xc0\xaf", false},                  // '/' written long
        {"\xe0\x80\xaf", false},
        {"\xed\xa0\x80", false},              // a surrogate
        {"\xf4\x90\x80\x80", false},          // past U+10FFFF
        {"\xc3", false},                      // cut short
        {"\xe2\x82", false},
        {"\x80", false},                      // a continuation first
        {"\xc3\x28", false},
        {std::string("a\0b", 3), true},
    };
    // PrintToString writes unprintable bytes as escapes, so a failing case can be read.
    for (const Case& c : cases) EXPECT_EQ(WebText::IsValidUtf8(c.Bytes), c.Valid) << testing::PrintToString(c.Bytes);
}

TEST(WebText, Escapes) {
    // The & of an entity just written is not escaped again: "<" gives "&lt;", not "&amp;lt;".
    EXPECT_EQ(WebText::EscapeMarkup("<a href=\"x\">&'"), "&lt;a href=&quot;x&quot;&gt;&amp;&#39;");
    EXPECT_EQ(WebText::JsonString("-222,\"Data out of range\"\n\\"), "\"-222,\\\"Data out of range\\\"\\u000a\\\\\"");
    EXPECT_EQ(WebText::JsonNumber(0.01), "0.01");
    EXPECT_EQ(WebText::JsonNumber(10000), "10000");
}
