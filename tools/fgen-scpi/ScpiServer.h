// TScpiServer: SCPI over TCP (a raw socket, as LXI instruments serve on port
// 5025). Each client gets its own TScpiInstrument over the one shared
// generator. Everything runs on the thread's event loop: a client that sends
// nothing costs nothing and holds no one up, and the lines of all clients are
// executed one at a time, whole, in the order they arrive.
//
// Bounds, so that no client can exhaust the bridge:
// - at most kMaxClients connections; one more is closed at once;
// - a line (without its LF, or CR LF) of at most kMaxLine bytes; a longer one
//   puts -363 "Input buffer overrun" into its client's error queue and is
//   dropped up to its LF, none of it executed;
// - a client's unread answers are kept up to kMaxPendingOutput bytes; beyond
//   that its input is left unread (TCP then holds the client back) until it
//   reads its answers.
// There is no idle time-out: VISA sessions are commonly held open for hours.
#pragma once

#include "tools/fgen-scpi/ScpiGenerator.h"
#include "tools/fgen-scpi/ScpiInstrument.h"

#include <QByteArray>
#include <QHostAddress>
#include <QObject>
#include <QString>
#include <QTcpServer>

#include <list>

class QTcpSocket;

class TScpiServer : public QObject {
public:
    static constexpr int kMaxClients = 16;
    static constexpr qsizetype kMaxLine = 4096;
    static constexpr qint64 kMaxPendingOutput = 64 * 1024;

    explicit TScpiServer(TScpiGenerator& generator, QObject* parent = nullptr);
    ~TScpiServer() override;

    // Starts listening; false with ErrorString() when the address is refused.
    bool Listen(const QHostAddress& address, quint16 port);
    QString ErrorString() const { return fServer.errorString(); }
    // Where it listens (the real port when 0 was asked for).
    QHostAddress Address() const { return fServer.serverAddress(); }
    quint16 Port() const { return fServer.serverPort(); }

    int ClientCount() const { return static_cast<int>(fClients.size()); }

private:
    struct TClient {
        explicit TClient(TScpiGenerator& generator) : Instrument(generator) {}
        QTcpSocket* Socket = nullptr;
        TScpiInstrument Instrument;
        QByteArray Line;         // the line being received, its LF not yet here
        bool Overrun = false;    // the line grew too long: drop it up to its LF
    };

    void Accept();
    void Serve(TClient& client);
    void EndLine(TClient& client);
    void Remove(TClient& client);

    TScpiGenerator& fGenerator;
    QTcpServer fServer;
    std::list<TClient> fClients; // stable addresses: the sockets' handlers hold them
};

// An address and a port as people write them: "127.0.0.1:5025", "[::1]:5025".
QString HostAndPort(const QHostAddress& address, quint16 port);
