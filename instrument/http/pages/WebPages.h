// The instrument's documents for the browser, in plain C++: the LXI
// identification document, the welcome page, the live panel and the state
// the panel follows. What they show is handed in; nothing here serves.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// How mDNS names the instrument: the host name Avahi publishes and each
// generator's service instance with the types it is announced as.
struct TWebMdnsInstance {
    std::string Name;               // "fgen-scpi inst0 on board"
    std::vector<std::string> Types; // "_lxi._tcp", "_scpi-raw._tcp", ...
};
struct TWebMdns {
    std::string HostName;           // "board.local"; empty while nothing is announced
    std::vector<TWebMdnsInstance> Instances;
    std::string Note;               // why nothing is announced ("off (--no-mdns)")
};

// One generator of the board as the pages show it.
struct TWebGenerator {
    std::string Device;       // its VXI-11 device name: inst0, inst1, ...
    std::string SerialNumber; // *IDN?'s third field, which tells the generators apart
    std::string Port;         // its serial port's device path
    bool Open = false;        // the port is open now
    std::string MissingWhy;   // ... or has gone, and how
    // Its ways in, as VISA resource strings (TCPIP::127.0.0.1::5025::SOCKET),
    // for the addresses in their order.
    std::vector<std::string> Resources;
    std::string PanelPath;    // its live panel: /panel for the first, /inst1/panel, ...
};

// Who the instrument is and where it is reached.
struct TWebIdentity {
    // *IDN?'s four fields (the first generator's serial number).
    std::string Manufacturer;
    std::string Model;
    std::string SerialNumber;
    std::string FirmwareRevision;
    std::string Description;
    std::string HostName;
    // The addresses the host name resolves to: an interface is named by it
    // only where it leads there, else by its address.
    std::vector<std::string> HostNameAddresses;
    // The IP addresses served, as written in a VISA resource string (IPv6
    // without brackets), the one the client reached first.
    std::vector<std::string> Addresses;
    std::vector<TWebGenerator> Generators;
    bool ReadOnly = false;
    TWebMdns Mdns;
};

// Splits an *IDN? answer (four fields, commas between) into `identity`;
// false when it does not have four fields.
bool ReadIdentityAnswer(std::string_view answer, TWebIdentity& identity);

// What the panel shows; sent as JSON whenever it changes.
struct TWebState {
    std::int32_t Hertz = 0;  // the frequency last sent
    std::string Readout;     // as the desktop panel's readout writes it
    bool Sweeping = false;
    std::size_t Step = 0;    // steps of the running (or last) sweep on the line
    std::size_t Points = 0;
    double SweepStart = 0;
    double SweepStop = 0;
    std::int32_t SweepPoints = 0;
    double SweepDwell = 0;
    bool SweepLog = false;
    std::string LineError;   // the last failure of the serial line
    std::uint64_t LineErrors = 0; // how many there were, so that a repeat shows
    std::string PortMissing; // how the generator's port has gone; empty while it is there
    bool Locked = false;     // a client holds the generator's lock
    std::string LockWay;     // ... which came in by this way (ScpiWayIn)
    bool LockMine = false;   // ... the page the state is for
};

namespace WebPages {

// The LXI version the identification document and the welcome page state.
inline constexpr const char* kLxiVersion = "1.6";

// `base` is the scheme and host the request named: "http://127.0.0.1:8080".
std::string Identification(const TWebIdentity& identity, std::string_view base);
std::string Welcome(const TWebIdentity& identity, std::string_view base);
// The live panel of generator `generator`.
std::string Panel(const TWebIdentity& identity, std::size_t generator);
// The state as JSON; besides the state's fields, the range the panel shows
// for its frequency ("range": 1..6, as the buttons range-1..range-6 are
// numbered) and where the knob stands in it ("position"), by PanelRangeOf,
// and the lock as "lock": {"held", "way", "holder" (the way in as a phrase,
// "a VXI-11 link"), "mine"}.
std::string StateJson(const TWebState& state);

// The pages' style sheet and the panel's script, served as files of their own.
std::string_view StyleSheet();
std::string_view PanelScript();

// The icon every page names (/favicon.svg), and the same as an .ico for what
// asks for /favicon.ico: the knob, drawn by its own code at build time.
std::string_view FaviconSvg();
std::string_view FaviconIco();

} // namespace WebPages
