#include "tools/fgen-scpi/ScpiServer.h"

#include "tools/fgen-scpi/ScpiErrorQueue.h"

#include <QTcpSocket>

#include <cstdio>

namespace {
// What is read from a socket at once. Qt keeps at most this much unread, so
// a client that is held back waits in the kernel's buffers, not in ours.
constexpr qint64 kReadChunk = 4096;

QString PeerName(const QTcpSocket& socket) { return HostAndPort(socket.peerAddress(), socket.peerPort()); }
} // namespace

QString HostAndPort(const QHostAddress& address, quint16 port) {
    const QString host =
        address.protocol() == QAbstractSocket::IPv6Protocol ? "[" + address.toString() + "]" : address.toString();
    return host + ":" + QString::number(port);
}

TScpiServer::TScpiServer(TScpiGenerator& generator, QObject* parent) : QObject(parent), fGenerator(generator) {
    QObject::connect(&fServer, &QTcpServer::newConnection, this, [this] { Accept(); });
}

TScpiServer::~TScpiServer() {
    fServer.close();
    for (TClient& c : fClients) {
        QObject::disconnect(c.Socket, nullptr, this, nullptr);
        c.Socket->abort();
        delete c.Socket;
    }
}

bool TScpiServer::Listen(const QHostAddress& address, quint16 port) { return fServer.listen(address, port); }

void TScpiServer::Accept() {
    while (QTcpSocket* socket = fServer.nextPendingConnection()) {
        if (ClientCount() >= kMaxClients) {
            std::fprintf(stderr, "fgen-scpi: %d clients connected already; closed the connection from %s\n",
                         kMaxClients, PeerName(*socket).toUtf8().constData());
            socket->abort();
            socket->deleteLater();
            continue;
        }
        TClient& client = fClients.emplace_back(fGenerator);
        client.Socket = socket;
        socket->setReadBufferSize(kReadChunk);
        // Answers are short and expected at once.
        socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
        QObject::connect(socket, &QTcpSocket::readyRead, this, [this, &client] { Serve(client); });
        // Input held back while answers were pending is taken up again.
        QObject::connect(socket, &QTcpSocket::bytesWritten, this, [this, &client] { Serve(client); });
        QObject::connect(socket, &QTcpSocket::disconnected, this, [this, &client] {
            // The lines that arrived whole before the hang-up still count;
            // an unfinished one is dropped.
            Serve(client);
            Remove(client);
        });
        // Bytes may have arrived before the handlers were connected.
        Serve(client);
    }
}

void TScpiServer::Serve(TClient& client) {
    QTcpSocket& socket = *client.Socket;
    // A client that has gone reads no answers: what it sent is still run.
    const auto heldBack = [&] {
        return socket.state() == QAbstractSocket::ConnectedState && socket.bytesToWrite() >= kMaxPendingOutput;
    };
    while (!heldBack()) {
        const QByteArray chunk = socket.read(kReadChunk);
        if (chunk.isEmpty()) return;
        qsizetype pos = 0;
        while (pos < chunk.size()) {
            const qsizetype lf = chunk.indexOf('\n', pos);
            const qsizetype end = lf < 0 ? chunk.size() : lf;
            if (!client.Overrun) {
                // One byte beyond the bound may be the CR of a CR LF.
                if (client.Line.size() + (end - pos) > kMaxLine + 1) {
                    client.Overrun = true;
                    client.Line.clear();
                    client.Instrument.ReportError(ScpiErrors::kInputBufferOverrun);
                } else {
                    client.Line.append(chunk.constData() + pos, end - pos);
                }
            }
            if (lf < 0) break;
            EndLine(client);
            pos = lf + 1;
        }
    }
}

void TScpiServer::EndLine(TClient& client) {
    QByteArray line;
    line.swap(client.Line);
    if (client.Overrun) {
        client.Overrun = false;
        return;
    }
    if (line.endsWith('\r')) line.chop(1);
    if (line.size() > kMaxLine) {
        client.Instrument.ReportError(ScpiErrors::kInputBufferOverrun);
        return;
    }
    const std::string answer = client.Instrument.Execute(std::string_view(line.constData(), line.size()));
    if (!answer.empty() && client.Socket->state() == QAbstractSocket::ConnectedState)
        client.Socket->write(answer.data(), static_cast<qint64>(answer.size()));
}

void TScpiServer::Remove(TClient& client) {
    QTcpSocket* socket = client.Socket;
    QObject::disconnect(socket, nullptr, this, nullptr);
    socket->deleteLater();
    fClients.remove_if([&](const TClient& c) { return &c == &client; });
}
