// TVxi11Server: the sockets of VXI-11 on the bridge's event loop. The core
// channel and the abort channel listen on ports of their own on the listen
// address; each connection's bytes are cut into RPC records and handed to
// TVxi11Device, whose replies go back the same way. The interrupt channel is
// a connection the bridge opens to the client's own RPC server when asked.
//
// Bounds: at most kMaxConnections connections on each channel; when all are
// taken, the connection idle longest (30 s at least, holding nothing: see
// TVxi11Device::Busy) gives its place to the new one, else the new one is
// closed at once (said once per interval, with a count). Keepalive drops a
// client that has vanished, and part of a record with no byte for 10 s
// closes its connection (instrument/net/). A connection whose record is
// longer than the device could
// take, or whose held records pass the device's bound, is read no further or
// closed; one that leaves more than kMaxUnsent bytes of replies unread is
// read no further until it takes them; nothing of one connection delays
// another.
#pragma once

#include "instrument/vxi11/rpc/RpcRecord.h"
#include "instrument/session/WayIn.h"
#include "instrument/vxi11/Vxi11Device.h"
#include "instrument/net/ConnectionWatch.h"
#include "instrument/net/RefusalLog.h"

#include <QHostAddress>
#include <QObject>
#include <QTcpServer>
#include <QTcpSocket>

#include <map>
#include <memory>

class TVxi11Server : public QObject {
public:
    static constexpr int kMaxConnections = 32;
    // Replies a connection has not taken yet, beyond which it is not read.
    static constexpr qint64 kMaxUnsent = 256 * 1024;

    // Device k (inst<k>) is the generator of `devices[k]`.
    explicit TVxi11Server(std::vector<TScpiBridge*> devices, QObject* parent = nullptr);
    ~TVxi11Server() override;

    // Listens on `address`, the core channel on `corePort` (0: a free one)
    // and the abort channel on a free port. False with ErrorString() when
    // refused.
    bool Listen(const QHostAddress& address, quint16 corePort);
    QString ErrorString() const { return fError; }
    quint16 CorePort() const { return fCore.serverPort(); }
    quint16 AbortPort() const { return fAbort.serverPort(); }

    TVxi11Device& Device() { return fDevice; }

    // Connections refused or closed for breaking a bound.
    TWayIn::TWarn Warn;

private:
    struct TConnection {
        QTcpSocket* Socket = nullptr;
        TRpcRecordReader Reader;
        TVxi11Device::EChannel Channel = TVxi11Device::EChannel::Core;
        bool Throttled = false; // left unread while its held records are too many
    };

    void Accept(QTcpServer& server, TVxi11Device::EChannel channel);
    void Read(int id);
    void Drop(int id);
    // A place on `channel` for a new connection: the one idle longest closed.
    bool FreeIdlest(TVxi11Device::EChannel channel);
    // A record left unfinished too long.
    void HalfSent(int id);
    void OpenInterrupt(int conn, std::uint32_t address, std::uint16_t port, std::function<void(bool)> done);
    void CloseInterrupt(int conn);

    TVxi11Device fDevice;
    QTcpServer fCore;
    QTcpServer fAbort;
    QString fError;
    std::map<int, TConnection> fConnections;
    std::map<int, QTcpSocket*> fInterrupts; // by the core connection that asked
    int fNextId = 1;
    TConnectionWatch fWatch;
    TRefusalLog fRefused{[this](const std::string& text) { if (Warn) Warn(text); }, "refused",
                         "every place taken (VXI-11)"};
    TRefusalLog fEvicted{[this](const std::string& text) { if (Warn) Warn(text); }, "closed",
                         "idle longest, their places given to new clients (VXI-11)"};
    TRefusalLog fCutOff{[this](const std::string& text) { if (Warn) Warn(text); }, "closed",
                        "a record left unfinished for " + TConnectionWatch::HalfSentText() + " (VXI-11)"};
};
