// What is published for a generator: which services, on which ports, with
// which TXT strings, and the instance names.
#include "instrument/mdns/MdnsRecords.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Checks what is computed from a generator's description: the ordered list of services to publish,
// and the instance name. This builder fills in fixed identity strings, so a case states only the
// device or raw port it varies. Names are compared byte for byte, because the long cases turn on
// exactly where the cut falls.
TMdnsGenerator Generator(std::string device = "inst0", std::uint16_t rawPort = 5025) {
    TMdnsGenerator g;
    g.Device = std::move(device);
    g.RawPort = rawPort;
    g.Manufacturer = "fgen-panel";
    g.Model = "fgen-scpi";
    g.SerialNumber = "ttyUSB0";
    g.FirmwareVersion = "0.2.0";
    return g;
}

// Keeps the list's order, so a comparison fails on a reordered service as well as on a missing or
// extra one.
std::vector<std::string> Types(const std::vector<TMdnsService>& services) {
    std::vector<std::string> out;
    for (const TMdnsService& s : services) out.push_back(s.Type);
    return out;
}

TEST(MdnsRecords, EveryWayInThatIsOnWithItsPortAndTxt) {
    const std::vector<TMdnsService> all = Mdns::Services(Generator("inst1", 5026), {8080, true});
    const std::vector<TMdnsService> expected{
        {"_lxi._tcp",
         8080,
         {"txtvers=1", "Manufacturer=fgen-panel", "Model=fgen-scpi", "SerialNumber=ttyUSB0", "FirmwareVersion=0.2.0"}},
        {"_http._tcp", 8080, {"path=/"}},
        {"_vxi-11._tcp", 111, {}},
        {"_scpi-raw._tcp", 5026, {}},
    };
    EXPECT_EQ(all, expected);

    struct Case {
        TMdnsWays Ways;
        std::uint16_t RawPort;
        std::vector<std::string> Types;
    };
    // A port of 0 turns its way off: web port 0 drops two records, raw port 0 drops the last.
    const Case cases[] = {
        {{0, true}, 5025, {"_vxi-11._tcp", "_scpi-raw._tcp"}},          // no pages: no LXI record either
        {{80, false}, 5025, {"_lxi._tcp", "_http._tcp", "_scpi-raw._tcp"}}, // no portmapper leads to VXI-11
        {{0, false}, 5025, {"_scpi-raw._tcp"}},
        {{0, false}, 0, {}},
    };
    for (const Case& c : cases) EXPECT_EQ(Types(Mdns::Services(Generator("inst0", c.RawPort), c.Ways)), c.Types);

    TMdnsGenerator second = Generator("inst1");
    second.WebPath = "/inst1/panel";
    // Index 1 is the _http._tcp record only while a web port is set, which puts _lxi._tcp before
    // it.
    EXPECT_EQ(Mdns::Services(second, {8080, false})[1].Txt, std::vector<std::string>{"path=/inst1/panel"});
}

TEST(MdnsRecords, InstanceNames) {
    struct Case {
        std::string Base;
        std::string Device;
        std::size_t Index;
        std::string Host;
        std::string Name;
    };
    const std::string longHost(70, 'h');
    // The fixed part "fgen-scpi inst0 on " takes 19 of the 63 bytes, leaving 44 for the host; "
    // inst1" takes 6, leaving 57 for the base. The literals break before "ber" because b and e are
    // hex digits and would run on into the \xBC escape.
    const Case cases[] = {
        {"", "inst0", 0, "board", "fgen-scpi inst0 on board"},
        {"", "inst1", 1, "board", "fgen-scpi inst1 on board"},
        {"bench generator", "inst0", 0, "board", "bench generator"},
        {"bench generator", "inst2", 2, "board", "bench generator inst2"},
        // Cut to 63 bytes: the host's end goes, and a base's end before the device.
        {"", "inst0", 0, longHost, "fgen-scpi inst0 on " + std::string(63 - 19, 'h')},
        {std::string(63, 'n'), "inst1", 1, "board", std::string(57, 'n') + " inst1"},
        // Never inside a character ("\xC3\xBC", the 57th and 58th bytes), nor
        // before a space.
        {std::string(56, 'a') + "\xC3\xBC" "ber", "inst3", 3, "board", std::string(56, 'a') + " inst3"},
        {std::string(55, 'a') + " \xC3\xBC" "ber", "inst3", 3, "board", std::string(55, 'a') + " inst3"},
        {"", "inst0", 0, std::string(43, 'h') + "\xC3\xBC", "fgen-scpi inst0 on " + std::string(43, 'h')},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Mdns::InstanceName(c.Base, Generator(c.Device), c.Index, c.Host), c.Name) << c.Base << " " << c.Index;
}

} // namespace
