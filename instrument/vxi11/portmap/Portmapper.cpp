/*
 * Answers portmapper calls on port 111, or enters programs in the table of a portmapper that
 * already runs. TCP bytes go through each connection's record reader, datagrams come as whole
 * records, and both reach the same answering code, which knows no sockets. The connection map and
 * the watch's clocks are tied by a number given at accept, and an entry must leave both together.
 * The probe and the registration work without the server.
 */
#include "instrument/vxi11/portmap/Portmapper.h"

#include "instrument/net/Keepalive.h"

#include <netconfig.h>
#include <rpc/pmap_prot.h>
#include <rpc/rpcb_clnt.h>

#include <QNetworkDatagram>

#include <arpa/inet.h>
#include <cerrno>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

constexpr std::uint32_t kNull = 0;
constexpr std::uint32_t kGetPort = 3;
constexpr std::uint32_t kDump = 4;

// The largest datagram taken: a GETPORT call is 56 bytes; credentials of
// the largest size still fit.
constexpr qint64 kMaxDatagram = 1024;

// Replies a connection has not taken, beyond which it is not read.
constexpr qint64 kMaxUnsent = 64 * 1024;

} // namespace

// Checks run from the outside in: header, program, version, procedure. The first that fails picks
// the error, so a GETPORT of version 3 gets PROG_MISMATCH whatever its arguments.
std::string TPortmapAnswers::Answer(std::string_view record) const {
    TRpcCall call;
    switch (DecodeCall(record, call)) {
    case ERpcHeader::NotACall: return {};
    case ERpcHeader::BadVersion: return RpcVersionMismatch(call.Xid);
    case ERpcHeader::BadAuth: return RpcAuthError(call.Xid);
    case ERpcHeader::Call: break;
    }
    if (call.Program != kProgram) return RpcAcceptError(call.Xid, PROG_UNAVAIL);
    if (call.Version != kVersion) return RpcAcceptError(call.Xid, PROG_MISMATCH, kVersion, kVersion);
    switch (call.Procedure) {
    case kNull: return RpcSuccess(call.Xid, XdrRoutine(xdr_void), nullptr);
    case kGetPort: {
        pmap asked{};
        if (!DecodeArgs(call, XdrRoutine(xdr_pmap), &asked)) return RpcAcceptError(call.Xid, GARBAGE_ARGS);
        // Port 0 is the protocol's answer for a program that is not registered. The loop runs to
        // the end, so of two equal entries the later one counts.
        u_int port = 0;
        for (const TPortmapEntry& e : fEntries)
            if (e.Program == asked.pm_prog && e.Version == asked.pm_vers && e.Protocol == asked.pm_prot) port = e.Port;
        return RpcSuccess(call.Xid, XdrRoutine(xdr_u_int), &port);
    }
    case kDump: {
        // Sized once, so the addresses the nodes point to stay put; the reply is encoded before
        // the vector goes. Four entries link as 0, 1, 2, 3 and null, and take 24 + 4 * 20 + 4 =
        // 108 bytes with the reply's header.
        std::vector<pmaplist> list(fEntries.size());
        for (std::size_t i = 0; i < fEntries.size(); ++i) {
            list[i].pml_map = {fEntries[i].Program, fEntries[i].Version, fEntries[i].Protocol, fEntries[i].Port};
            list[i].pml_next = i + 1 < list.size() ? &list[i + 1] : nullptr;
        }
        pmaplist* head = list.empty() ? nullptr : list.data();
        return RpcSuccess(call.Xid, XdrRoutine(xdr_pmaplist), &head);
    }
    default: return RpcAcceptError(call.Xid, PROC_UNAVAIL);
    }
}

TPortmapper::TPortmapper(std::vector<TPortmapEntry> entries, QObject* parent)
    : QObject(parent), fAnswers([&] {
          // The portmapper lists itself under both protocols, so two programs passed in make a
          // DUMP of four.
          entries.push_back({TPortmapAnswers::kProgram, TPortmapAnswers::kVersion, IPPROTO_TCP, TPortmapAnswers::kPort});
          entries.push_back({TPortmapAnswers::kProgram, TPortmapAnswers::kVersion, IPPROTO_UDP, TPortmapAnswers::kPort});
          return entries;
      }()) {
    QObject::connect(&fTcp, &QTcpServer::newConnection, this, [this] { Accept(); });
    QObject::connect(&fUdp, &QUdpSocket::readyRead, this, [this] { ReadDatagrams(); });
    fWatch.OnDue = [this](int id) { HalfSent(id); };
}

TPortmapper::~TPortmapper() {
    for (auto& [socket, reader] : fConnections) {
        // Signals are cut before the delete, so nothing it emits runs a handler that uses the map
        // being walked.
        socket->disconnect();
        delete socket;
    }
}

bool TPortmapper::Listen(const QHostAddress& address) {
    if (!fTcp.listen(address, TPortmapAnswers::kPort)) {
        fError = fTcp.errorString();
        return false;
    }
    if (!fUdp.bind(address, TPortmapAnswers::kPort)) {
        fError = fUdp.errorString();
        fTcp.close();
        return false;
    }
    return true;
}

void TPortmapper::Accept() {
    while (QTcpSocket* socket = fTcp.nextPendingConnection()) {
        // The size is tested again in place of FreeIdlest's result: with 32 open, an eviction
        // leaves 31 and the new client fits; with none idle enough it is still 32 and the new
        // client is closed.
        if (static_cast<int>(fConnections.size()) >= kMaxConnections) FreeIdlest();
        if (static_cast<int>(fConnections.size()) >= kMaxConnections) {
            fRefused.Add(std::to_string(kMaxConnections) + " portmapper connections open already; closed the one from " +
                         socket->peerAddress().toString().toStdString());
            socket->abort();
            socket->deleteLater();
            continue;
        }
        Keepalive::Set(static_cast<int>(socket->socketDescriptor())); // a client that vanishes is dropped
        // A bounded buffer lets a pause in Read reach the client: once 16 KiB wait here, Qt stops
        // taking bytes from the system.
        socket->setReadBufferSize(16 * 1024);
        const int id = fNextId++;
        fConnections.emplace(socket, TConnection{TRpcRecordReader{}, id});
        fWatch.Opened(id);
        QObject::connect(socket, &QTcpSocket::readyRead, this, [this, socket] { Read(socket); });
        // Replies leaving the send buffer resume a paused Read. Queued, so that a write inside
        // Read cannot start a second Read within the first.
        QObject::connect(socket, &QTcpSocket::bytesWritten, this, [this, socket] { Read(socket); },
                         Qt::QueuedConnection);
        // Queued as well, because Read holds an iterator into the map while it writes, and an
        // erase during that would leave it dangling.
        QObject::connect(
            socket, &QTcpSocket::disconnected, this,
            [this, socket] {
                const auto it = fConnections.find(socket);
                if (it != fConnections.end()) fWatch.Closed(it->second.Id);
                fConnections.erase(socket);
                socket->disconnect();
                socket->deleteLater();
            },
            Qt::QueuedConnection);
        // Bytes that came before readyRead was connected would otherwise wait for the next signal.
        Read(socket);
    }
}

void TPortmapper::Read(QTcpSocket* socket) {
    // A client that does not read its replies is read no further (TCP then
    // holds it back) until it does.
    while (socket->bytesAvailable() > 0 && socket->bytesToWrite() < kMaxUnsent) {
        const auto it = fConnections.find(socket);
        if (it == fConnections.end()) return;
        const QByteArray bytes = socket->read(16 * 1024);
        // One read may complete several calls or none; replies go out in the order of the calls.
        // The unsent limit is tested between reads, so the replies to one 16 KiB read may pass it.
        for (const std::string& record : it->second.Reader.Feed(std::string_view(bytes.constData(), bytes.size()))) {
            const std::string reply = fAnswers.Answer(record);
            if (reply.empty()) continue;
            const std::string framed = RpcFrame(reply);
            socket->write(framed.data(), static_cast<qint64>(framed.size()));
            fWatch.Sent(it->second.Id);
        }
        if (it->second.Reader.Broken()) {
            Close(socket);
            return;
        }
        // Part of a call starts the half-sent clock; a call ended stops it.
        fWatch.Received(it->second.Id, it->second.Reader.Buffered() > 0);
    }
}

void TPortmapper::Close(QTcpSocket* socket) {
    const auto it = fConnections.find(socket);
    if (it == fConnections.end()) return;
    fWatch.Closed(it->second.Id);
    fConnections.erase(it);
    // Signals go first so that abort does not bring on the disconnected handler; abort drops
    // unsent replies. The object is deleted later because Close may run inside one of this
    // socket's own signals.
    socket->disconnect();
    socket->abort();
    socket->deleteLater();
}

bool TPortmapper::FreeIdlest() {
    std::vector<int> candidates;
    std::map<int, QTcpSocket*> sockets;
    for (const auto& [socket, c] : fConnections) {
        candidates.push_back(c.Id);
        sockets[c.Id] = socket;
    }
    const std::optional<int> idlest =
        fWatch.Idlest(candidates, [&sockets](int id) { return sockets.at(id)->bytesToWrite() > 0; });
    if (!idlest) return false;
    QTcpSocket* socket = sockets.at(*idlest);
    fEvicted.Add("gave the place of the portmapper connection from " + socket->peerAddress().toString().toStdString() +
                 ", idle for " + TConnectionWatch::Seconds(fWatch.Idle(*idlest)) + ", to a new one");
    Close(socket);
    return true;
}

void TPortmapper::HalfSent(int id) {
    for (const auto& [socket, c] : fConnections) {
        if (c.Id != id) continue;
        // Not the client's delay: it is not read while it leaves replies unread.
        if (socket->bytesToWrite() >= kMaxUnsent) {
            fWatch.StartClock(id);
            return;
        }
        fCutOff.Add("closed the portmapper connection from " + socket->peerAddress().toString().toStdString() +
                    ": a call left unfinished for " + TConnectionWatch::HalfSentText());
        // Close erases the entry the loop stands on, so the return must follow at once.
        Close(socket);
        return;
    }
}

void TPortmapper::ReadDatagrams() {
    while (fUdp.hasPendingDatagrams()) {
        const QNetworkDatagram datagram = fUdp.receiveDatagram(kMaxDatagram);
        if (!datagram.isValid()) continue;
        const QByteArray data = datagram.data();
        // A datagram is one whole record: no fragment header comes with it and none goes on the
        // reply.
        const std::string reply = fAnswers.Answer(std::string_view(data.constData(), data.size()));
        if (reply.empty()) continue;
        fUdp.writeDatagram(reply.data(), static_cast<qint64>(reply.size()), datagram.senderAddress(),
                           datagram.senderPort());
    }
}

bool PortmapperAnswers(int timeoutMs) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(TPortmapAnswers::kPort);
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bool connected = ::connect(fd, reinterpret_cast<const sockaddr*>(&to), sizeof to) == 0;
    // poll reports the socket when the attempt ends, well or badly, and SO_ERROR tells which. On a
    // timeout `connected` stays false. No call is sent: an accepted connection counts as an
    // answer.
    if (!connected && errno == EINPROGRESS) {
        pollfd p{fd, POLLOUT, 0};
        if (::poll(&p, 1, timeoutMs) == 1) {
            int error = 0;
            socklen_t size = sizeof error;
            connected = ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size) == 0 && error == 0;
        }
    }
    ::close(fd);
    return connected;
}

namespace {

// Registers one program with rpcbind as the portmapper's SET does: on every
// address of the machine, at `port`.
bool RegisterOne(const TPortmapEntry& e) {
    netconfig* transport = getnetconfigent(e.Protocol == IPPROTO_UDP ? "udp" : "tcp");
    if (!transport) return false;
    sockaddr_in at{};
    at.sin_family = AF_INET;
    at.sin_port = htons(e.Port);
    at.sin_addr.s_addr = htonl(INADDR_ANY);
    netbuf address{sizeof at, sizeof at, &at};
    const bool done = rpcb_set(e.Program, e.Version, transport, &address);
    freenetconfigent(transport);
    return done;
}

} // namespace

bool TPortmapRegistration::Register(const std::vector<TPortmapEntry>& entries) {
    for (const TPortmapEntry& e : entries) {
        // rpcbind refuses a program another process has registered (or one
        // that was killed left behind): nothing of ours is kept then.
        if (!RegisterOne(e)) {
            for (const TPortmapEntry& r : fRegistered) rpcb_unset(r.Program, r.Version, nullptr);
            fRegistered.clear();
            return false;
        }
        // Noted as soon as it is in, so that a refusal of the second entry takes back just the
        // first.
        fRegistered.push_back(e);
    }
    return true;
}

TPortmapRegistration::~TPortmapRegistration() {
    for (const TPortmapEntry& e : fRegistered) rpcb_unset(e.Program, e.Version, nullptr);
}
