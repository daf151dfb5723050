// TScpiRawServer: SCPI over TCP (a raw socket, as LXI instruments serve on port
// 5025), one way into the instrument. Each client gets its own TScpiInstrument over the one shared
// generator.
//
// Design: the event loop never waits for the serial line. A command that
// sends a frequency hands it to the line writer (one thread, one queue, in
// the order commands were accepted) and its client's line stops there until
// the write has ended; that client's later commands wait behind it, in its
// order, while every other client is served at once: queries that need no
// line answer whatever the line is doing. Each client's answers therefore
// come in the order of its queries, never one meant for another.
//
// Sweeps and lists run on the same loop (TScpiSweepRunner), their steps
// through the same writer; *OPC? and *WAI park their client until the sweep
// has ended. All of that is shared with the other ways in (TScpiBridge); a
// client here is one TScpiSession fed from its socket.
//
// Sockets are plain non-blocking descriptors watched by the event loop
// (QTcpServer only listens), so that the bridge decides what a hang-up
// means: a client that shuts down its sending side still gets every answer
// before the connection is closed, and a client that has gone frees its
// place at once, also when the next client is already knocking. TCP_NODELAY
// sends answers at once, and TCP_QUICKACK, re-armed after every read,
// acknowledges a command at once, so that a client whose Nagle algorithm
// holds its next command until the last is acknowledged is not delayed.
//
// Bounds, so that no client can exhaust the bridge: at most kMaxClients
// connections; lines, queued lines and unread answers as TScpiInput bounds
// every client.
// There is no idle time-out: VISA sessions are commonly held open for hours.
// What frees a place (instrument/net/): keepalive drops a client that has
// vanished; a line left unfinished with no byte for 10 s closes its
// connection; when every place is taken, the client idle longest (30 s at
// least, with nothing running or unsent) gives its place to the new one, and
// only when none qualifies is the new one closed at once. Refusals are said
// once per interval, with a count.
#pragma once

#include "instrument/session/ScpiBridge.h"
#include "instrument/session/ScpiInput.h"
#include "instrument/session/ScpiSession.h"
#include "instrument/session/WayIn.h"
#include "instrument/net/ConnectionWatch.h"
#include "instrument/net/RefusalLog.h"

#include <QByteArray>
#include <QHostAddress>
#include <QObject>
#include <QString>
#include <QTcpServer>

#include <functional>
#include <map>
#include <memory>
#include <vector>

class QSocketNotifier;

// Listens and hands each accepted descriptor over as it is.
class TScpiListener : public QTcpServer {
public:
    std::function<void(qintptr)> OnConnection;

protected:
    void incomingConnection(qintptr descriptor) override { OnConnection(descriptor); }
};

class TScpiRawServer : public QObject, public TWayIn {
public:
    // Clients of each generator.
    static constexpr int kMaxClients = 16;

    // Serves generator k (its bridge `bridges[k]`) on port `port` + k of the
    // address it is started on (0: a free port each).
    TScpiRawServer(std::vector<TScpiBridge*> bridges, quint16 port, QObject* parent = nullptr);
    ~TScpiRawServer() override;

    EStart Start(const QHostAddress& address, std::string& error) override;
    // TCPIP::host::port::SOCKET.
    std::string Resource(const std::string& host, std::size_t generator = 0) const override;

    // Where generator k's socket listens (the real port when 0 was asked for).
    QHostAddress Address() const { return fListeners.front()->serverAddress(); }
    quint16 Port(std::size_t generator = 0) const { return fListeners.at(generator)->serverPort(); }

    int ClientCount(std::size_t generator) const;

private:
    struct TClient {
        TClient(TScpiBridge& bridge, std::size_t generator, int fd) : Fd(fd), Generator(generator), Session(bridge) {}
        int Fd;
        std::size_t Generator;
        QSocketNotifier* Reader = nullptr;
        QSocketNotifier* Writer = nullptr;
        TScpiSession Session;
        TScpiInput Input{Session};
        bool InputEnded = false;      // the client sends no more
        bool Gone = false;            // the client reads no more
    };

    void Accept(std::size_t generator, qintptr descriptor);
    void Readable(int id);
    // True when bytes came (or the input ended).
    bool Read(TClient& client);
    // A place for a new client: the one idle longest of `candidates` closed.
    bool FreeIdlest(const std::vector<int>& candidates);
    // A line left unfinished too long.
    void HalfSent(int id);
    // Runs what can run, sends what can be sent, and closes the connection
    // when nothing is left to do for a client that has gone.
    void Pump(int id);
    void Flush(TClient& client);
    void Remove(int id);

    std::vector<TScpiBridge*> fBridges;
    quint16 fPort;
    std::vector<std::unique_ptr<TScpiListener>> fListeners;
    std::map<int, std::unique_ptr<TClient>> fClients; // by an id never reused
    int fNextId = 1;
    TConnectionWatch fWatch;
    TRefusalLog fRefused{[this](const std::string& text) { Warn(text); }, "refused", "every place taken (raw socket)"};
    TRefusalLog fEvicted{[this](const std::string& text) { Warn(text); }, "closed",
                         "idle longest, their places given to new clients (raw socket)"};
    TRefusalLog fCutOff{[this](const std::string& text) { Warn(text); }, "closed",
                        "a line left unfinished for " + TConnectionWatch::HalfSentText() + " (raw socket)"};
};
