// TWebServer: the instrument in a browser. It serves, over HTTP on the
// bridge's listen address, the LXI identification document
// (/lxi/identification), a welcome page (/) and a live panel (/panel) that
// sets the generator as any SCPI client does: each POST to /panel/scpi is one
// client of the bridge (a TScpiSession) running the lines the page sends, so
// the page can do nothing a SCPI client cannot. The panel follows the
// instrument through server-sent events (/panel/events): whenever anything a
// client did changes what it shows, every open panel hears of it at once.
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
// - kIdleSeconds without a byte and a connection is closed, so a request sent
//   slowly holds a place for that long only after its last byte; event
//   streams carry a comment every kHeartbeatMs so that a closed page is found.
// - a POST is answered within kMaxPostMs (504 after that, its lines given up
//   when they wait for a sweep).
#pragma once

#include "instrument/session/ScpiBridge.h"
#include "instrument/session/WayIn.h"
#include "instrument/http/pages/WebPages.h"
#include "instrument/http/pages/WebText.h"

#include <QHostAddress>
#include <QObject>
#include <QSocketNotifier>
#include <QString>
#include <QTimer>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <string>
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

    // `identity` names the instrument (its *IDN? fields are filled in here,
    // through the command table); `generatorOpen` tells whether the
    // generator's port is open now. Served on `port` (0: a free one; -1:
    // kDefaultPort where it may be bound, else kFallbackPort, and no pages
    // with a warning when neither can be had).
    TWebServer(TScpiBridge& bridge, TWebIdentity identity, std::function<bool()> generatorOpen, int port,
               QObject* parent = nullptr);
    ~TWebServer() override;

    EStart Start(const QHostAddress& address, std::string& error) override;
    // http://host:8080/ (the port left out when it is 80); on a wildcard
    // address the machine's host name.
    std::string Resource(const std::string& host) const override;
    quint16 Port() const { return fPort; }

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

private:
    // Serves on `address`:`port`; false with the system's reason in `error`.
    bool Listen(const QHostAddress& address, quint16 port, std::string& error);
    // The pages served with GET and HEAD, each with its type and how it is made.
    struct TPage {
        std::string_view Path;
        const char* Type;
        std::string (*Text)(TWebServer& server, MHD_Connection* connection);
    };
    static const TPage* FindPage(std::string_view path);
    bool Serve(MHD_Connection* connection, TRequest& request, const TPage& page);
    bool Reply(MHD_Connection* connection, TRequest& request);
    bool OpenStream(MHD_Connection* connection);
    void RunLines(MHD_Connection* connection, TRequest& request);
    void Finish(TRequest& request);
    std::string Base(MHD_Connection* connection) const;

    void Run();
    void Schedule();
    void Changed(const TScpiBridge::TChange& change);
    void Publish();
    std::string CurrentState() const;
    void Broadcast(const std::string& message);

    TScpiBridge& fBridge;
    TWebIdentity fIdentity;
    std::function<bool()> fGeneratorOpen;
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
    int fObserver = 0;
    std::set<TStream*> fStreams;
    std::set<TRequest*> fSuspended;
    std::string fLastState;
    std::string fLineError;
    std::uint64_t fLineErrors = 0;
    bool fStopping = false;
};

// The addresses served when listening on `address`: that address, or every
// address of the machine's interfaces that are up for 0.0.0.0 and ::.
std::vector<std::string> ServedAddresses(const QHostAddress& address);
