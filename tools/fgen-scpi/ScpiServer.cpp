/*
 * Serves SCPI clients over TCP from one event loop. Reading only splits bytes into queued lines;
 * Pump is the one place that advances a client, running its lines until it has to wait for a
 * frequency write or a sweep, then flushing answers, setting the notifiers and removing the client
 * when it is finished. Socket signals, completed writes and the end of a sweep all lead back to
 * Pump. Callbacks carry a client's id and look it up again, since an earlier Pump may have removed
 * it.
 */
#include "tools/fgen-scpi/ScpiServer.h"

#include "tools/fgen-scpi/ScpiErrorQueue.h"

#include <QSocketNotifier>

#include <cerrno>
#include <cstdio>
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

QString PeerName(int fd) {
    sockaddr_storage storage{};
    socklen_t size = sizeof storage;
    if (::getpeername(fd, reinterpret_cast<sockaddr*>(&storage), &size) != 0) return QStringLiteral("?");
    const QHostAddress a(reinterpret_cast<const sockaddr*>(&storage));
    const quint16 port = storage.ss_family == AF_INET6 ? ntohs(reinterpret_cast<const sockaddr_in6*>(&storage)->sin6_port)
                                                       : ntohs(reinterpret_cast<const sockaddr_in*>(&storage)->sin_port);
    return HostAndPort(a, port);
}

void SetOption(int fd, int level, int option) {
    const int one = 1;
    ::setsockopt(fd, level, option, &one, sizeof one);
}

} // namespace

QString HostAndPort(const QHostAddress& address, quint16 port) {
    const QString host =
        address.protocol() == QAbstractSocket::IPv6Protocol ? "[" + address.toString() + "]" : address.toString();
    return host + ":" + QString::number(port);
}

TScpiServer::TScpiServer(TScpiGenerator& generator, QObject* parent)
    : QObject(parent), fGenerator(generator),
      fWriter(std::make_unique<TScpiLineWriter>(generator.Sender(), this)) {
    fListener.OnConnection = [this](qintptr descriptor) { Accept(descriptor); };
    fSweeps = std::make_unique<TScpiSweepRunner>(generator, *fWriter);
    // All flags are cleared before the first Pump, since a Pump may remove clients from the map
    // being walked or park one again behind a new sweep.
    fSweeps->OnIdle = [this] {
        std::vector<int> waiting;
        for (auto& [id, c] : fClients)
            if (c->Waiting) {
                c->Waiting = false;
                waiting.push_back(id);
            }
        for (int id : waiting) Pump(id);
    };
    generator.SetSequencer(fSweeps.get());
}

TScpiServer::~TScpiServer() {
    // The generator is only referenced and can outlive this object, so it has to let go of the
    // runner before the runner is destroyed.
    fGenerator.SetSequencer(nullptr);
    fWriter.reset(); // no write ends after this
    fSweeps.reset();
    fListener.close();
    for (auto& [id, c] : fClients) {
        // A notifier must not watch a descriptor that is closed, so both go first.
        delete c->Reader;
        delete c->Writer;
        ::close(c->Fd);
    }
}

bool TScpiServer::Listen(const QHostAddress& address, quint16 port) { return fListener.listen(address, port); }

void TScpiServer::Accept(qintptr descriptor) {
    const int fd = static_cast<int>(descriptor);
    if (ClientCount() >= kMaxClients) {
        // A client that has just gone may not have been noticed yet: look
        // now, so that its place is free for this one.
        std::vector<int> ids;
        // The ids are copied because Readable can end in Remove, which would invalidate an
        // iterator over the map.
        for (const auto& [id, c] : fClients) ids.push_back(id);
        for (int id : ids) {
            const auto it = fClients.find(id);
            if (it == fClients.end()) continue;
            pollfd p{it->second->Fd, POLLIN | POLLRDHUP, 0};
            if (::poll(&p, 1, 0) == 1 && (p.revents & (POLLRDHUP | POLLHUP | POLLERR))) Readable(id);
        }
    }
    if (ClientCount() >= kMaxClients) {
        std::fprintf(stderr, "fgen-scpi: %d clients connected already; closed the connection from %s\n", kMaxClients,
                     PeerName(fd).toUtf8().constData());
        ::close(fd);
        return;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
    ::fcntl(fd, F_SETFD, FD_CLOEXEC);
    SetOption(fd, IPPROTO_TCP, TCP_NODELAY); // answers are short and expected at once
    SetOption(fd, IPPROTO_TCP, TCP_QUICKACK);
    // Ids count up, while the system reuses descriptors after a close; a late callback then finds
    // no client instead of a newer one.
    const int id = fNextId++;
    auto client = std::make_unique<TClient>(fGenerator, fd);
    client->Reader = new QSocketNotifier(fd, QSocketNotifier::Read);
    client->Writer = new QSocketNotifier(fd, QSocketNotifier::Write);
    // An idle socket is nearly always writable, so this notifier would fire without pause; Flush
    // enables it only while output is left over.
    client->Writer->setEnabled(false);
    QObject::connect(client->Reader, &QSocketNotifier::activated, this, [this, id] { Readable(id); });
    QObject::connect(client->Writer, &QSocketNotifier::activated, this, [this, id] { Pump(id); });
    fClients.emplace(id, std::move(client));
}

void TScpiServer::Readable(int id) {
    const auto it = fClients.find(id);
    if (it == fClients.end()) return;
    Read(*it->second);
    Pump(id);
}

void TScpiServer::Read(TClient& client) {
    char buffer[kReadChunk];
    // The limits are tested before each recv, so one chunk can carry LineBytes past its limit.
    // What is not read stays in the kernel, and TCP slows the sender.
    while (!client.InputEnded && client.Output.size() < kMaxPendingOutput && client.LineBytes < kMaxPendingInput) {
        const ssize_t n = ::recv(client.Fd, buffer, sizeof buffer, 0);
        if (n > 0) {
            Take(client, buffer, n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
        // The client shut down its sending side (0) or the connection broke.
        // The lines that arrived whole still count; an unfinished one is
        // dropped.
        client.InputEnded = true;
        // An end of input alone still lets the queued lines run and their answers go out; Gone
        // also means that nobody can receive them.
        if (n < 0) client.Gone = true;
        client.Assembler.Drop();
        break;
    }
    // The kernel leaves quick-acknowledgement mode by itself: re-arm it, so
    // that the next command is acknowledged at once too.
    SetOption(client.Fd, IPPROTO_TCP, TCP_QUICKACK);
}

void TScpiServer::Take(TClient& client, const char* data, qsizetype size) {
    for (TScpiLineAssembler::TLine& line : client.Assembler.Feed(std::string_view(data, static_cast<std::size_t>(size)))) {
        if (line.Overrun) {
            client.Instrument.ReportError(ScpiErrors::kInputBufferOverrun);
            continue;
        }
        client.LineBytes += static_cast<qsizetype>(line.Bytes.size());
        client.Lines.emplace_back(line.Bytes.data(), static_cast<qsizetype>(line.Bytes.size()));
    }
}

void TScpiServer::Pump(int id) {
    const auto it = fClients.find(id);
    if (it == fClients.end()) return;
    TClient& c = *it->second;
    if (c.Gone && c.Waiting) {
        // Nobody reads the answer a parked *OPC? would give (a continuous
        // sweep may never end): the place is freed instead.
        c.Waiting = false;
        c.Running = false;
        c.Lines.clear();
        c.LineBytes = 0;
    }
    // One line runs at a time. Running stays true while a write or a sweep is awaited, so the next
    // Pump goes on with Run where the line stopped rather than taking a new one with Begin.
    while (!c.Sending && !c.Waiting) {
        if (!c.Running) {
            if (c.Lines.empty()) break;
            const QByteArray line = std::move(c.Lines.front());
            c.Lines.pop_front();
            c.LineBytes -= line.size();
            c.Instrument.Begin(std::string_view(line.constData(), static_cast<std::size_t>(line.size())));
            c.Running = true;
        }
        const TScpiInstrument::TStep step = c.Instrument.Run();
        if (step.Kind == TScpiInstrument::TStep::EKind::Send) {
            c.Sending = true;
            // The callback hands the result to the same line and pumps on; until then Sending
            // keeps any other Pump from running this client's instrument.
            fWriter->Submit(step.Hertz, [this, id](const std::string& failure) {
                const auto found = fClients.find(id);
                if (found == fClients.end()) return;
                found->second->Sending = false;
                found->second->Instrument.SendDone(failure);
                Pump(id);
            });
            break;
        }
        if (step.Kind == TScpiInstrument::TStep::EKind::Wait) {
            c.Waiting = true;
            break;
        }
        c.Running = false;
        const std::string answer = c.Instrument.TakeAnswer();
        if (!c.Gone) c.Output.append(answer.data(), static_cast<qsizetype>(answer.size()));
    }
    Flush(c);
    // This comes after Flush, so output just sent no longer counts. A client with 65536 bytes of
    // unsent answers is not read until some leave; the Write notifier's Pump then enables reading
    // again.
    const bool heldBack = c.Output.size() >= kMaxPendingOutput || c.LineBytes >= kMaxPendingInput;
    c.Reader->setEnabled(!c.InputEnded && !heldBack);
    // Running guards a client whose write or sweep is still open. Remove destroys c, so nothing
    // may use it afterwards.
    if ((c.InputEnded || c.Gone) && !c.Running && c.Lines.empty() && c.Output.isEmpty()) Remove(id);
}

void TScpiServer::Flush(TClient& c) {
    if (c.Gone) c.Output.clear();
    qsizetype sent = 0;
    while (sent < c.Output.size()) {
        const ssize_t n = ::send(c.Fd, c.Output.constData() + sent, static_cast<std::size_t>(c.Output.size() - sent),
                                 MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n > 0) {
            sent += n;
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
        // The client has gone: what it sent still runs, nobody reads answers.
        c.Gone = true;
        c.InputEnded = true;
        // Counting the rest as sent ends the loop and lets the removal below discard it.
        sent = c.Output.size();
    }
    c.Output.remove(0, sent);
    c.Writer->setEnabled(!c.Output.isEmpty());
}

void TScpiServer::Remove(int id) {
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
}
