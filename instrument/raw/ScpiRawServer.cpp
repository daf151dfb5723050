#include "instrument/raw/ScpiRawServer.h"

#include "instrument/net/Keepalive.h"
#include "instrument/visa/VisaResource.h"

#include <QSocketNotifier>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

namespace {

// What is read from a socket at once.
constexpr qsizetype kReadChunk = 4096;

std::string PeerName(int fd) {
    sockaddr_storage storage{};
    socklen_t size = sizeof storage;
    if (::getpeername(fd, reinterpret_cast<sockaddr*>(&storage), &size) != 0) return "?";
    const QHostAddress a(reinterpret_cast<const sockaddr*>(&storage));
    const quint16 port = storage.ss_family == AF_INET6 ? ntohs(reinterpret_cast<const sockaddr_in6*>(&storage)->sin6_port)
                                                       : ntohs(reinterpret_cast<const sockaddr_in*>(&storage)->sin_port);
    return Visa::HostAndPort(a.toString().toStdString(), port);
}

void SetOption(int fd, int level, int option) {
    const int one = 1;
    ::setsockopt(fd, level, option, &one, sizeof one);
}

} // namespace

TScpiRawServer::TScpiRawServer(std::vector<TScpiBridge*> bridges, quint16 port, QObject* parent)
    : QObject(parent), fBridges(std::move(bridges)), fPort(port) {
    for (std::size_t k = 0; k < fBridges.size(); ++k) {
        auto listener = std::make_unique<TScpiListener>();
        listener->OnConnection = [this, k](qintptr descriptor) { Accept(k, descriptor); };
        fListeners.push_back(std::move(listener));
    }
    fWatch.OnDue = [this](int id) { HalfSent(id); };
}

TScpiRawServer::~TScpiRawServer() {
    for (auto& listener : fListeners) listener->close();
    for (auto& [id, c] : fClients) {
        delete c->Reader;
        delete c->Writer;
        ::close(c->Fd);
    }
}

TWayIn::EStart TScpiRawServer::Start(const QHostAddress& address, std::string& error) {
    for (std::size_t k = 0; k < fListeners.size(); ++k) {
        const quint16 port = fPort == 0 ? 0 : static_cast<quint16>(fPort + k);
        if (fPort != 0 && port < fPort) {
            error = "no port " + std::to_string(fPort) + " + " + std::to_string(k) + " for generator " +
                    std::to_string(k);
            return EStart::Failed;
        }
        if (fListeners[k]->listen(address, port)) continue;
        error = "cannot listen on " + Visa::HostAndPort(address.toString().toStdString(), port) + ": " +
                fListeners[k]->errorString().toStdString();
        return EStart::Failed;
    }
    return EStart::Serving;
}

std::string TScpiRawServer::Resource(const std::string& host, std::size_t generator) const {
    return Visa::SocketResource(host, Port(generator));
}

int TScpiRawServer::ClientCount(std::size_t generator) const {
    return static_cast<int>(
        std::count_if(fClients.begin(), fClients.end(), [generator](const auto& c) { return c.second->Generator == generator; }));
}

void TScpiRawServer::Accept(std::size_t generator, qintptr descriptor) {
    const int fd = static_cast<int>(descriptor);
    if (ClientCount(generator) >= kMaxClients) {
        // A client that has just gone may not have been noticed yet: look
        // now, so that its place is free for this one.
        std::vector<int> ids;
        for (const auto& [id, c] : fClients)
            if (c->Generator == generator) ids.push_back(id);
        for (int id : ids) {
            const auto it = fClients.find(id);
            if (it == fClients.end()) continue;
            pollfd p{it->second->Fd, POLLIN | POLLRDHUP, 0};
            if (::poll(&p, 1, 0) == 1 && (p.revents & (POLLRDHUP | POLLHUP | POLLERR))) Readable(id);
        }
    }
    if (ClientCount(generator) >= kMaxClients) {
        std::vector<int> ids;
        for (const auto& [id, c] : fClients)
            if (c->Generator == generator) ids.push_back(id);
        FreeIdlest(ids);
    }
    if (ClientCount(generator) >= kMaxClients) {
        fRefused.Add(std::to_string(kMaxClients) + " clients connected already; closed the connection from " +
                     PeerName(fd));
        ::close(fd);
        return;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
    ::fcntl(fd, F_SETFD, FD_CLOEXEC);
    SetOption(fd, IPPROTO_TCP, TCP_NODELAY); // answers are short and expected at once
    SetOption(fd, IPPROTO_TCP, TCP_QUICKACK);
    Keepalive::Set(fd); // a client that vanishes is dropped
    const int id = fNextId++;
    fWatch.Opened(id);
    auto client = std::make_unique<TClient>(*fBridges[generator], generator, fd);
    client->Session.SetWayIn(ScpiWayIn::kSocket);
    client->Session.OnProgress = [this, id] { Pump(id); };
    client->Reader = new QSocketNotifier(fd, QSocketNotifier::Read);
    client->Writer = new QSocketNotifier(fd, QSocketNotifier::Write);
    client->Writer->setEnabled(false);
    QObject::connect(client->Reader, &QSocketNotifier::activated, this, [this, id] { Readable(id); });
    QObject::connect(client->Writer, &QSocketNotifier::activated, this, [this, id] { Pump(id); });
    fClients.emplace(id, std::move(client));
}

void TScpiRawServer::Readable(int id) {
    const auto it = fClients.find(id);
    if (it == fClients.end()) return;
    TClient& c = *it->second;
    // A line without its end starts the half-sent clock; one that ended stops it.
    if (Read(c)) fWatch.Received(id, c.Input.Buffered() > 0);
    Pump(id);
}

bool TScpiRawServer::FreeIdlest(const std::vector<int>& candidates) {
    const std::optional<int> idlest = fWatch.Idlest(candidates, [this](int id) {
        const TClient& c = *fClients.at(id);
        return c.Session.HoldsLock() || !c.Session.Idle() || !c.Session.Output().empty() ||
               c.Input.Buffered() > 0;
    });
    if (!idlest) return false;
    fEvicted.Add("gave the place of the client from " + PeerName(fClients.at(*idlest)->Fd) + ", idle for " +
                 TConnectionWatch::Seconds(fWatch.Idle(*idlest)) + ", to a new one");
    Remove(*idlest);
    return true;
}

void TScpiRawServer::HalfSent(int id) {
    const auto it = fClients.find(id);
    if (it == fClients.end()) return;
    TClient& c = *it->second;
    // Not the client's delay: its bytes wait while its lines and answers are
    // at their bound.
    if (c.Input.HeldBack()) {
        fWatch.StartClock(id);
        return;
    }
    fCutOff.Add("closed the connection from " + PeerName(c.Fd) + ": a line left unfinished for " +
                TConnectionWatch::HalfSentText());
    // As if it had gone: what it sent whole still runs, and the place is
    // freed as soon as nothing is left.
    c.Input.Drop();
    c.InputEnded = true;
    c.Gone = true;
    ::shutdown(c.Fd, SHUT_RDWR);
    Pump(id);
}

bool TScpiRawServer::Read(TClient& client) {
    bool came = false;
    char buffer[kReadChunk];
    while (!client.InputEnded && !client.Input.HeldBack()) {
        const ssize_t n = ::recv(client.Fd, buffer, sizeof buffer, 0);
        if (n > 0) {
            client.Input.Feed(std::string_view(buffer, static_cast<std::size_t>(n)));
            came = true;
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
        // The client shut down its sending side (0) or the connection broke.
        // The lines that arrived whole still count; an unfinished one is
        // dropped.
        client.InputEnded = true;
        if (n < 0) client.Gone = true;
        client.Input.Drop();
        came = true;
        break;
    }
    // The kernel leaves quick-acknowledgement mode by itself: re-arm it, so
    // that the next command is acknowledged at once too.
    SetOption(client.Fd, IPPROTO_TCP, TCP_QUICKACK);
    return came;
}

void TScpiRawServer::Pump(int id) {
    const auto it = fClients.find(id);
    if (it == fClients.end()) return;
    TClient& c = *it->second;
    c.Session.Pump();
    const std::size_t unsent = c.Session.Output().size();
    Flush(c);
    if (c.Session.Output().size() < unsent) fWatch.Sent(id);
    c.Reader->setEnabled(!c.InputEnded && !c.Input.HeldBack());
    if ((c.InputEnded || c.Gone) && c.Session.Idle() && c.Session.Output().empty()) Remove(id);
}

void TScpiRawServer::Flush(TClient& c) {
    // Nobody reads the answers of a client that has gone, nor the one a
    // parked *OPC? would give: its place is freed instead.
    if (c.Gone) c.Session.Abandon();
    std::string& output = c.Session.Output();
    std::size_t sent = 0;
    while (sent < output.size()) {
        const ssize_t n = ::send(c.Fd, output.data() + sent, output.size() - sent, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n > 0) {
            sent += n;
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
        // The client has gone: what it sent still runs, nobody reads answers.
        c.Gone = true;
        c.InputEnded = true;
        c.Session.Abandon();
        sent = 0;
        break;
    }
    output.erase(0, sent);
    c.Writer->setEnabled(!output.empty());
}

void TScpiRawServer::Remove(int id) {
    const auto it = fClients.find(id);
    if (it == fClients.end()) return;
    TClient& c = *it->second;
    // The notifiers may be delivering the signal that led here.
    c.Reader->setEnabled(false);
    c.Writer->setEnabled(false);
    c.Reader->deleteLater();
    c.Writer->deleteLater();
    ::close(c.Fd);
    fClients.erase(it);
    fWatch.Closed(id);
}
