// How VXI-11 clients find the bridge: through the portmapper on port 111,
// which a VISA asks for the core channel's port and which `lxi discover`
// asks by a broadcast.
//
// Where the machine's rpcbind answers, the bridge registers its programs
// with it and takes them back when it ends (TPortmapRegistration). Where
// none answers and the bridge may bind port 111, it answers as the
// portmapper itself (TPortmapper), on TCP and UDP, for its own programs
// only: NULL, GETPORT and DUMP of version 2; SET and UNSET are refused
// (nobody else registers here), other versions get PROG_MISMATCH.
//
// Its TCP connections follow the rules of every way in (instrument/net/):
// keepalive, part of a call with no byte for 10 s closes its connection, and
// when all kMaxConnections places are taken the connection idle longest (30 s
// at least, with no reply unsent) gives its place, else the new one is
// closed (said once per interval, with a count).
#pragma once

#include "instrument/net/ConnectionWatch.h"
#include "instrument/net/RefusalLog.h"
#include "instrument/vxi11/rpc/RpcRecord.h"

#include <QHostAddress>
#include <QObject>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUdpSocket>

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

// One program a client may ask for.
struct TPortmapEntry {
    std::uint32_t Program;
    std::uint32_t Version;
    std::uint32_t Protocol; // IPPROTO_TCP or IPPROTO_UDP
    std::uint16_t Port;
};

// The portmapper's answers, from call records to reply records; no sockets.
class TPortmapAnswers {
public:
    static constexpr std::uint32_t kProgram = 100000;
    static constexpr std::uint32_t kVersion = 2;
    static constexpr std::uint16_t kPort = 111;

    explicit TPortmapAnswers(std::vector<TPortmapEntry> entries) : fEntries(std::move(entries)) {}
    // The reply to `record`; empty when it deserves none (not a call).
    std::string Answer(std::string_view record) const;

private:
    std::vector<TPortmapEntry> fEntries;
};

class TPortmapper : public QObject {
public:
    static constexpr int kMaxConnections = 32;

    TPortmapper(std::vector<TPortmapEntry> entries, QObject* parent = nullptr);
    ~TPortmapper() override;
    // Binds port 111 of `address` on TCP and UDP; false with ErrorString()
    // when either is refused (then neither is kept).
    bool Listen(const QHostAddress& address);
    QString ErrorString() const { return fError; }

    // Connections refused or closed.
    std::function<void(const std::string& text)> Warn;

private:
    struct TConnection {
        TRpcRecordReader Reader;
        int Id = 0; // for its clocks
    };

    void Accept();
    void Read(QTcpSocket* socket);
    void ReadDatagrams();
    void Close(QTcpSocket* socket);
    bool FreeIdlest();
    void HalfSent(int id);

    TPortmapAnswers fAnswers;
    QTcpServer fTcp;
    QUdpSocket fUdp;
    QString fError;
    std::map<QTcpSocket*, TConnection> fConnections;
    int fNextId = 1;
    TConnectionWatch fWatch;
    TRefusalLog fRefused{[this](const std::string& text) { if (Warn) Warn(text); }, "refused",
                         "every place taken (portmapper)"};
    TRefusalLog fEvicted{[this](const std::string& text) { if (Warn) Warn(text); }, "closed",
                         "idle longest, their places given to new clients (portmapper)"};
    TRefusalLog fCutOff{[this](const std::string& text) { if (Warn) Warn(text); }, "closed",
                        "a call left unfinished for " + TConnectionWatch::HalfSentText() + " (portmapper)"};
};

// Whether something answers on 127.0.0.1:111 (the machine's rpcbind, or
// another portmapper) within `timeoutMs`.
bool PortmapperAnswers(int timeoutMs = 500);

// The programs registered with the machine's rpcbind while it lives.
class TPortmapRegistration {
public:
    // Registers every entry; false (and nothing kept) when rpcbind refuses
    // one, e.g. because another program holds it.
    bool Register(const std::vector<TPortmapEntry>& entries);
    ~TPortmapRegistration();

private:
    std::vector<TPortmapEntry> fRegistered;
};
