/*
 * Serves the instrument's web pages, its SCPI command POSTs and its event streams over HTTP, with
 * libmicrohttpd driven from the Qt event loop instead of a thread of its own. The library's epoll
 * descriptor and a timer both lead to Run, and the library's callbacks come back into the server
 * from there. A request passes through Handle several times and ends in a page, an opened stream,
 * or lines run in an SCPI session, with the connection suspended while they are unfinished.
 * Changes reported by the bridges start a zero-delay timer, whose Publish queues new state on the
 * streams and then runs the daemon.
 */
#include "instrument/http/WebServer.h"

#include "instrument/net/Keepalive.h"
#include "instrument/visa/VisaResource.h"
#include "panel/readout/ReadoutText.h"
#include "instrument/scpi/ScpiErrorQueue.h"
#include "instrument/session/ScpiInput.h"
#include "instrument/session/ScpiSession.h"

#include <QNetworkInterface>

#include <microhttpd.h>

#include <algorithm>
#include <charconv>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <random>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

// The state of one request between the library's calls. Handle creates it on the first call and
// leaves it in the library's context pointer; Completed deletes it. The session's progress
// callback and the deadline timer hold raw pointers to it, which works because the request owns
// both and they die with it.
struct TWebServer::TRequest {
    MHD_Connection* Connection = nullptr;
    std::size_t Generator = 0; // whose page or commands
    bool Post = false;
    std::string Path; // a page to serve
    bool Head = false;
    std::string Body;
    bool TooLarge = false;
    std::unique_ptr<TScpiSession> Session;
    std::unique_ptr<QTimer> Deadline;
    // True while the library has this connection suspended and the request stands in fSuspended.
    // It is cleared before the connection is resumed, so that a late finish or time-out does not
    // resume it a second time.
    bool Suspended = false;
    // The answer, once known: 0 while the lines run.
    unsigned Status = 0;
    std::string Text;
    std::string Type = "text/plain; charset=utf-8";
    std::vector<std::pair<std::string, std::string>> Headers;
};

// One open event stream. Once OpenStream has made the response, the response owns the stream: the
// library's free callback leads to StreamClosed, which deletes it. fStreams holds plain pointers
// for finding and writing to streams.
struct TWebServer::TStream {
    TWebServer* Server = nullptr;
    std::size_t Generator = 0;
    MHD_Connection* Connection = nullptr;
    // Event text not yet handed to the library. Send appends whole messages and ReadStream removes
    // from the front as many bytes as the library has room for, so a message can go out in pieces.
    std::string Pending;
    bool Suspended = false;
    bool Ended = false; // a reader that fell too far behind: it reconnects afresh
    // The page this stream is open for: its id, told in the first event and
    // named by its POSTs (the Fgen-Page header), and the lock it holds while
    // it is open.
    std::string Page;
    // Shared, because a POST's session is given the holder too and may still be running its lines
    // when the stream is deleted.
    std::shared_ptr<TScpiLockHolder> Holder = std::make_shared<TScpiLockHolder>();
    std::string LastState; // as this page last heard it
    // While suspended, libmicrohttpd does not watch the connection: a page
    // that closes would be found only by a later write. A page sends nothing
    // on its stream, so whatever makes it readable (its end) ends the stream.
    std::unique_ptr<QSocketNotifier> Gone;
};

namespace {

// The library's C callbacks receive the server as an untyped pointer and pass it on to the member
// functions. A false from Handle becomes MHD_NO, on which the library closes the connection
// without an answer.
MHD_Result OnRequest(void* self, MHD_Connection* connection, const char* url, const char* method, const char*,
                     const char* uploadData, std::size_t* uploadDataSize, void** context) {
    return static_cast<TWebServer*>(self)->Handle(connection, url, method, uploadData, uploadDataSize, context)
               ? MHD_YES
               : MHD_NO;
}

// Runs when a request ends, answered or broken off. The request's state is freed first; then the
// clock starts for the next request that a kept-alive connection may bring.
void OnCompleted(void* self, MHD_Connection* connection, void** context, MHD_RequestTerminationCode) {
    static_cast<TWebServer*>(self)->Completed(context);
    static_cast<TWebServer*>(self)->RequestEnded(connection);
}

// The context here belongs to the connection and holds its number. It is not the per-request
// context that Handle uses for its TRequest.
void OnConnection(void* self, MHD_Connection* connection, void** context, MHD_ConnectionNotificationCode code) {
    if (code == MHD_CONNECTION_NOTIFY_STARTED)
        static_cast<TWebServer*>(self)->ConnectionStarted(connection, context);
    else
        static_cast<TWebServer*>(self)->ConnectionClosed(context);
}

// The number a connection was given when it began.
int PeerNumber(MHD_Connection* connection) {
    // The number was stored in the pointer itself by ConnectionStarted, so nothing is dereferenced
    // or freed here. 0 stands for no number, and the callers then leave the connection watch
    // alone.
    const MHD_ConnectionInfo* info = MHD_get_connection_info(connection, MHD_CONNECTION_INFO_SOCKET_CONTEXT);
    return info ? static_cast<int>(reinterpret_cast<std::intptr_t>(info->socket_context)) : 0;
}

// The stream position the library passes is ignored: ReadStream erases what it has delivered, so
// the next byte is at the front of Pending.
ssize_t OnStreamRead(void* stream, std::uint64_t, char* buffer, std::size_t max) {
    auto* s = static_cast<TWebServer::TStream*>(stream);
    return s->Server->ReadStream(*s, buffer, max);
}

void OnStreamFree(void* stream) {
    auto* s = static_cast<TWebServer::TStream*>(stream);
    s->Server->StreamClosed(s);
}

// Gives null when the header is absent. The text belongs to the library and lasts no longer than
// the request, so whatever is needed afterwards must be copied.
const char* Header(MHD_Connection* connection, const char* name) {
    return MHD_lookup_connection_value(connection, MHD_HEADER_KIND, name);
}

// The header a page's POST names the page by, as its event stream told it.
constexpr const char* kPageHeader = "Fgen-Page";

// A page's id: 128 random bits in hex, so that no other page can guess it and
// act for it.
std::string NewPageId() {
    // Four 32-bit draws make 32 hex digits. The zero padding keeps the length fixed, as 0x1f
    // becomes 0000001f, and the buffer of 9 holds eight digits and the terminator.
    std::random_device random;
    std::string id;
    for (int k = 0; k < 4; ++k) {
        char part[9];
        std::snprintf(part, sizeof part, "%08x", static_cast<unsigned>(random()));
        id += part;
    }
    return id;
}

// Text fit for a URL: UTF-8 without control characters.
bool CleanText(std::string_view text) {
    // The cast to unsigned matters where char is signed: the bytes of a multi-byte UTF-8 character
    // would be negative there and count as below 0x20.
    return WebText::IsValidUtf8(text) &&
           std::none_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7F; });
}

// Called for each argument of the query. The flag starts true and is only ever cleared; MHD_NO
// ends the walk at the first bad argument. The value is null for an argument written without an
// equals sign.
MHD_Result CheckArgument(void* clean, MHD_ValueKind, const char* key, const char* value) {
    if (!CleanText(key) || (value && !CleanText(value))) {
        *static_cast<bool*>(clean) = false;
        return MHD_NO;
    }
    return MHD_YES;
}

// The content security policy of every page: nothing from elsewhere, no
// inline script, no framing (a page that frames ours could make a user click
// its buttons).
constexpr const char* kPolicy = "default-src 'none'; script-src 'self'; style-src 'self'; connect-src 'self'; "
                                "img-src 'self'; form-action 'self'; base-uri 'none'; frame-ancestors 'none'";

// Headers must be on the response before it is queued, so each path that builds a response calls
// this first. With no-store a browser asks again instead of showing an old copy of a page whose
// content depends on the instrument and on the address used.
void Secure(MHD_Response* response) {
    MHD_add_response_header(response, "Cache-Control", "no-store");
    MHD_add_response_header(response, "X-Content-Type-Options", "nosniff");
    MHD_add_response_header(response, "X-Frame-Options", "DENY");
    MHD_add_response_header(response, "Referrer-Policy", "no-referrer");
    MHD_add_response_header(response, "Content-Security-Policy", kPolicy);
}

} // namespace

// Turns the listening address into the addresses a client could use. A specific address stands for
// itself; a wildcard is replaced by the addresses of the interfaces that are up, loopback
// included. The IPv6 wildcards list IPv4 addresses as well. IPv6 addresses with a scope are left
// out, since a scope names an interface of this machine and means nothing to a client elsewhere.
std::vector<std::string> ServedAddresses(const QHostAddress& address) {
    std::vector<std::string> out;
    const bool any4 = address == QHostAddress(QHostAddress::AnyIPv4);
    const bool any6 = address == QHostAddress(QHostAddress::AnyIPv6) || address == QHostAddress(QHostAddress::Any);
    if (!any4 && !any6) return {address.toString().toStdString()};
    for (const QNetworkInterface& i : QNetworkInterface::allInterfaces()) {
        if (!(i.flags() & QNetworkInterface::IsUp)) continue;
        for (const QNetworkAddressEntry& e : i.addressEntries()) {
            const QHostAddress a = e.ip();
            if (a.protocol() == QAbstractSocket::IPv4Protocol || (any6 && a.protocol() == QAbstractSocket::IPv6Protocol &&
                                                                   a.scopeId().isEmpty()))
                out.push_back(a.toString().toStdString());
        }
    }
    return out;
}

// Builds two lists in step: fGenerators[k] holds the bridge and fIdentity.Generators[k] what the
// pages show of it, and the rest of the class uses one index for both. Generator 0 also lends its
// *IDN? answer to the instrument as a whole. Each bridge must be non-null and outlive this server,
// whose destructor still uses it.
TWebServer::TWebServer(std::vector<TGenerator> generators, TWebIdentity identity, int port, QObject* parent)
    : QObject(parent), fIdentity(std::move(identity)), fAskedPort(port) {
    // Whatever generators the given identity lists are dropped, so that the list rebuilt below has
    // exactly one entry for each generator served.
    fIdentity.Generators.clear();
    for (std::size_t k = 0; k < generators.size(); ++k) {
        TServed served;
        served.Generator = std::move(generators[k]);
        // Who the generator is, as *IDN? says it: asked through the table.
        TScpiSession session(*served.Generator.Bridge);
        TWebIdentity idn;
        ReadIdentityAnswer(session.Instrument().Execute("*IDN?"), idn);
        if (k == 0) {
            fIdentity.Manufacturer = idn.Manufacturer;
            fIdentity.Model = idn.Model;
            fIdentity.SerialNumber = idn.SerialNumber;
            fIdentity.FirmwareRevision = idn.FirmwareRevision;
        }
        TWebGenerator shown;
        shown.Device = "inst" + std::to_string(k);
        shown.SerialNumber = idn.SerialNumber;
        shown.Port = served.Generator.Port;
        // The first generator has the short path and the others carry their device name: index 0
        // gives /panel and index 2 gives /inst2/panel. FindPage takes these paths apart again.
        shown.PanelPath = k == 0 ? "/panel" : "/" + shown.Device + "/panel";
        fIdentity.Generators.push_back(std::move(shown));
        fGenerators.push_back(std::move(served));
    }
    // A second loop, so that observers are registered once both lists are complete. The callback
    // keeps the index and not a pointer to the element, and Changed looks the generator up by it.
    for (std::size_t k = 0; k < fGenerators.size(); ++k)
        fGenerators[k].Observer =
            fGenerators[k].Generator.Bridge->Observe([this, k](const TScpiBridge::TChange& change) { Changed(k, change); });
    fTimer.setSingleShot(true);
    fTimer.setTimerType(Qt::PreciseTimer);
    connect(&fTimer, &QTimer::timeout, this, [this] { Run(); });
    // Single-shot with no delay: it fires when control is back in the event loop, and several
    // starts before that lead to one Publish. Code that may be running inside a library callback
    // starts this timer instead of calling Run.
    fPublish.setSingleShot(true);
    fPublish.setInterval(0);
    connect(&fPublish, &QTimer::timeout, this, [this] { Publish(); });
    fHeartbeat.setInterval(kHeartbeatMs);
    connect(&fHeartbeat, &QTimer::timeout, this, [this] { Heartbeat(); });
    fWatch.OnDue = [this](int id) { TooSlow(id); };
}

// The order matters. The bridges forget their observers first, so no change arrives during the
// shutdown. fStopping then makes ReadStream end each stream, and suspended connections are resumed
// and given runs in which to finish. Stopping the daemon can still call Completed, StreamClosed
// and ConnectionClosed, so it must happen here, while the members and the bridges they use exist.
TWebServer::~TWebServer() {
    for (const TServed& g : fGenerators) g.Generator.Bridge->Forget(g.Observer);
    fStopping = true;
    if (fDaemon) {
        // Nothing may stay suspended when the daemon stops: streams end,
        // waiting POSTs are answered 503.
        for (TStream* s : fStreams)
            if (s->Suspended) Resume(*s);
        for (TRequest* r : fSuspended) {
            r->Suspended = false;
            r->Status = MHD_HTTP_SERVICE_UNAVAILABLE;
            r->Text = "Service unavailable: the instrument is stopping.\n";
            MHD_resume_connection(r->Connection);
        }
        fSuspended.clear();
        MHD_run(fDaemon);
        MHD_run(fDaemon);
        // The notifier watches the daemon's epoll descriptor, which the daemon closes when it
        // stops, so the notifier must go first.
        fNotifier.reset();
        MHD_stop_daemon(fDaemon);
    }
    if (fListenFd >= 0) ::close(fListenFd);
}

// A port that was asked for is tried alone, and its refusal is a failure with a full message. A
// negative port means none was asked for: the default and the fallback are tried in turn, and when
// both are refused there is a warning and the result is Off. Port 0 counts as asked for and lets
// the system choose.
TWayIn::EStart TWebServer::Start(const QHostAddress& address, std::string& error) {
    if (fAskedPort >= 0) {
        if (Listen(address, static_cast<quint16>(fAskedPort), error)) return EStart::Serving;
        error = "cannot serve HTTP on " + Visa::HostAndPort(address.toString().toStdString(),
                                                            static_cast<quint16>(fAskedPort)) + ": " + error;
        return EStart::Failed;
    }
    for (quint16 port : {kDefaultPort, kFallbackPort})
        if (Listen(address, port, error)) return EStart::Serving;
    Warn("no web pages: ports " + std::to_string(kDefaultPort) + " and " + std::to_string(kFallbackPort) +
         " refused (" + error + ")");
    return EStart::Off;
}

// On failure the error text is set and the socket is closed again, which is what allows Start to
// call this a second time with another port.
bool TWebServer::Listen(const QHostAddress& address, quint16 port, std::string& error) {
    // The socket is ours, so that a refused bind says why (EACCES for port 80
    // without the right to it, EADDRINUSE).
    sockaddr_storage storage{};
    socklen_t size = 0;
    const bool v6 = address.protocol() == QAbstractSocket::IPv6Protocol;
    if (v6) {
        auto* a = reinterpret_cast<sockaddr_in6*>(&storage);
        a->sin6_family = AF_INET6;
        a->sin6_port = htons(port);
        const Q_IPV6ADDR bytes = address.toIPv6Address();
        std::memcpy(&a->sin6_addr, bytes.c, 16);
        size = sizeof *a;
    } else {
        auto* a = reinterpret_cast<sockaddr_in*>(&storage);
        a->sin_family = AF_INET;
        a->sin_port = htons(port);
        a->sin_addr.s_addr = htonl(address.toIPv4Address());
        size = sizeof *a;
    }
    // Close-on-exec keeps the listening socket out of programs started from this one. Non-blocking
    // keeps an accept from holding up the event loop when the waiting client has already gone.
    const int fd = ::socket(v6 ? AF_INET6 : AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    const int one = 1;
    if (fd >= 0) ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&storage), size) != 0 || ::listen(fd, 32) != 0) {
        // Taken before close, which may overwrite errno.
        error = std::strerror(errno);
        if (fd >= 0) ::close(fd);
        return false;
    }
    // getsockname reads this as the room available, so it is set back to the whole storage after
    // bind used it for the address length. The port is read back because a request for port 0 is
    // bound to one the system picks.
    size = sizeof storage;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&storage), &size);
    fPort = ntohs(v6 ? reinterpret_cast<sockaddr_in6*>(&storage)->sin6_port
                     : reinterpret_cast<sockaddr_in*>(&storage)->sin_port);
    fListenFd = fd;

    // No flag asks for a thread, so the callbacks run inside calls made here, such as MHD_run. The
    // port argument of 0 goes unused because a listening socket is given. Suspending a connection
    // needs its flag set at the start. The options are untyped varargs: each must be followed by
    // exactly the values it expects.
    fDaemon = MHD_start_daemon(
        MHD_USE_EPOLL | MHD_ALLOW_SUSPEND_RESUME | (v6 ? MHD_USE_IPv6 : 0), 0, nullptr, nullptr, &OnRequest, this,
        MHD_OPTION_LISTEN_SOCKET, fd, MHD_OPTION_CONNECTION_LIMIT, kMaxConnections, MHD_OPTION_CONNECTION_TIMEOUT,
        kIdleSeconds, MHD_OPTION_CONNECTION_MEMORY_LIMIT, kConnectionMemory, MHD_OPTION_NOTIFY_COMPLETED, &OnCompleted,
        this, MHD_OPTION_NOTIFY_CONNECTION, &OnConnection, this, MHD_OPTION_SIGPIPE_HANDLED_BY_APP, 1, MHD_OPTION_END);
    if (!fDaemon) {
        error = "the HTTP library did not start";
        ::close(fd);
        fListenFd = -1;
        return false;
    }
    fListenFd = -1; // the daemon closes it

    fHostNames = fIdentity.Addresses;
    fHostNames.push_back(fIdentity.HostName);
    if (std::any_of(fIdentity.Addresses.begin(), fIdentity.Addresses.end(),
                    [](const std::string& a) { return QHostAddress(QString::fromStdString(a)).isLoopback(); }))
        fHostNames.push_back("localhost");
    // This builds the table of accepted hosts, so it comes after fDaemon, fPort and fHostNames are
    // set. No request can be handled before the table exists, because the daemon has not been run
    // yet.
    SetMdns(std::move(fIdentity.Mdns));

    // The epoll descriptor becomes readable when any socket the daemon watches has something to
    // do, so this one notifier stands for the listening socket and the connections together.
    const MHD_DaemonInfo* info = MHD_get_daemon_info(fDaemon, MHD_DAEMON_INFO_EPOLL_FD);
    fNotifier = std::make_unique<QSocketNotifier>(info->epoll_fd, QSocketNotifier::Read);
    connect(fNotifier.get(), &QSocketNotifier::activated, this, [this] { Run(); });
    fHeartbeat.start();
    Schedule();
    return true;
}

// Before listening, the names are only stored and Listen calls this again. Afterwards the table of
// hosts is rebuilt from the fixed names and the new mDNS name, so a name that changed while
// serving is accepted from the next request and the old one is dropped.
void TWebServer::SetMdns(TWebMdns mdns) {
    fIdentity.Mdns = std::move(mdns);
    if (!fDaemon) return; // the names are taken once it listens
    std::vector<std::string> names = fHostNames;
    names.push_back(fIdentity.Mdns.HostName);
    fHosts = std::make_unique<TWebHosts>(names, fPort);
}

// The first generator's resource is the plain URL. For another, the leading slash of its panel
// path is dropped before it is appended, so generator 1 adds inst1/panel. An index out of range
// raises std::out_of_range.
std::string TWebServer::Resource(const std::string& host, std::size_t generator) const {
    const std::string url = Visa::HttpUrl(host, fPort);
    return generator == 0 ? url : url + fIdentity.Generators.at(generator).PanelPath.substr(1);
}

// Gives the library its turn and then sets the timer for the next one. It must not be entered from
// one of the library's own callbacks; work that may start there goes through fPublish.
void TWebServer::Run() {
    if (!fDaemon) return;
    const auto connections = [this] {
        const MHD_DaemonInfo* info = MHD_get_daemon_info(fDaemon, MHD_DAEMON_INFO_CURRENT_CONNECTIONS);
        return info ? info->num_connections : 0u;
    };
    const unsigned before = connections();
    MHD_run(fDaemon);
    // At the connection limit the library takes its listening socket out of
    // its epoll set, and puts it back only at the start of its next run: when
    // this run freed a place, a connection already waiting would otherwise
    // wait for whatever event comes next (up to the idle time-out).
    if (connections() < before) MHD_run(fDaemon);
    Schedule();
}

// Asks the library how long it can wait. A time of 0 means work is ready, and the timer then fires
// as soon as the loop is reached. MHD_NO means nothing is timed, and the notifier alone wakes the
// daemon. The wait is capped because QTimer takes an int.
void TWebServer::Schedule() {
    MHD_UNSIGNED_LONG_LONG ms = 0;
    if (MHD_get_timeout(fDaemon, &ms) == MHD_YES)
        fTimer.start(static_cast<int>(std::min<MHD_UNSIGNED_LONG_LONG>(ms, INT_MAX)));
    else
        fTimer.stop();
}

namespace {

// The host part of a Host header: "10.0.0.2:8080" -> 10.0.0.2, "[::1]" -> ::1.
std::string HostOfHeader(std::string_view host) {
    if (host.starts_with("[")) {
        const std::size_t end = host.find(']');
        return std::string(host.substr(1, end == std::string_view::npos ? std::string_view::npos : end - 1));
    }
    return std::string(host.substr(0, host.rfind(':')));
}

// A socket serving both protocols reports an IPv4 client as an IPv6 address with the IPv4 one
// inside. Unwrapped, it compares equal to the plain form in the address list and is recognised as
// loopback where it is.
QHostAddress Plain(const QHostAddress& a) {
    bool mapped = false;
    const quint32 v4 = a.toIPv4Address(&mapped);
    return mapped ? QHostAddress(v4) : a;
}

} // namespace

// Makes a copy of the identity fitted to one client, so the shared fIdentity stays as it was.
// Besides the addresses, it fills in what can change between requests: whether each port is open,
// why it is missing, and the resource strings.
TWebIdentity TWebServer::IdentityFor(MHD_Connection* connection) const {
    TWebIdentity identity = fIdentity;
    // The address the client reached: the one its Host names, else the
    // connection's own.
    QHostAddress reached;
    // A Host that gives a name and not a numeric address leaves this null, and the local end of
    // the connection is used below instead.
    if (const char* host = Header(connection, "Host")) reached = QHostAddress(QString::fromStdString(HostOfHeader(host)));
    bool loopbackClient = true;
    if (const MHD_ConnectionInfo* fd = MHD_get_connection_info(connection, MHD_CONNECTION_INFO_CONNECTION_FD)) {
        sockaddr_storage storage{};
        socklen_t size = sizeof storage;
        if (reached.isNull() && ::getsockname(fd->connect_fd, reinterpret_cast<sockaddr*>(&storage), &size) == 0)
            reached = Plain(QHostAddress(reinterpret_cast<const sockaddr*>(&storage)));
        size = sizeof storage;
        if (::getpeername(fd->connect_fd, reinterpret_cast<sockaddr*>(&storage), &size) == 0)
            loopbackClient = Plain(QHostAddress(reinterpret_cast<const sockaddr*>(&storage))).isLoopback();
    }
    // That one first; the loopback only to a client on this machine.
    std::vector<std::string> first, rest;
    // With A, B and a loopback address served, a client on another machine that reached B is shown
    // B, then A. The resource strings below follow the same order, so those for the address in use
    // come first.
    for (const std::string& a : fIdentity.Addresses) {
        const QHostAddress address(QString::fromStdString(a));
        if (address.isLoopback() && !loopbackClient) continue;
        (address == reached ? first : rest).push_back(a);
    }
    identity.Addresses = first;
    identity.Addresses.insert(identity.Addresses.end(), rest.begin(), rest.end());
    for (std::size_t k = 0; k < fGenerators.size(); ++k) {
        TWebGenerator& g = identity.Generators[k];
        const TGenerator& served = fGenerators[k].Generator;
        g.Open = served.Open && served.Open();
        g.MissingWhy = served.Bridge->Generator().MissingWhy();
        g.Resources.clear();
        if (ResourcesFor)
            for (const std::string& a : identity.Addresses)
                for (std::string& r : ResourcesFor(a, k)) g.Resources.push_back(std::move(r));
    }
    return identity;
}

std::string TWebServer::Base(MHD_Connection* connection) const {
    const char* host = Header(connection, "Host");
    return std::string("http://") + (host ? host : "");
}

// The library calls this repeatedly for one request: first with the head alone and an empty
// context, then with each piece of a body, and then with a size of 0 when all has arrived.
// Returning true without queuing a response asks for the next call. A suspended POST comes through
// here once more after it is resumed, and its Status then leads straight to the reply.
bool TWebServer::Handle(MHD_Connection* connection, const char* url, const char* method, const char* uploadData,
                        std::size_t* uploadDataSize, void** context) {
    auto* request = static_cast<TRequest*>(*context);
    if (!request) {
        // The head has arrived: check it before anything else is read.
        request = new TRequest;
        request->Connection = connection;
        *context = request;
        const std::string path = url ? url : "";
        const std::string verb = method ? method : "";
        // Answers from the head alone. The clock is stopped because the rest of the request is no
        // longer waited for.
        const auto refuse = [&](unsigned status, std::string text) {
            RequestWhole(connection); // nothing more of it is needed
            request->Status = status;
            request->Text = std::move(text);
            return Reply(connection, *request);
        };
        bool clean = CleanText(path);
        if (clean) MHD_get_connection_values(connection, MHD_GET_ARGUMENT_KIND, &CheckArgument, &clean);
        if (!clean) return refuse(MHD_HTTP_BAD_REQUEST, "Bad request: the URL is not clean UTF-8 text.\n");
        const char* host = Header(connection, "Host");
        if (!host) return refuse(MHD_HTTP_BAD_REQUEST, "Bad request: no Host.\n");
        // A foreign name that resolves to this machine would make a browser treat these pages as
        // that name's own, so a Host outside the table is turned away before any page is looked
        // up.
        if (!fHosts->Accepts(host))
            return refuse(MHD_HTTP_FORBIDDEN, "Forbidden: this instrument does not answer to that Host.\n");
        const bool get = verb == "GET" || verb == "HEAD";
        std::size_t generator = 0;
        const TPage* page = FindPage(path, generator);
        request->Generator = generator;
        // FindPage has already removed an /instK prefix, so this one comparison covers the command
        // path of each generator.
        if (page && page->Path == "/panel/scpi") {
            if (verb != "POST") {
                request->Headers.emplace_back("Allow", "POST");
                return refuse(MHD_HTTP_METHOD_NOT_ALLOWED, "Method not allowed: commands are POSTed.\n");
            }
            if (fIdentity.ReadOnly)
                return refuse(MHD_HTTP_FORBIDDEN, "Forbidden: this instrument's pages are read-only.\n");
            const char* origin = Header(connection, "Origin");
            if (!origin || !fHosts->SameOrigin(origin, host))
                return refuse(MHD_HTTP_FORBIDDEN, "Forbidden: commands are taken from this instrument's own page only.\n");
            const char* type = Header(connection, "Content-Type");
            // A match on ten characters means the eleventh can be read. It must end the type or
            // begin its parameters: text/plain and text/plain;charset=utf-8 pass, while
            // text/plainer fails on its e.
            if (!type || std::strncmp(type, "text/plain", 10) != 0 || (type[10] != '\0' && type[10] != ';'))
                return refuse(MHD_HTTP_UNSUPPORTED_MEDIA_TYPE, "Unsupported media type: send text/plain.\n");
            const char* length = Header(connection, "Content-Length");
            // More than nine digits are refused unread, so the number cannot overflow: 999999999
            // still fits in 32 bits. A chunked body has no Content-Length and is measured as it
            // arrives instead.
            if (length && (std::strlen(length) > 9 || std::strtoul(length, nullptr, 10) > kMaxBody))
                return refuse(MHD_HTTP_CONTENT_TOO_LARGE, "Content too large: at most 4096 bytes of commands.\n");
            request->Post = true;
            return true; // the body comes next
        }
        if (!page) return refuse(MHD_HTTP_NOT_FOUND, "Not found.\n");
        if (!get) {
            request->Headers.emplace_back("Allow", "GET, HEAD");
            return refuse(MHD_HTTP_METHOD_NOT_ALLOWED, "Method not allowed: pages are read with GET.\n");
        }
        // Answered on the next call, once libmicrohttpd has read the whole
        // request: an answer given from the head alone closes the connection.
        request->Path = path;
        request->Head = verb == "HEAD";
        return true;
    }
    if (*uploadDataSize == 0) RequestWhole(connection);
    if (request->Status) return Reply(connection, *request);
    if (!request->Post) {
        // Setting the size to 0 tells the library that the bytes have been taken; left as it was,
        // the same bytes would be offered again.
        if (*uploadDataSize > 0) { // a body sent with a GET: not read
            *uploadDataSize = 0;
            return true;
        }
        std::size_t generator = 0;
        // The path was found when the head came, and neither the page table nor the list of
        // generators has changed since, so the result is not null here.
        const TPage& page = *FindPage(request->Path, generator);
        if (page.Path == "/panel/events" && !request->Head) return OpenStream(connection, generator);
        return Serve(connection, *request, page);
    }
    if (*uploadDataSize > 0) {
        // An oversized body is still read to its end, with the excess dropped, and answered once
        // it is whole. The flag stays set even if a later, smaller piece would fit.
        if (request->Body.size() + *uploadDataSize > kMaxBody)
            request->TooLarge = true;
        else
            request->Body.append(uploadData, *uploadDataSize);
        *uploadDataSize = 0;
        return true;
    }
    // The whole body is here.
    if (request->TooLarge) {
        request->Status = MHD_HTTP_CONTENT_TOO_LARGE;
        request->Text = "Content too large: at most 4096 bytes of commands.\n";
        return Reply(connection, *request);
    }
    if (!WebText::IsValidUtf8(request->Body)) {
        request->Status = MHD_HTTP_BAD_REQUEST;
        request->Text = "Bad request: the commands are not UTF-8.\n";
        return Reply(connection, *request);
    }
    // The session marks that the lines were started, so a call after a resume does not run them
    // again. If they finish within RunLines, Status is set and the reply goes out at once;
    // otherwise the connection is suspended until Finish or the deadline sets it.
    if (!request->Session) RunLines(connection, *request);
    if (request->Status) return Reply(connection, *request);
    if (!request->Suspended) {
        request->Suspended = true;
        fSuspended.insert(request);
        MHD_suspend_connection(connection);
    }
    return true;
}

// Runs the body's lines in a session of their own, which ends with the request. Lines that can
// finish at once are answered without a timer; for the rest, OnProgress pumps the session further
// until it is idle.
void TWebServer::RunLines(MHD_Connection* connection, TRequest& request) {
    // One client of the instrument for this request's lines; the frequency
    // they send reaches the line through the bridge's writer, like anyone's.
    request.Session = std::make_unique<TScpiSession>(*fGenerators.at(request.Generator).Generator.Bridge);
    request.Session->SetWayIn(ScpiWayIn::kWeb);
    // The lock it takes is its page's, which holds it while the page is open;
    // a POST that names no open page of this generator takes none.
    const char* page = Header(connection, kPageHeader);
    const TStream* stream = page ? FindStream(page, request.Generator) : nullptr;
    if (stream)
        request.Session->SetLockHolder(stream->Holder);
    else
        request.Session->TakeNoLock("only an open panel holds the lock: its POSTs name it by the Fgen-Page header");
    TScpiInput(*request.Session).Feed(request.Body, true); // the body is the whole message
    TRequest* r = &request;
    request.Session->OnProgress = [this, r] {
        r->Session->Pump();
        if (r->Session->Idle()) Finish(*r);
    };
    request.Session->Pump();
    if (request.Session->Idle()) {
        Finish(request);
        return;
    }
    // Limits how long a POST may keep its connection suspended. The timer belongs to the request,
    // so it cannot fire after Completed has deleted it, and Status tells it when an answer already
    // exists.
    request.Deadline = std::make_unique<QTimer>();
    request.Deadline->setSingleShot(true);
    connect(request.Deadline.get(), &QTimer::timeout, this, [this, r] {
        if (r->Status) return;
        r->Session->Abandon();
        r->Status = MHD_HTTP_GATEWAY_TIMEOUT;
        r->Text = "Gateway time-out: the commands did not finish in time.\n";
        if (r->Suspended) {
            r->Suspended = false;
            fSuspended.erase(r);
            MHD_resume_connection(r->Connection);
            fPublish.start(); // runs the daemon once the loop is back
        }
    });
    request.Deadline->start(kMaxPostMs);
}

// Builds the JSON answer from two rounds. The lines' own output is moved out and cleared first, so
// that what the session writes next is the error answers alone. The early return matters because
// both the progress callback and RunLines can get here for the same request.
void TWebServer::Finish(TRequest& request) {
    if (request.Status) return;
    TScpiSession& session = *request.Session;
    std::string answers = std::move(session.Output());
    session.Output().clear();
    // The errors these lines raised, read as any client reads them.
    const std::size_t errors = session.Instrument().Errors().Size();
    for (std::size_t k = 0; k < errors; ++k) session.Queue("SYST:ERR?");
    session.Pump();
    // Turns lines into a JSON array of strings. The text a, newline, b, newline gives ["a","b"]:
    // the last newline adds no empty entry, an empty line in between does, and empty text gives
    // [].
    const auto lines = [](const std::string& text) {
        std::string out = "[";
        std::size_t start = 0;
        while (start < text.size()) {
            std::size_t end = text.find('\n', start);
            if (end == std::string::npos) end = text.size();
            if (out.size() > 1) out += ",";
            out += WebText::JsonString(std::string_view(text).substr(start, end - start));
            start = end + 1;
        }
        return out + "]";
    };
    request.Status = MHD_HTTP_OK;
    request.Type = "application/json";
    request.Text = "{\"answers\":" + lines(answers) + ",\"errors\":" + lines(session.Output()) + "}\n";
    if (request.Deadline) request.Deadline->stop();
    // False when the lines finished inside Handle, which then replies by itself. Only a waiting
    // connection is resumed, and fPublish gives the daemon the run in which Handle is called again
    // to reply.
    if (request.Suspended) {
        request.Suspended = false;
        fSuspended.erase(&request);
        MHD_resume_connection(request.Connection);
        fPublish.start();
    }
}

// Looks a path up in a fixed table and tells which generator it means, 0 unless a prefix says
// otherwise. The table is static, so the pointer returned stays good. An entry marked as a
// generator's own can also be reached under /instK; the others exist without a prefix only.
const TWebServer::TPage* TWebServer::FindPage(std::string_view path, std::size_t& generator) const {
    static const TPage pages[] = {
        {"/", "text/html; charset=utf-8",
         [](TWebServer& s, MHD_Connection* c, std::size_t) { return WebPages::Welcome(s.IdentityFor(c), s.Base(c)); },
         false},
        {"/lxi/identification", "text/xml; charset=utf-8",
         [](TWebServer& s, MHD_Connection* c, std::size_t) {
             return WebPages::Identification(s.IdentityFor(c), s.Base(c));
         },
         false},
        {"/panel", "text/html; charset=utf-8",
         [](TWebServer& s, MHD_Connection* c, std::size_t k) { return WebPages::Panel(s.IdentityFor(c), k); }, true},
        // Commands are POSTed here; no page is served.
        {"/panel/scpi", "text/plain; charset=utf-8", nullptr, true},
        // A GET opens the stream; a HEAD is answered with what a GET would start.
        {"/panel/events", "text/event-stream",
         [](TWebServer&, MHD_Connection*, std::size_t) { return std::string(); }, true},
        {"/style.css", "text/css; charset=utf-8",
         [](TWebServer&, MHD_Connection*, std::size_t) { return std::string(WebPages::StyleSheet()); }, false},
        {"/panel.js", "text/javascript; charset=utf-8",
         [](TWebServer&, MHD_Connection*, std::size_t) { return std::string(WebPages::PanelScript()); }, false},
        {"/favicon.svg", "image/svg+xml",
         [](TWebServer&, MHD_Connection*, std::size_t) { return std::string(WebPages::FaviconSvg()); }, false},
        {"/favicon.ico", "image/vnd.microsoft.icon",
         [](TWebServer&, MHD_Connection*, std::size_t) { return std::string(WebPages::FaviconIco()); }, false},
    };
    // /instK/... names generator K's pages.
    generator = 0;
    std::string_view rest = path;
    // For /inst1/panel the slash is found at 6, the digits are 1 and the rest is /panel. All paths
    // that begin with /inst are settled in this branch, so a table entry beginning that way could
    // not be reached.
    if (rest.starts_with("/inst")) {
        const std::size_t slash = rest.find('/', 1);
        const std::string_view digits = rest.substr(5, slash == std::string_view::npos ? std::string_view::npos : slash - 5);
        std::size_t k = 0;
        const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), k);
        // Each generator has one spelling: /inst01/panel and /inst1x/panel are not found, nor is
        // /inst1 without a further slash. A number too large for the type comes back as an error
        // from from_chars.
        if (digits.empty() || error != std::errc() || end != digits.data() + digits.size() || k >= fGenerators.size() ||
            (digits.size() > 1 && digits.front() == '0') || slash == std::string_view::npos)
            return nullptr;
        generator = k;
        rest = rest.substr(slash);
        for (const TPage& page : pages)
            if (page.OfGenerator && page.Path == rest) return &page;
        return nullptr;
    }
    for (const TPage& page : pages)
        if (page.Path == rest) return &page;
    return nullptr;
}

// The page's function must not be null. The command path has none, but Handle refuses it for
// anything except a POST and does not bring a POST here. For a HEAD the library sends the headers
// and leaves out the body.
bool TWebServer::Serve(MHD_Connection* connection, TRequest& request, const TPage& page) {
    request.Status = MHD_HTTP_OK;
    request.Text = page.Text(*this, connection, request.Generator);
    request.Type = page.Type;
    return Reply(connection, request);
}

bool TWebServer::Reply(MHD_Connection* connection, TRequest& request) {
    // The text is copied because it belongs to the request, while the response keeps its own
    // lifetime. Queuing takes a reference of its own, so the destroy below gives up only this
    // function's.
    MHD_Response* response =
        MHD_create_response_from_buffer(request.Text.size(), request.Text.data(), MHD_RESPMEM_MUST_COPY);
    if (!response) return false;
    MHD_add_response_header(response, "Content-Type", request.Type.c_str());
    for (const auto& [name, value] : request.Headers) MHD_add_response_header(response, name.c_str(), value.c_str());
    Secure(response);
    const MHD_Result queued = MHD_queue_response(connection, request.Status, response);
    MHD_destroy_response(response);
    return queued == MHD_YES;
}

// Each stream holds a connection for as long as its page is open, so their number is limited. A
// page over the limit gets a 503 that asks it to try again after 15 seconds.
bool TWebServer::OpenStream(MHD_Connection* connection, std::size_t generator) {
    if (fStreams.size() >= kMaxStreams || fStopping) {
        static const char text[] = "Service unavailable: too many panels are open.\n";
        MHD_Response* response = MHD_create_response_from_buffer(sizeof text - 1, const_cast<char*>(text),
                                                                 MHD_RESPMEM_PERSISTENT);
        MHD_add_response_header(response, "Retry-After", "15");
        Secure(response);
        const MHD_Result queued = MHD_queue_response(connection, MHD_HTTP_SERVICE_UNAVAILABLE, response);
        MHD_destroy_response(response);
        return queued == MHD_YES;
    }
    auto* stream = new TStream;
    stream->Server = this;
    stream->Connection = connection;
    stream->Generator = generator;
    stream->Page = NewPageId();
    // The page's id, the state as it is now, then each change.
    stream->LastState = CurrentState(*stream);
    // The first line sets the browser's reconnect delay to 1000 ms, and a blank line ends each
    // event. The id goes out as an event named page and the state as an unnamed one. As LastState
    // already holds that state, Publish does not send it twice.
    stream->Pending = "retry: 1000\nevent: page\ndata: " + stream->Page + "\n\ndata: " + stream->LastState + "\n\n";
    MHD_Response* response = MHD_create_response_from_callback(MHD_SIZE_UNKNOWN, 1024, &OnStreamRead, stream,
                                                               &OnStreamFree);
    if (!response) {
        delete stream;
        return false;
    }
    // Must come before the response is given up below: if queuing failed, that destroys the
    // response, and StreamClosed then removes the stream from the set and deletes it.
    fStreams.insert(stream);
    MHD_add_response_header(response, "Content-Type", "text/event-stream");
    Secure(response);
    const MHD_Result queued = MHD_queue_response(connection, MHD_HTTP_OK, response);
    MHD_destroy_response(response);
    return queued == MHD_YES;
}

// The library asks here for more of a stream. With nothing pending the connection is suspended,
// since a bare 0 would have the library ask again on each run. Send resumes it when there is text.
long TWebServer::ReadStream(TStream& stream, char* buffer, std::size_t max) {
    if (fStopping || stream.Ended) return MHD_CONTENT_READER_END_OF_STREAM;
    if (stream.Pending.empty()) {
        stream.Suspended = true;
        MHD_suspend_connection(stream.Connection);
        WatchForItsEnd(stream);
        return 0;
    }
    const std::size_t n = std::min(max, stream.Pending.size());
    std::memcpy(buffer, stream.Pending.data(), n);
    stream.Pending.erase(0, n);
    return static_cast<long>(n);
}

// The notifier is made the first time the stream runs dry and is switched on again each later
// time. Resume switches it off, so it does not compete with the library for the socket.
void TWebServer::WatchForItsEnd(TStream& stream) {
    if (!stream.Gone) {
        const MHD_ConnectionInfo* info = MHD_get_connection_info(stream.Connection, MHD_CONNECTION_INFO_CONNECTION_FD);
        if (!info) return;
        stream.Gone = std::make_unique<QSocketNotifier>(info->connect_fd, QSocketNotifier::Read);
        TStream* s = &stream;
        // The daemon runs once the loop is back: the stream, and this
        // notifier with it, may end there, never inside this signal.
        connect(stream.Gone.get(), &QSocketNotifier::activated, this, [this, s] {
            s->Ended = true;
            if (s->Suspended) Resume(*s);
            fPublish.start();
        });
    }
    stream.Gone->setEnabled(true);
}

void TWebServer::Resume(TStream& stream) {
    stream.Suspended = false;
    if (stream.Gone) stream.Gone->setEnabled(false); // the library watches it again
    MHD_resume_connection(stream.Connection);
}

// The library calls this when it frees the response. The stream leaves the set before it is
// deleted, because Publish and FindStream walk the set, and the holder is marked closed for any
// POST still running with it.
void TWebServer::StreamClosed(TStream* stream) {
    fStreams.erase(stream);
    // The page has gone: so has its lock, and no POST of it takes one again.
    stream->Holder->Closed = true;
    fGenerators[stream->Generator].Generator.Bridge->Unlock(stream->Holder.get());
    delete stream;
}

// The generator must match as well, so a page opened for one generator cannot take the lock of
// another by its id. A stream that has ended is passed over even before the library has freed it.
const TWebServer::TStream* TWebServer::FindStream(std::string_view page, std::size_t generator) const {
    for (const TStream* s : fStreams)
        if (s->Page == page && s->Generator == generator && !s->Ended) return s;
    return nullptr;
}

// The context is null when the connection ended before Handle was first called. Removing the
// request from fSuspended covers one that ends while still waiting; deleting it also ends its
// session and its deadline.
void TWebServer::Completed(void** context) {
    auto* request = static_cast<TRequest*>(*context);
    if (!request) return;
    fSuspended.erase(request);
    delete request;
    *context = nullptr;
}

// The connection is tracked by a number and not by its descriptor, because the system reuses
// descriptors: a late time-out for a closed connection finds no entry in fPeers instead of someone
// else's socket.
void TWebServer::ConnectionStarted(MHD_Connection* connection, void** context) {
    const MHD_ConnectionInfo* info = MHD_get_connection_info(connection, MHD_CONNECTION_INFO_CONNECTION_FD);
    if (!info) return;
    const int id = fNextPeer++;
    *context = reinterpret_cast<void*>(static_cast<std::intptr_t>(id));
    fPeers[id] = info->connect_fd;
    Keepalive::Set(info->connect_fd); // a browser that vanishes is dropped
    fWatch.Opened(id);
    fWatch.StartClock(id); // its first request must come in time
}

void TWebServer::ConnectionClosed(void** context) {
    const int id = static_cast<int>(reinterpret_cast<std::intptr_t>(*context));
    fWatch.Closed(id);
    fPeers.erase(id);
}

void TWebServer::RequestEnded(MHD_Connection* connection) {
    if (const int id = PeerNumber(connection)) fWatch.StartClock(id);
}

// Together with RequestEnded this makes the clock cover the time from the opening, or from the end
// of one request, until the next is whole. The time spent answering does not count.
void TWebServer::RequestWhole(MHD_Connection* connection) {
    if (const int id = PeerNumber(connection)) fWatch.StopClock(id);
}

void TWebServer::TooSlow(int id) {
    const auto it = fPeers.find(id);
    if (it == fPeers.end()) return;
    sockaddr_storage storage{};
    socklen_t size = sizeof storage;
    const QHostAddress peer = ::getpeername(it->second, reinterpret_cast<sockaddr*>(&storage), &size) == 0
                                  ? QHostAddress(reinterpret_cast<const sockaddr*>(&storage))
                                  : QHostAddress();
    fCutOff.Add("closed the HTTP connection from " + peer.toString().toStdString() + ": a request not whole within " +
                TConnectionWatch::HalfSentText());
    // libmicrohttpd closes it when it next looks: it reads the end.
    ::shutdown(it->second, SHUT_RDWR);
    Run();
}


// A failed write is kept with its generator, so pages opened later show it too. The count lets a
// page tell a second failure with the same text from the first.
void TWebServer::Changed(std::size_t generator, const TScpiBridge::TChange& change) {
    if (change.Kind == TScpiBridge::TChange::EKind::WriteFailed) {
        TServed& g = fGenerators[generator];
        g.LineError = TScpiErrorQueue::Format(change.Error, change.Failure);
        ++g.LineErrors;
    }
    // Sent once the loop is back: a change may come from inside one of
    // libmicrohttpd's callbacks, which must not run the daemon again.
    fPublish.start();
}

// Several changes before the loop returns give one event carrying the latest state, and a stream
// whose state reads the same gets none. Sending only queues text and resumes connections; the
// daemon runs after the loop, because streams can be deleted in that run and the set must not
// change while it is walked.
void TWebServer::Publish() {
    // Each page hears of its generator's state when it changed for it (the
    // lock is shown as this page's or another's).
    for (TStream* s : fStreams) {
        std::string state = CurrentState(*s);
        if (state == s->LastState) continue;
        s->LastState = std::move(state);
        Send(*s, "data: " + s->LastState + "\n\n");
    }
    Run();
}

// Made for each stream and not once per generator, since LockMine compares the lock's owner with
// this stream's own holder: two pages on one generator can get different text.
std::string TWebServer::CurrentState(const TStream& stream) const {
    const std::size_t generator = stream.Generator;
    const TServed& served = fGenerators[generator];
    const TScpiGenerator& g = served.Generator.Bridge->Generator();
    const TScpiSweepRunner& sweeps = served.Generator.Bridge->Sweeps();
    TWebState s;
    s.Hertz = g.Frequency();
    s.Readout = FrequencyReadoutText(s.Hertz, ".");
    s.Sweeping = sweeps.Busy();
    s.Step = sweeps.StepsBegun();
    s.Points = sweeps.StepCount();
    s.SweepStart = g.Sweep.Start;
    s.SweepStop = g.Sweep.Stop;
    s.SweepPoints = g.Sweep.Points;
    s.SweepDwell = g.Sweep.Dwell;
    s.SweepLog = g.Sweep.Logarithmic;
    s.LineError = served.LineError;
    s.LineErrors = served.LineErrors;
    s.PortMissing = g.MissingWhy();
    const TScpiBridge& bridge = *served.Generator.Bridge;
    s.Locked = bridge.LockOwner() != nullptr;
    s.LockWay = bridge.LockWay();
    s.LockMine = s.Locked && bridge.LockOwner() == stream.Holder.get();
    return WebPages::StateJson(s);
}

// A message that would pass the backlog limit is dropped and the stream marked as ended. The page
// loses no state by this, as a new stream begins with the whole of it. The connection is resumed
// in either case, so that ReadStream can deliver the text or the end; the caller must run the
// daemon afterwards.
void TWebServer::Send(TStream& s, const std::string& message) {
    if (s.Pending.size() + message.size() > kMaxStreamBacklog) s.Ended = true;
    else s.Pending += message;
    if (s.Suspended) Resume(s);
}

void TWebServer::Broadcast(std::size_t generator, const std::string& message) {
    for (TStream* s : fStreams)
        if (s->Generator == generator) Send(*s, message);
    Run();
}

// A line beginning with a colon is a comment in an event stream, which the browser discards. It
// still makes the library write to each connection, so one that has died without closing shows
// itself by a failed write.
void TWebServer::Heartbeat() {
    for (std::size_t k = 0; k < fGenerators.size(); ++k) Broadcast(k, ":\n\n");
}
