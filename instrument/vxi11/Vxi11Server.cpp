/*
 * Moves bytes between Qt sockets and the VXI-11 device, with an integer id standing for a
 * connection on both sides. Bytes run from Accept through Read, which cuts them into records for
 * the device; replies come back through the Send callback, often while Read is still in its loop.
 * The connection map is what ties this together: signals and callbacks carry the id and look it up
 * again, so one that arrives after Drop finds nothing and returns. Ids count upwards and are not
 * handed out again, so a late event cannot hit a newer connection.
 */
#include "instrument/vxi11/Vxi11Server.h"

#include "instrument/net/Keepalive.h"

#include <QTimer>


namespace {

// How long the interrupt channel may take to connect.
constexpr int kInterruptConnectMs = 3000;

} // namespace

// The device's callbacks are set before the listening sockets are connected, so they are in place
// when the first record arrives.
TVxi11Server::TVxi11Server(std::vector<TScpiBridge*> devices, QObject* parent)
    : QObject(parent), fDevice(std::move(devices)) {
    fDevice.Send = [this](int conn, std::string record) {
        const auto it = fConnections.find(conn);
        if (it == fConnections.end()) return;
        const std::string framed = RpcFrame(record);
        it->second.Socket->write(framed.data(), static_cast<qint64>(framed.size()));
        // Sent now rather than on the loop's next turn: the client waits for it.
        it->second.Socket->flush();
        fWatch.Sent(conn);
        // Reading stopped while too many records were held: it goes on once
        // the device has taken them.
        if (it->second.Throttled)
            QMetaObject::invokeMethod(this, [this, conn] { Read(conn); }, Qt::QueuedConnection);
    };
    fDevice.OpenInterrupt = [this](int conn, std::uint32_t address, std::uint16_t port, std::function<void(bool)> done) {
        OpenInterrupt(conn, address, port, std::move(done));
    };
    // A request for a channel already closed is dropped silently. Unlike a reply it is not
    // flushed: nobody waits for it, and it leaves on the loop's next turn.
    fDevice.SendInterrupt = [this](int conn, std::string record) {
        const auto it = fInterrupts.find(conn);
        if (it == fInterrupts.end()) return;
        const std::string framed = RpcFrame(record);
        it->second->write(framed.data(), static_cast<qint64>(framed.size()));
    };
    fDevice.CloseInterrupt = [this](int conn) { CloseInterrupt(conn); };
    fCore.setMaxPendingConnections(kMaxConnections);
    fAbort.setMaxPendingConnections(kMaxConnections);
    fWatch.OnDue = [this](int id) { HalfSent(id); };
    QObject::connect(&fCore, &QTcpServer::newConnection, this,
                     [this] { Accept(fCore, TVxi11Device::EChannel::Core); });
    QObject::connect(&fAbort, &QTcpServer::newConnection, this,
                     [this] { Accept(fAbort, TVxi11Device::EChannel::Abort); });
}

// Signals are cut before each delete, because closing a socket emits disconnected and would call
// back into an object being torn down.
TVxi11Server::~TVxi11Server() {
    for (auto& [conn, socket] : fInterrupts) {
        socket->disconnect();
        delete socket;
    }
    fInterrupts.clear();
    for (auto& [id, c] : fConnections) {
        c.Socket->disconnect();
        delete c.Socket;
    }
    fConnections.clear();
}

// Both channels listen or neither does: when the abort port is refused, the core port is closed
// again. Connections are accepted from the event loop, so AbortPort is set before a client can ask
// for a link.
bool TVxi11Server::Listen(const QHostAddress& address, quint16 corePort) {
    if (!fCore.listen(address, corePort)) {
        fError = fCore.errorString();
        return false;
    }
    if (!fAbort.listen(address, 0)) {
        fError = fAbort.errorString();
        fCore.close();
        return false;
    }
    fDevice.AbortPort = fAbort.serverPort();
    return true;
}

void TVxi11Server::Accept(QTcpServer& server, TVxi11Device::EChannel channel) {
    // One newConnection signal may stand for several clients, so the queue is emptied.
    while (QTcpSocket* socket = server.nextPendingConnection()) {
        int open = 0;
        for (const auto& [id, c] : fConnections) open += c.Channel == channel;
        // Places are counted per channel. With 32 open, a freed one brings the count to 31 and the
        // newcomer is taken; with none to free it stays 32 and the newcomer is closed.
        if (open >= kMaxConnections && FreeIdlest(channel)) --open;
        if (open >= kMaxConnections) {
            fRefused.Add(std::to_string(kMaxConnections) + " VXI-11 connections open already; closed the one from " +
                         socket->peerAddress().toString().toStdString());
            socket->abort();
            socket->deleteLater();
            continue;
        }
        const int id = fNextId++;
        fWatch.Opened(id);
        Keepalive::Set(static_cast<int>(socket->socketDescriptor())); // a client that vanishes is dropped
        socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
        // Beyond this the kernel holds the client back.
        socket->setReadBufferSize(64 * 1024);
        bool ok = false;
        const quint32 peer = socket->peerAddress().toIPv4Address(&ok);
        TConnection& c = fConnections[id];
        c.Socket = socket;
        c.Channel = channel;
        // The device must know the connection before its first record, which the Read at the end
        // of this loop may already deliver.
        fDevice.Opened(id, channel, ok ? peer : 0);
        QObject::connect(socket, &QTcpSocket::readyRead, this, [this, id] { Read(id); });
        // Queued: a reply's flush reports its bytes while records are still
        // being run, and they must run in their order.
        QObject::connect(
            socket, &QTcpSocket::bytesWritten, this,
            [this, id] {
                const auto it = fConnections.find(id);
                if (it != fConnections.end() && it->second.Throttled) Read(id);
            },
            Qt::QueuedConnection);
        // Queued, so that a disconnect noticed during a write or flush does not erase the
        // connection under a Read still using it.
        QObject::connect(socket, &QTcpSocket::disconnected, this, [this, id] { Drop(id); }, Qt::QueuedConnection);
        // Bytes that came before readyRead was connected are not announced again.
        if (socket->bytesAvailable() > 0) Read(id);
    }
}

// Reads until the socket is empty or the connection is throttled. Bytes left behind by throttling
// raise no new readyRead, so a reply sent or bytes written must call this again. The bounds are
// checked between chunks, so one chunk of up to 16 KiB may carry the held records past them.
void TVxi11Server::Read(int id) {
    const auto it = fConnections.find(id);
    if (it == fConnections.end()) return;
    QTcpSocket* socket = it->second.Socket;
    char buffer[16 * 1024];
    for (;;) {
        // A client that sends calls faster than it reads their replies is
        // read no further until it has caught up.
        it->second.Throttled = fDevice.HeldBytes(id) >= TVxi11Device::kMaxHeldBytes ||
                               socket->bytesToWrite() >= kMaxUnsent;
        if (it->second.Throttled) break;
        const qint64 n = socket->read(buffer, sizeof buffer);
        if (n <= 0) break;
        for (std::string& record : it->second.Reader.Feed(std::string_view(buffer, static_cast<std::size_t>(n)))) {
            fDevice.Record(id, std::move(record));
            // Running a record can end this very connection; the iterator and the socket are then
            // no longer usable.
            if (!fConnections.count(id)) return;
        }
        // Part of a record starts the half-sent clock; a record ended stops it.
        fWatch.Received(id, it->second.Reader.Buffered() > 0);
        if (it->second.Reader.Broken()) {
            if (Warn)
                Warn("a VXI-11 record from " + socket->peerAddress().toString().toStdString() + " is longer than " +
                     std::to_string(TRpcRecordReader::kMaxRecord) + " bytes; closed the connection");
            Drop(id);
            return;
        }
    }
}

// The entry goes first, so anything the device sends to this id from Closed is discarded and a
// second Drop does nothing. Signals are cut before abort, which would emit disconnected, and
// deletion is deferred because the caller may be inside one of the socket's own signals.
void TVxi11Server::Drop(int id) {
    const auto it = fConnections.find(id);
    if (it == fConnections.end()) return;
    QTcpSocket* socket = it->second.Socket;
    fConnections.erase(it);
    fWatch.Closed(id);
    socket->disconnect();
    socket->abort();
    socket->deleteLater();
    fDevice.Closed(id);
}

bool TVxi11Server::FreeIdlest(TVxi11Device::EChannel channel) {
    std::vector<int> candidates;
    for (const auto& [id, c] : fConnections)
        if (c.Channel == channel) candidates.push_back(id);
    // A client that has not yet taken its replies counts as busy, even if the device is done with
    // it.
    const std::optional<int> idlest = fWatch.Idlest(candidates, [this](int id) {
        return fDevice.Busy(id) || fConnections.at(id).Socket->bytesToWrite() > 0;
    });
    if (!idlest) return false;
    // The text is built before Drop, which removes the socket and the watch's entry it reads from.
    fEvicted.Add("gave the place of the VXI-11 connection from " +
                 fConnections.at(*idlest).Socket->peerAddress().toString().toStdString() + ", idle for " +
                 TConnectionWatch::Seconds(fWatch.Idle(*idlest)) + ", to a new one");
    Drop(*idlest);
    return true;
}

void TVxi11Server::HalfSent(int id) {
    const auto it = fConnections.find(id);
    if (it == fConnections.end()) return;
    // Not the client's delay: it is not read while its calls wait.
    if (it->second.Throttled) {
        // The clock starts afresh, so the client gets a full period again.
        fWatch.StartClock(id);
        return;
    }
    fCutOff.Add("closed the VXI-11 connection from " + it->second.Socket->peerAddress().toString().toStdString() +
                ": a record left unfinished for " + TConnectionWatch::HalfSentText());
    Drop(id);
}

// Connected, error and timeout race, and the first one settles the outcome through a flag they
// share, so done runs at most once. A connect after 1 s, for instance, leaves the timer at 3 s
// with nothing to do.
void TVxi11Server::OpenInterrupt(int conn, std::uint32_t address, std::uint16_t port, std::function<void(bool)> done) {
    auto* socket = new QTcpSocket(this);
    fInterrupts[conn] = socket;
    auto answered = std::make_shared<bool>(false);
    auto finish = [this, conn, socket, answered, done](bool opened) {
        if (*answered) return;
        *answered = true;
        if (!opened) {
            const auto it = fInterrupts.find(conn);
            // The entry is removed only if it is still this socket: a later attempt for the same
            // connection may have taken its place.
            if (it != fInterrupts.end() && it->second == socket) fInterrupts.erase(it);
            socket->disconnect();
            socket->abort();
            socket->deleteLater();
        }
        done(opened);
    };
    QObject::connect(socket, &QTcpSocket::connected, socket, [finish] { finish(true); });
    QObject::connect(socket, &QTcpSocket::errorOccurred, socket, [finish] { finish(false); });
    // Whatever the client answers to a service request is not needed.
    QObject::connect(socket, &QTcpSocket::readyRead, socket, [socket] { socket->readAll(); });
    // Tied to the socket, so the timer does not fire once the socket is deleted.
    QTimer::singleShot(kInterruptConnectMs, socket, [finish] { finish(false); });
    socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    socket->connectToHost(QHostAddress(address), port);
}

// Closes at once: abort discards requests not yet written. A connection without an interrupt
// channel is left alone.
void TVxi11Server::CloseInterrupt(int conn) {
    const auto it = fInterrupts.find(conn);
    if (it == fInterrupts.end()) return;
    QTcpSocket* socket = it->second;
    fInterrupts.erase(it);
    socket->disconnect();
    socket->abort();
    socket->deleteLater();
}
