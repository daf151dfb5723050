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

// Who the instrument is and where it is reached.
struct TWebIdentity {
    // *IDN?'s four fields.
    std::string Manufacturer;
    std::string Model;
    std::string SerialNumber;
    std::string FirmwareRevision;
    std::string Description;
    std::string HostName;
    // The IP addresses served, as written in a VISA resource string (IPv6
    // without brackets).
    std::vector<std::string> Addresses;
    // Every way in, as VISA resource strings (TCPIP::127.0.0.1::5025::SOCKET).
    std::vector<std::string> Resources;
    std::string GeneratorPort;
    bool GeneratorOpen = false;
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
};

namespace WebPages {

// The LXI version the identification document and the welcome page state.
inline constexpr const char* kLxiVersion = "1.6";

// `base` is the scheme and host the request named: "http://127.0.0.1:8080".
std::string Identification(const TWebIdentity& identity, std::string_view base);
std::string Welcome(const TWebIdentity& identity, std::string_view base);
std::string Panel(const TWebIdentity& identity);
std::string StateJson(const TWebState& state);

// The pages' style sheet and the panel's script, served as files of their own.
std::string_view StyleSheet();
std::string_view PanelScript();

} // namespace WebPages
