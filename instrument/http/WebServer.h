// TWebServer: the instrument in a browser. It serves, over HTTP on the
// bridge's listen address, the LXI identification document
// (/lxi/identification), a welcome page (/) and a live panel (/panel) that
// sets the generator as any SCPI client does: each POST to /panel/scpi is one
// client of the bridge (a TScpiSession) running the lines the page sends, so
// the page can do nothing a SCPI client cannot. The panel follows the
// instrument through server-sent events (/panel/events): whenever anything a
// client did changes what it shows, every open panel hears of it at once.
//
// An open panel is one holder of the generator's lock, however many POSTs it
// makes: its stream's first event names the page (an id of 128 random bits),
// the page sends the id back with each POST (the Fgen-Page header), the lock
// that POST takes is the page's, and the page gives it back when its stream
// ends. A POST that names no open page of its generator takes no lock.
//
// HTTP is libmicrohttpd's, driven from the bridge's event loop: its epoll
// descriptor is watched by a QSocketNotifier and its time-outs by a timer, so
// that every callback runs on the loop's thread, next to the sessions, with
// no lock and no thread of its own. A request never waits for the serial
// line inside a callback: a POST whose lines wait for a write is suspended
// and answered when they have run.
//
// Safety: state changes only by POST; every request must name the instrument
// in its Host (one of its addresses or its host name, with the port), or it
// is refused, so that a hostile page cannot reach it by a name its owner
// points at our address; a POST must carry the Origin of our own page; in
// read-only mode no POST is taken. Pages forbid framing and load nothing from
// elsewhere.
//
// Limits (stated in --help and the manual page):
// - kMaxConnections connections at once (one more waits in the listen queue
//   until a place is free), of which kMaxStreams event streams (503 beyond);
// - a request's line and headers within kConnectionMemory bytes, which
//   libmicrohttpd shares with its buffers (a head over about half of it is
//   refused with 431, a too long URL with 414);
// - a body of at most kMaxBody bytes (413), text/plain (415), UTF-8 (400);
// - kIdleSeconds without a byte and a connection is closed, and a request
//   (head and body) must be whole within TConnectionWatch::kHalfSent of the
//   connection's opening or of the previous answer, so that one sent slowly
//   holds a place no longer than that; event streams carry a comment every
//   kHeartbeatMs so that a closed page is found;
// - keepalive on every connection (instrument/net/), so that a vanished
//   browser's place, a live panel's among them, is freed. No connection is
//   ever idle long enough to give its place to a newcomer (the idle time-out
//   is shorter, and live panels hear a heartbeat): one more waits instead.
// - a POST is answered within kMaxPostMs (504 after that, its lines given up
//   when they wait for a sweep).
#pragma once

#include "instrument/session/ScpiBridge.h"
#include "instrument/session/WayIn.h"
#include "instrument/http/pages/WebPages.h"
#include "instrument/http/pages/WebText.h"
#include "instrument/net/ConnectionWatch.h"
#include "instrument/net/RefusalLog.h"

#include <QHostAddress>
#include <QObject>
#include <QSocketNotifier>
#include <QString>
#include <QTimer>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

struct MHD_Daemon;
struct MHD_Connection;

class TWebServer : public QObject, public TWayIn {
public:
    static constexpr unsigned kMaxConnections = 32;
    static constexpr std::size_t kMaxStreams = 16;
    static constexpr std::size_t kConnectionMemory = 16 * 1024;
    static constexpr std::size_t kMaxBody = 4096;
    static constexpr unsigned kIdleSeconds = 10;
    static constexpr int kHeartbeatMs = 15000;
    static constexpr int kMaxPostMs = 10000;
    static constexpr std::size_t kMaxStreamBacklog = 64 * 1024;

    // The port taken when none is given: 80 where the program may bind it.
    static constexpr quint16 kDefaultPort = 80;
    // ... else this one.
    static constexpr quint16 kFallbackPort = 8080;

    // One generator of the board: its bridge, its port's device path, and
    // whether the port is open now.
    struct TGenerator {
        TScpiBridge* Bridge = nullptr;
        std::string Port;
        std::function<bool()> Open;
    };

    // `identity` names the instrument (the *IDN? fields, the generators'
    // devices, serial numbers and ports are filled in here, through the
    // command table); Served on `port` (0: a free one; -1: kDefaultPort
    // where it may be bound, else kFallbackPort, and no pages with a warning
    // when neither can be had).
    TWebServer(std::vector<TGenerator> generators, TWebIdentity identity, int port, QObject* parent = nullptr);
    ~TWebServer() override;

    EStart Start(const QHostAddress& address, std::string& error) override;
    // The welcome page for the first generator, http://host:8080/ (the port
    // left out when it is 80), and the live panel for the others,
    // http://host:8080/inst1/panel.
    std::string Resource(const std::string& host, std::size_t generator = 0) const override;
    quint16 Port() const { return fPort; }

    // The resource strings of generator k on `host` by the other ways in,
    // as the pages list them (set by the program).
    std::function<std::vector<std::string>(const std::string& host, std::size_t generator)> ResourcesFor;

    // How mDNS names the instrument now: shown by the pages, and its host
    // name ("board.local") taken in a request's Host as our own.
    void SetMdns(TWebMdns mdns);

    struct TRequest;
    struct TStream;

    // libmicrohttpd's callbacks (through plain functions of WebServer.cpp).
    bool Handle(MHD_Connection* connection, const char* url, const char* method, const char* uploadData,
                std::size_t* uploadDataSize, void** context);
    void Completed(void** context);
    void StreamClosed(TStream* stream);
    // An event stream's next bytes; 0 when it is suspended until there are.
    long ReadStream(TStream& stream, char* buffer, std::size_t max);
    // A connection began (`context` is its own) or ended; a request on it
    // ended, after which the next must come whole in time.
    void ConnectionStarted(MHD_Connection* connection, void** context);
    void ConnectionClosed(void** context);
    void RequestEnded(MHD_Connection* connection);

private:
    // Serves on `address`:`port`; false with the system's reason in `error`.
    bool Listen(const QHostAddress& address, quint16 port, std::string& error);
    // The pages served with GET and HEAD, each with its type and how it is made.
    // A generator's pages (its panel, its commands, its events) are under
    // /instK for generator K, and the first one's also without it.
    struct TPage {
        std::string_view Path;
        const char* Type;
        std::string (*Text)(TWebServer& server, MHD_Connection* connection, std::size_t generator);
        bool OfGenerator; // found under /instK too
    };
    // The page `path` names, and whose; nullptr for none.
    const TPage* FindPage(std::string_view path, std::size_t& generator) const;
    bool Serve(MHD_Connection* connection, TRequest& request, const TPage& page);
    bool Reply(MHD_Connection* connection, TRequest& request);
    bool OpenStream(MHD_Connection* connection, std::size_t generator);
    void RunLines(MHD_Connection* connection, TRequest& request);
    void Finish(TRequest& request);
    std::string Base(MHD_Connection* connection) const;
    // The identity as the client on `connection` reads it: the addresses it
    // may use, the one it reached first, and every generator's state now.
    TWebIdentity IdentityFor(MHD_Connection* connection) const;
    // The request on `connection` is whole: its clock stops.
    void RequestWhole(MHD_Connection* connection);
    // The request on connection `id` did not come whole in time.
    void TooSlow(int id);

    void Run();
    void Schedule();
    void Changed(std::size_t generator, const TScpiBridge::TChange& change);
    void Publish();
    // The state a page shows, as its stream's page sees it.
    std::string CurrentState(const TStream& stream) const;
    // The open stream of page `page` on `generator`'s panel; nullptr for none.
    const TStream* FindStream(std::string_view page, std::size_t generator) const;
    void Send(TStream& stream, const std::string& message);
    // A suspended stream: watched for its page's end; and resumed.
    void WatchForItsEnd(TStream& stream);
    void Resume(TStream& stream);
    void Broadcast(std::size_t generator, const std::string& message);
    void Heartbeat();

    // What the server keeps of each generator.
    struct TServed {
        TGenerator Generator;
        int Observer = 0;
        std::string LineError;
        std::uint64_t LineErrors = 0;
    };
    std::vector<TServed> fGenerators;
    TWebIdentity fIdentity;
    std::unique_ptr<TWebHosts> fHosts;
    std::vector<std::string> fHostNames; // what fHosts accepts, but for mDNS's name
    int fAskedPort;
    quint16 fPort = 0;
    int fListenFd = -1;
    MHD_Daemon* fDaemon = nullptr;
    std::unique_ptr<QSocketNotifier> fNotifier;
    QTimer fTimer;     // libmicrohttpd's next time-out
    QTimer fPublish;   // a change to send, once the loop is back
    QTimer fHeartbeat;
    std::set<TStream*> fStreams;
    std::set<TRequest*> fSuspended;
    bool fStopping = false;
    std::map<int, int> fPeers; // each connection's socket, by its number in fWatch
    int fNextPeer = 1;
    TConnectionWatch fWatch;
    TRefusalLog fCutOff{[this](const std::string& text) { Warn(text); }, "closed",
                        "a request not whole within " + TConnectionWatch::HalfSentText() + " (HTTP)"};
};

// The addresses served when listening on `address`: that address, or every
// address of the machine's interfaces that are up for 0.0.0.0 and ::.
std::vector<std::string> ServedAddresses(const QHostAddress& address);
