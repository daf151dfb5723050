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

class TWebServer : public QObject {
public:
    static constexpr unsigned kMaxConnections = 32;
    static constexpr std::size_t kMaxStreams = 16;
    static constexpr std::size_t kConnectionMemory = 16 * 1024;
    static constexpr std::size_t kMaxBody = 4096;
    static constexpr unsigned kIdleSeconds = 10;
    static constexpr int kHeartbeatMs = 15000;
    static constexpr int kMaxPostMs = 10000;
    static constexpr std::size_t kMaxStreamBacklog = 64 * 1024;

    // `identity` names the instrument (its *IDN? fields are filled in here,
    // through the command table); `generatorOpen` tells whether the
    // generator's port is open now.
    TWebServer(TScpiBridge& bridge, TWebIdentity identity, std::function<bool()> generatorOpen,
               QObject* parent = nullptr);
    ~TWebServer() override;

    // Starts serving on `address`:`port` (0: a free port). False with the
    // system's reason in `error`; `errorCode` is its errno (EACCES when the
    // port is privileged).
    bool Listen(const QHostAddress& address, quint16 port, std::string& error, int& errorCode);
    quint16 Port() const { return fPort; }
    // http://127.0.0.1:8080/ (the port left out when it is 80).
    QString Url() const;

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
    bool Serve(MHD_Connection* connection, TRequest& request, const std::string& path, bool head);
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
    QHostAddress fAddress;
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
