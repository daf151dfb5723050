// fgen-scpi: the generator as a network instrument. It opens the generator's
// port once, with the panel's serial component and settings, and serves SCPI
// over VXI-11 and a raw socket so that lab software (VISA, lxi-tools, raw
// sockets) can set its frequency, and pages for a browser over HTTP.
#include "core/FrequencyCommand.h"
#include "core/MessageText.h"
#include "instrument/http/WebServer.h"
#include "instrument/mdns/MdnsPublisher.h"
#include "instrument/port/GeneratorPort.h"
#include "instrument/raw/ScpiRawServer.h"
#include "instrument/scpi/ScpiGenerator.h"
#include "instrument/scpi/ScpiInstrument.h"
#include "instrument/session/ScpiBridge.h"
#include "instrument/session/ScpiSession.h"
#include "instrument/vxi11/Vxi11Service.h"
#include "serial/ComPort.h"
#include "serial/EComPort.h"
#include "Version.h"

#include <QCoreApplication>
#include <QHostAddress>
#include <QSocketNotifier>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <stdexcept>
#include <string>
#include <netdb.h>
#include <sys/signalfd.h>
#include <unistd.h>
#include <vector>

namespace {

// The help text is in two parts because PrintUsage puts the command table between them; this part
// ends with the table's heading.
constexpr const char* kUsageHead = R"(usage: fgen-scpi PORT [PORT...] [--listen ADDR:PORT] [--no-vxi11]
                      [--vxi11-port PORT] [--http PORT | --no-http]
                      [--http-readonly] [--mdns-name NAME | --no-mdns]

Serves the generator on each PORT as an SCPI instrument on the network, so
that VISA clients, lab software and scripts can set its frequency: over
VXI-11 (TCPIP::host::INSTR, found by discovery, as LXI instruments are) and
over a raw socket (TCPIP::host::5025::SOCKET); and in a browser over HTTP: the
LXI identification document (/lxi/identification), a welcome page (/) and a
live panel (/panel). On a LAN address it is also found by name, over
mDNS/DNS-SD through the system's Avahi daemon (lxi discover -m, avahi-browse).
PORT is a device path (/dev/ttyUSBn, a link such as
/dev/serial/by-id/...) or a name under /dev (ttyUSBn), or a serial server on
the network: rfc2217://HOST:PORT (RFC 2217, the line set as here) or
socket://HOST:PORT (raw TCP, the line the server's); it is opened once, at
9600 baud, 8N1, and held until fgen-scpi ends.

Several ports make one board of generators: generator k (0 for the first
PORT) is the VXI-11 device inst<k> (TCPIP::host::inst1::INSTR; the first is
TCPIP::host::INSTR), has its raw socket on the listen port + k and its live
panel at /inst<k>/panel, and its own *IDN?, whose serial number field is its
port's name (or its USB serial number). Each has its own line, sweeps, status
and lock. A port that goes away (unplugged, hung up) fails its generator's
commands with -241 "Hardware missing" until the same name leads to a device
again; then it is opened again with the same settings.

Commands (see fgen-scpi(1)), keywords in their long or short (capital) form:
)";

constexpr const char* kUsageTail = R"(Each line ends with LF (CR LF is accepted); answers end with LF and are ASCII.

options:
  --listen ADDR:PORT  where to listen (default 127.0.0.1:5025): the raw
                      socket on PORT (+ k for generator k), VXI-11 on the
                      same address. ADDR is an IPv4 or IPv6 address
                      ([::1]:5025; VXI-11 is IPv4 only);
                      PORT 0 takes a free port, printed at start. Give an
                      address other than loopback only to let other machines
                      drive the generator (0.0.0.0 for discovery on a LAN).
  --no-vxi11          serve the raw socket only
  --vxi11-port PORT   the VXI-11 core channel's port (default: a free one,
                      which the portmapper on port 111 tells clients)
  --http PORT         the web pages' port on the same address (default 80
                      where fgen-scpi may bind it, else 8080; 0 takes a free
                      port). The panel sets the generator through the same
                      commands, posted by its own page only: a request must
                      name this instrument in its Host and a command must
                      come with the page's Origin. Limits: 32 connections,
                      16 of them live panels; request head within 16 KiB,
                      commands within 4096 bytes; 10 s without a byte, or a
                      request not whole within 10 s, closes a connection.
  --no-http           no web pages
  --http-readonly     pages that show the generator and cannot set it
  --mdns-name NAME    the name mDNS announces the first generator by, "NAME
                      inst<k>" the others (default "fgen-scpi inst<k> on
                      HOST"; at most 63 bytes)
  --no-mdns           not announced over mDNS
  --help              show this text
  --version           show the version

VXI-11 clients find the core channel through the portmapper on port 111:
the machine's rpcbind when one runs (fgen-scpi registers there, and takes it
back when it ends), else fgen-scpi answers on port 111 itself when it may bind
it (as root, or with: setcap cap_net_bind_service=+ep /usr/bin/fgen-scpi).
Otherwise it says so, and VISA opens it with the port in the resource string,
TCPIP::host,port::INSTR.

A client that vanishes (a laptop closed, a cable pulled) is dropped within
60 s; a request left half-sent for 10 s closes its connection; when every
place of a way in is taken, the connection idle longest (for 30 s, holding
nothing) gives its place to the new one. See fgen-scpi(1).

Listening on a LAN address (or 0.0.0.0), fgen-scpi asks the system's Avahi
daemon to announce it on that address's interface (every one for 0.0.0.0;
nothing on the loopback) as _lxi._tcp and _http._tcp (the web port; the LXI
TXT keys from *IDN?), _vxi-11._tcp (port 111, where the portmapper leads to
it) and _scpi-raw._tcp, for each generator; the records are withdrawn when it ends. A name already
taken on the network is replaced by Avahi's alternative ("NAME #2"), which it
says; with no Avahi daemon it says so once, serves all the same, and is
announced once one runs.

At start it prints a line for each generator naming every way in by its VISA
resource string, and the pages' address (on 0.0.0.0, an address of the
machine's):
  fgen-scpi: TCPIP::127.0.0.1::INSTR (VXI-11), TCPIP::127.0.0.1::5025::SOCKET,
  http://127.0.0.1:8080/, generator on /dev/ttyUSBn

Examples:
  python3 -c 'import pyvisa; i = pyvisa.ResourceManager("@py").open_resource(
      "TCPIP::127.0.0.1::INSTR"); print(i.query("*IDN?")); i.write("FREQ 1000")'
  lxi discover
  lxi scpi -a 127.0.0.1 "*IDN?"
  fgen-scpi ttyUSB0 --listen 0.0.0.0:5025, then from another machine:
  lxi discover -m; avahi-browse -rt _lxi._tcp
If the port cannot be opened it prints the message the panel would show, for
example "Порт занят другой программой.", and exits with status 1; a mistake in
the arguments exits with status 2. SIGINT, SIGTERM or SIGHUP stop it cleanly.
)";

// The help text: its command list is the instrument's own table.
void PrintUsage() {
    std::fputs(kUsageHead, stdout);
    for (const TScpiInstrument::TCommandHelp& c : TScpiInstrument::Commands()) {
        // The one-line form takes 2 blanks, a pattern field of 34 and 1 blank, 37 columns in all,
        // so a summary of up to 42 bytes still fits in 79. A longer pattern or summary moves the
        // summary to a line of its own.
        const std::string pattern(c.Pattern), summary(c.Summary);
        // Pattern and summary on one line where they fit in 80 columns.
        if (pattern.size() <= 34 && 2 + 35 + summary.size() <= 79)
            std::printf("  %-34s %s\n", pattern.c_str(), summary.c_str());
        else
            std::printf("  %s\n      %s\n", pattern.c_str(), summary.c_str());
    }
    std::fputs("\n", stdout);
    std::fputs(kUsageTail, stdout);
}

// Does not return, so callers need no else after it. ParseArguments calls it before main has
// opened a port, so std::exit, which skips the destructors of main's locals, leaves no port open.
[[noreturn]] void UsageError(const std::string& message) {
    std::fprintf(stderr, "fgen-scpi: %s\nTry 'fgen-scpi --help'.\n", message.c_str());
    std::exit(2);
}

// Generators one bridge serves at most.
constexpr std::size_t kMaxGenerators = 16;

// The command line as ParseArguments leaves it. The defaults are what runs when nothing but ports
// is given: loopback only, with VXI-11, web pages and mDNS switched on.
struct TOptions {
    std::vector<std::string> Ports;
    QHostAddress Address{QHostAddress::LocalHost};
    quint16 ListenPort = 5025;
    bool Vxi11 = true;
    quint16 Vxi11Port = 0;
    // The web pages: on, on HttpPort (-1: 80 where allowed, else 8080).
    bool Http = true;
    // An int, so that -1 (not given) stays apart from 0 (take a free port). ParseArguments also
    // relies on this to notice --http beside --no-http.
    int HttpPort = -1;
    bool HttpReadOnly = false;
    // Announced over mDNS, by MdnsName (empty: the default name).
    bool Mdns = true;
    std::string MdnsName;
};

// A port number 0..65535 as written.
bool ParsePort(const std::string& digits, quint16& port) {
    // With at most five characters, all digits, std::stoi can neither throw nor overflow (99999 at
    // most). Signs and blanks are refused, leading zeros pass: "00080" is 80.
    if (digits.empty() || digits.size() > 5 || digits.find_first_not_of("0123456789") != std::string::npos)
        return false;
    const int value = std::stoi(digits);
    if (value > 65535) return false;
    // Written only on success, so a refused text leaves the caller's value as it was.
    port = static_cast<quint16>(value);
    return true;
}

// ADDR:PORT with a literal address: 127.0.0.1:5025, [::1]:5025, 0.0.0.0:0.
bool ParseListen(const std::string& text, QHostAddress& address, quint16& port) {
    // The last colon separates the port, since an IPv6 address has colons of its own: "[::1]:5025"
    // splits into "[::1]" and "5025". Without brackets, "::1:5025" would leave "::1" as the host,
    // which is refused below.
    const std::size_t colon = text.rfind(':');
    if (colon == std::string::npos || colon == 0) return false;
    std::string host = text.substr(0, colon);
    const std::string digits = text.substr(colon + 1);
    if (host.front() == '[') {
        if (host.back() != ']') return false;
        host = host.substr(1, host.size() - 2);
        if (host.find(':') == std::string::npos) return false; // brackets are for IPv6
    } else if (host.find(':') != std::string::npos) {
        return false; // an IPv6 address needs its brackets: [::1]:5025
    }
    // setAddress reads literal addresses and looks up no names, so "localhost" is refused. The
    // address may already be changed when the port then proves wrong; the caller ends the program
    // in that case.
    if (!address.setAddress(QString::fromStdString(host))) return false;
    return ParsePort(digits, port);
}

// Whether `arg` is the option `name`, given as "NAME VALUE" or "NAME=VALUE";
// its value in `value` (a missing one is a usage error saying `needs`).
bool OptionValue(const std::string& arg, const std::string& name, int& i, int argc, char** argv,
                 const std::string& needs, std::string& value) {
    if (arg == name) {
        if (i + 1 >= argc) UsageError(name + " needs " + needs);
        // Moves the caller's index on to the value, so that its loop does not read the value again
        // as an argument. The value is taken as it stands, even when it begins with a dash.
        value = argv[++i];
        return true;
    }
    // The "=" belongs to the prefix, which keeps "--http" from matching "--http-readonly".
    // "--http=8080" gives "8080", and "--http=" gives an empty value that the caller has to judge.
    if (!arg.starts_with(name + "=")) return false;
    value = arg.substr(name.size() + 1);
    return true;
}

// Reads the arguments from left to right; what is no option is a port, so the two may be mixed. A
// repeated option that takes a value overrides the earlier one. --help and --version end the
// program where they stand, so a mistake before them is reported first.
TOptions ParseArguments(int argc, char** argv) {
    TOptions options;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            PrintUsage();
            std::exit(0);
        }
        if (arg == "--version") {
            std::printf("fgen-scpi %s\n", kFgenVersion);
            std::exit(0);
        }
        std::string text;
        if (OptionValue(arg, "--listen", i, argc, argv, "ADDR:PORT, e.g. 127.0.0.1:5025", text)) {
            if (!ParseListen(text, options.Address, options.ListenPort))
                UsageError("--listen needs ADDR:PORT with an IPv4 or [IPv6] address and a port 0..65535, not \"" +
                           text + "\"");
            continue;
        }
        if (arg == "--no-vxi11") {
            options.Vxi11 = false;
            continue;
        }
        if (OptionValue(arg, "--vxi11-port", i, argc, argv, "a port 0..65535", text)) {
            if (!ParsePort(text, options.Vxi11Port))
                UsageError("--vxi11-port needs a port 0..65535, not \"" + text + "\"");
            continue;
        }
        // The web pages.
        if (OptionValue(arg, "--http", i, argc, argv, "a port, e.g. 8080", text)) {
            // Parsed into a local because ParsePort writes a quint16, while HttpPort is a wider
            // int that also holds -1.
            quint16 httpPort = 0;
            if (!ParsePort(text, httpPort)) UsageError("--http needs a port 0..65535, not \"" + text + "\"");
            options.HttpPort = httpPort;
            continue;
        }
        if (arg == "--no-http") {
            options.Http = false;
            continue;
        }
        if (arg == "--http-readonly") {
            options.HttpReadOnly = true;
            continue;
        }
        if (OptionValue(arg, "--mdns-name", i, argc, argv, "a name, e.g. \"bench generator\"", text)) {
            // Checked here so that a bad name ends the program with status 2 before a port is
            // opened.
            if (!TMdnsPublisher::ValidName(text))
                UsageError("--mdns-name needs a name of 1 to 63 bytes of UTF-8, not \"" + text + "\"");
            options.MdnsName = text;
            continue;
        }
        if (arg == "--no-mdns") {
            options.Mdns = false;
            continue;
        }
        if (arg.starts_with("-") && arg.size() > 1) UsageError("unknown option \"" + arg + "\"");
        if (arg.empty()) UsageError("a port is empty");
        // Compared by device path and not as typed, so that two spellings with the same path count
        // as one port.
        for (const std::string& other : options.Ports)
            if (TBComPort::DevicePath(other) == TBComPort::DevicePath(arg))
                UsageError("the port \"" + arg + "\" is given twice");
        // The position in this list is the generator's number k, used from here on for its bridge,
        // its raw socket and its inst<k> name.
        options.Ports.push_back(arg);
        if (options.Ports.size() > kMaxGenerators)
            UsageError("at most " + std::to_string(kMaxGenerators) + " ports: \"" + arg + "\" is one too many");
    }
    // These checks wait for the end of the loop because they concern the command line as a whole:
    // --no-http may stand before or after the option it contradicts.
    if (options.Ports.empty()) UsageError("no port given");
    if (!options.Http && (options.HttpPort >= 0 || options.HttpReadOnly))
        UsageError("--no-http leaves no web pages for --http or --http-readonly");
    if (!options.Mdns && !options.MdnsName.empty()) UsageError("--no-mdns leaves nothing for --mdns-name to name");
    return options;
}

// The addresses `name` resolves to on this machine, as written in a VISA
// resource string.
std::vector<std::string> ResolvedAddresses(const std::string& name) {
    std::vector<std::string> out;
    addrinfo hints{};
    // Asking for one socket type keeps the resolver from listing an address once for each type.
    // The family stays unspecified, so both IPv4 and IPv6 addresses are found.
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    // A name that does not resolve is no error here: the list is just empty. Nothing has been
    // allocated on this path, so there is nothing to free.
    if (name.empty() || ::getaddrinfo(name.c_str(), nullptr, &hints, &found) != 0) return out;
    for (const addrinfo* a = found; a; a = a->ai_next) {
        const std::string address = QHostAddress(a->ai_addr).toString().toStdString();
        // Drops repeats but keeps the resolver's order.
        if (std::find(out.begin(), out.end(), address) == out.end()) out.push_back(address);
    }
    ::freeaddrinfo(found);
    return out;
}

} // namespace

// Sets up in a fixed order: signals blocked, arguments read, ports opened, ways in started, then
// the event loop. A step that fails returns 1 from here and not through std::exit, so that the
// objects built so far are destroyed.
int main(int argc, char** argv) {
    // Stop signals arrive through a descriptor watched by the event loop, so
    // that the port is closed and its lock released on the way out. They are
    // blocked before Qt starts any thread, so that every thread inherits it.
    sigset_t stopSignals;
    // The same set is blocked here and handed to signalfd further down. A signal has to be blocked
    // to arrive through the descriptor; otherwise its default action would end the process at
    // once.
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    sigaddset(&stopSignals, SIGHUP);
    ::sigprocmask(SIG_BLOCK, &stopSignals, nullptr);
    // Writing to a connection whose other end has closed then fails with an error instead of
    // ending the whole program.
    std::signal(SIGPIPE, SIG_IGN);

    // Comes before ParseArguments because it takes argc by reference and removes the options Qt
    // itself knows.
    QCoreApplication app(argc, argv);
    const TOptions options = ParseArguments(argc, argv);

    // Each generator: its port, its state, its bridge (line writer, sweeps).
    const auto warn = [](const std::string& text) { std::fprintf(stderr, "fgen-scpi: %s\n", text.c_str()); };
    // The order of these declarations matters: locals are destroyed in reverse, so the bridges go
    // before the generators they are built on, and the generators before the ports they send
    // through.
    std::vector<std::unique_ptr<TGeneratorPort>> ports;
    std::vector<std::unique_ptr<TScpiGenerator>> generators;
    std::vector<std::unique_ptr<TScpiBridge>> bridgesOwned;
    std::vector<TScpiBridge*> bridges;
    for (const std::string& name : options.Ports) {
        auto port = std::make_unique<TGeneratorPort>(name);
        port->Warn = warn;
        try {
            // One port that cannot be opened ends the program, even when others before it opened
            // well.
            port->Open();
        } catch (const EComPort& e) {
            std::fprintf(stderr, "%s\n", FailureLine("fgen-scpi", e).c_str());
            return 1;
        }
        // Moving a unique_ptr does not move the object it owns, so this plain pointer stays good
        // in the callback after the port goes into the vector and while that vector grows. The
        // same holds for b below.
        TGeneratorPort* p = port.get();
        auto generator = std::make_unique<TScpiGenerator>(
            kFgenVersion, [p](std::int32_t hertz) { p->Send(hertz); }, p->SerialNumber());
        auto bridge = std::make_unique<TScpiBridge>(*generator, &app);
        TScpiBridge* b = bridge.get();
        // Set after Open because of the order of construction: the bridge needs its generator, and
        // the generator takes its serial number from the port.
        port->OnChanged = [b](const std::string& why) { b->SetPortMissing(why); };
        ports.push_back(std::move(port));
        generators.push_back(std::move(generator));
        bridges.push_back(b);
        bridgesOwned.push_back(std::move(bridge));
    }

    // Starts a way in; false when the program cannot go on.
    const auto start = [&](TWayIn& way) {
        // Returns the outcome as it is, and prints the error only for Failed. The callers decide
        // what follows: Failed ends the program, while for VXI-11 and the web pages Off means
        // going on without them.
        way.SetWarn(warn);
        std::string error;
        const TWayIn::EStart started = way.Start(options.Address, error);
        if (started == TWayIn::EStart::Failed) warn(error);
        return started;
    };

    // Started first, because later steps ask it for its address and for each generator's actual
    // port, which is not known beforehand when the listen port is 0.
    TScpiRawServer raw(bridges, options.ListenPort);
    if (start(raw) == TWayIn::EStart::Failed) return 1;
    // VXI-11 on the same address.
    std::unique_ptr<TVxi11Service> vxi11;
    if (options.Vxi11) {
        vxi11 = std::make_unique<TVxi11Service>(bridges, options.Vxi11Port);
        const TWayIn::EStart started = start(*vxi11);
        if (started == TWayIn::EStart::Failed) return 1;
        // From here on a null pointer means that VXI-11 is not served, whether it was switched off
        // or could not be had; the list of ways and the mDNS announcement both test for it.
        if (started == TWayIn::EStart::Off) vxi11.reset();
    }
    // The ways in, in the order clients are offered them.
    std::vector<const TWayIn*> ways;
    if (vxi11) ways.push_back(vxi11.get());
    ways.push_back(&raw);
    const std::vector<std::string> addresses = ServedAddresses(raw.Address());

    // The web pages, on the same address.
    std::unique_ptr<TWebServer> web;
    if (options.Http) {
        TWebIdentity identity;
        identity.Description = "Square-wave generator, 1 Hz to 8 MHz, on a serial line";
        char host[256] = {};
        ::gethostname(host, sizeof host - 1);
        identity.HostName = host;
        identity.HostNameAddresses = ResolvedAddresses(host);
        identity.Addresses = addresses;
        identity.ReadOnly = options.HttpReadOnly;
        std::vector<TWebServer::TGenerator> shown;
        for (const auto& port : ports) {
            const TGeneratorPort* p = port.get();
            // The number of entries so far is the index of this port: for the second one shown
            // holds one entry, so bridges[1] is taken. Presence is passed as a function, so that
            // it can be asked anew each time and not fixed at start.
            shown.push_back({bridges[shown.size()], p->DevicePath(), [p] { return p->Present(); }});
        }
        web = std::make_unique<TWebServer>(std::move(shown), identity, options.HttpPort);
        // The pages list the VISA resource strings: the ways in but theirs.
        web->ResourcesFor = [visa = ways](const std::string& host, std::size_t k) {
            // visa is a copy of ways made before the web server is added to it, so the pages do
            // not list themselves. The pointers in it stay good because the ways in it are
            // declared before web and so outlive it.
            std::vector<std::string> out;
            // An empty string means that this way has no resource for generator k, and it is left
            // out.
            for (const TWayIn* way : visa)
                if (std::string r = way->Resource(host, k); !r.empty()) out.push_back(std::move(r));
            return out;
        };
        const TWayIn::EStart started = start(*web);
        if (started == TWayIn::EStart::Failed) return 1;
        if (started == TWayIn::EStart::Off) web.reset();
    }
    // Added last, so that the start line ends with the pages' address.
    if (web) ways.push_back(web.get());

    // Found by name: each generator announced over mDNS, through Avahi.
    std::unique_ptr<TMdnsPublisher> mdns;
    if (options.Mdns) {
        // Hides the outer vector of the same name within this block; it holds only descriptions,
        // which are moved into the publisher.
        std::vector<TMdnsGenerator> generators;
        for (std::size_t k = 0; k < bridges.size(); ++k) {
            TWebIdentity idn; // *IDN?'s fields, asked through the table
            // Asks each generator through a short-lived session, so that the announced fields come
            // from the same *IDN? answer that clients get.
            ReadIdentityAnswer(TScpiSession(*bridges[k]).Instrument().Execute("*IDN?"), idn);
            generators.push_back({.Device = "inst" + std::to_string(k),
                                  .RawPort = raw.Port(k),
                                  .Manufacturer = idn.Manufacturer,
                                  .Model = idn.Model,
                                  .SerialNumber = idn.SerialNumber,
                                  .FirmwareVersion = idn.FirmwareRevision,
                                  .WebPath = k == 0 ? "/" : "/inst" + std::to_string(k) + "/panel"});
        }
        // Web port 0 stands for no web pages. VXI-11 counts only when the portmapper leads to it,
        // since what is announced for it is port 111 and not the core channel's own port.
        const TMdnsWays shared{.WebPort = web ? web->Port() : quint16(0), .Vxi11 = vxi11 && vxi11->Portmapped()};
        mdns = std::make_unique<TMdnsPublisher>(std::move(generators), shared, options.MdnsName);
        // Hands the pages a fresh copy of the announced names, their service types and the
        // publisher's note. It reads web when it is called, and does nothing without web pages.
        mdns->OnChange = [&web, &mdns] {
            if (!web) return;
            TWebMdns shown{mdns->HostName(), {}, mdns->Note()};
            for (const TMdnsPublisher::TInstance& i : mdns->Instances()) {
                shown.Instances.push_back({i.Name, {}});
                for (const TMdnsService& s : i.Services) shown.Instances.back().Types.push_back(s.Type);
            }
            web->SetMdns(std::move(shown));
        };
        mdns->OnEstablished = [&mdns](std::size_t k) {
            const TMdnsPublisher::TInstance& i = mdns->Instances()[k];
            std::string types;
            // The separator goes before each type but the first, which gives "_lxi._tcp,
            // _http._tcp" with no comma left over.
            for (const TMdnsService& s : i.Services) types += (types.empty() ? "" : ", ") + s.Type;
            std::printf("fgen-scpi: mDNS: \"%s\" on %s (%s)\n", i.Name.c_str(), mdns->HostName().c_str(), types.c_str());
            // Into a pipe or a file stdout is buffered, and the line could otherwise stay unseen
            // for as long as the event loop runs.
            std::fflush(stdout);
        };
        if (start(*mdns) == TWayIn::EStart::Failed) return 1;
        // Called once by hand, so that the pages have the current state even before a first
        // change. An outcome of Off also comes through here, as the publisher is kept and its note
        // can still be shown.
        mdns->OnChange();
    } else if (web) {
        web->SetMdns({{}, {}, "off (--no-mdns)"});
    }

    // A stop signal that came during the start has stayed pending since it was blocked; it becomes
    // readable here and ends the program once the event loop runs.
    const int stopFd = ::signalfd(-1, &stopSignals, SFD_CLOEXEC | SFD_NONBLOCK);
    if (stopFd < 0) {
        std::perror("fgen-scpi: signalfd");
        return 1;
    }
    QSocketNotifier stopNotifier(stopFd, QSocketNotifier::Read);
    QObject::connect(&stopNotifier, &QSocketNotifier::activated, &app, [&] {
        signalfd_siginfo info{};
        // A signalfd hands out whole records, so any other length means that no signal was read.
        // quit makes exec return, and main then ends the normal way with its destructors run.
        if (::read(stopFd, &info, sizeof info) == static_cast<ssize_t>(sizeof info)) app.quit();
    });

    // Every way in to each generator, by its VISA resource string, and the
    // pages' address: a line each. On a wildcard address they name an
    // address of the machine that the LAN can reach, never the wildcard.
    const bool wildcard = options.Address == QHostAddress(QHostAddress::AnyIPv4) ||
                          options.Address == QHostAddress(QHostAddress::AnyIPv6) ||
                          options.Address == QHostAddress(QHostAddress::Any);
    std::string host = options.Address.toString().toStdString();
    if (wildcard) {
        host = addresses.empty() ? std::string("127.0.0.1") : addresses.front();
        for (const std::string& a : addresses)
            if (!QHostAddress(QString::fromStdString(a)).isLoopback()) {
                host = a;
                break;
            }
    }
    // A wildcard is no loopback address, so it brings this warning too. It goes to stderr, which
    // keeps it out of the lines with the resource strings on stdout.
    if (!options.Address.isLoopback())
        std::fprintf(stderr,
                     "fgen-scpi: listening beyond this machine: whoever reaches %s can set the generator's frequency\n",
                     options.Address.toString().toUtf8().constData());
    for (std::size_t k = 0; k < ports.size(); ++k) {
        std::string served;
        for (const TWayIn* way : ways) {
            const std::string resource = way->Resource(host, k);
            // Skipped before the comma is added, so a way without a resource for this generator
            // leaves no gap in the line.
            if (resource.empty()) continue;
            if (!served.empty()) served += ", ";
            served += resource;
            if (!way->Name().empty()) served += " (" + way->Name() + ")";
        }
        std::printf("fgen-scpi: %s, generator on %s\n", served.c_str(), ports[k]->DevicePath().c_str());
    }
    // Flushed before the event loop starts, so that a script waiting for these lines on a pipe
    // gets them now. By this point the ways in have been started.
    std::fflush(stdout);

    const int rc = app.exec();
    ::close(stopFd);
    return rc;
}
