// A network port's TCP connection on POSIX sockets: the name resolved as
// typed, a non-blocking connect bounded by poll, sends that never raise
// SIGPIPE, and the kernel's count of bytes not yet acknowledged.
#include "serial/net/NetSystem.h"

#include "serial/posix/Errors.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <fcntl.h>
#if __has_include(<linux/sockios.h>)
#include <linux/sockios.h>
#endif
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace NetSystem {

namespace {

int MsUntil(TClock::time_point deadline) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - TClock::now()).count();
    return static_cast<int>(std::clamp<std::int64_t>(left, 0, INT_MAX));
}

class TSocket final : public TConnection {
public:
    explicit TSocket(int fd) : fFd(fd) {}
    ~TSocket() override;
    TSocket(const TSocket&) = delete;
    TSocket& operator=(const TSocket&) = delete;

    TResult Send(std::string_view bytes, TClock::time_point deadline) override;
    TResult Receive(std::string& out, TClock::time_point deadline) override;
    bool Acknowledged() override;
    void WaitReadable(TClock::time_point deadline) override;

private:
    // What arrives is acknowledged at once, not after the delayed-ACK wait
    // (about 40 ms): a server whose socket waits for our acknowledgement
    // before it sends the rest of its answers (Nagle's rule; sredird behind
    // socat) would hold the negotiation up by that much. Linux takes the
    // setting back after a while, so it is set again at every read.
    void QuickAck() {
#ifdef TCP_QUICKACK
        const int one = 1;
        ::setsockopt(fFd, IPPROTO_TCP, TCP_QUICKACK, &one, sizeof one);
#endif
    }

    int fFd;
};

TSocket::~TSocket() {
    // Our end closes first, and the rest of what the server sends is read,
    // briefly: closing with unread bytes would reset the connection, and a
    // reset may drop what the server has received and not yet passed on to
    // its serial line.
    ::shutdown(fFd, SHUT_WR);
    const TClock::time_point until = TClock::now() + std::chrono::milliseconds(200);
    char buffer[512];
    for (;;) {
        pollfd p{fFd, POLLIN, 0};
        if (::poll(&p, 1, MsUntil(until)) <= 0) break;
        const ssize_t n = ::recv(fFd, buffer, sizeof buffer, 0);
        if (n == 0 || (n < 0 && errno != EINTR && errno != EAGAIN)) break;
    }
    ::close(fFd);
}

TResult TSocket::Send(std::string_view bytes, TClock::time_point deadline) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::send(fFd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
        if (n > 0) {
            done += static_cast<std::size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) return {TStatus::Failed, PosixSerial::SystemWords(errno)};
        if (TClock::now() >= deadline) return {TStatus::TimedOut, {}};
        pollfd p{fFd, POLLOUT, 0};
        if (::poll(&p, 1, MsUntil(deadline)) < 0 && errno != EINTR)
            return {TStatus::Failed, PosixSerial::SystemWords(errno)};
    }
    return {};
}

TResult TSocket::Receive(std::string& out, TClock::time_point deadline) {
    QuickAck();
    for (;;) {
        char buffer[4096];
        const ssize_t n = ::recv(fFd, buffer, sizeof buffer, 0);
        if (n > 0) {
            out.append(buffer, static_cast<std::size_t>(n));
            QuickAck();
            return {};
        }
        if (n == 0) return {TStatus::Closed, {}};
        if (errno == EINTR) continue;
        if (errno != EAGAIN && errno != EWOULDBLOCK) return {TStatus::Failed, PosixSerial::SystemWords(errno)};
        if (TClock::now() >= deadline) return {TStatus::TimedOut, {}};
        pollfd p{fFd, POLLIN, 0};
        const int ready = ::poll(&p, 1, MsUntil(deadline));
        if (ready < 0 && errno != EINTR) return {TStatus::Failed, PosixSerial::SystemWords(errno)};
        if (ready == 0) return {TStatus::TimedOut, {}};
    }
}

bool TSocket::Acknowledged() {
#ifdef SIOCOUTQ
    // SIOCOUTQ: the bytes in the send queue the far end has not acknowledged.
    int unacknowledged = 0;
    if (::ioctl(fFd, SIOCOUTQ, &unacknowledged) != 0) return true;
    return unacknowledged == 0;
#else
    return true; // a system that does not tell: handed over is all there is
#endif
}

void TSocket::WaitReadable(TClock::time_point deadline) {
    pollfd p{fFd, POLLIN, 0};
    ::poll(&p, 1, MsUntil(deadline));
}

// One non-blocking connect to `address`, waited for until the deadline.
// Returns the socket, or -1 with `err` set (ETIMEDOUT for the deadline).
int ConnectOne(const addrinfo& address, TClock::time_point deadline, int& err) {
    const int fd = ::socket(address.ai_family, address.ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, address.ai_protocol);
    if (fd < 0) {
        err = errno;
        return -1;
    }
    int result;
    do result = ::connect(fd, address.ai_addr, address.ai_addrlen);
    while (result != 0 && errno == EINTR);
    if (result != 0 && errno != EINPROGRESS) {
        err = errno;
        ::close(fd);
        return -1;
    }
    if (result != 0) {
        for (;;) {
            pollfd p{fd, POLLOUT, 0};
            const int ready = ::poll(&p, 1, MsUntil(deadline));
            if (ready < 0 && errno == EINTR) continue;
            if (ready <= 0) {
                err = ready == 0 ? ETIMEDOUT : errno;
                ::close(fd);
                return -1;
            }
            break;
        }
        socklen_t size = sizeof err;
        if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &size) != 0) err = errno;
        if (err != 0) {
            ::close(fd);
            return -1;
        }
    }
    // A command is a few bytes: each goes out at once, not held for the next.
    const int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    ::setsockopt(fd, SOL_SOCKET, SO_KEEPALIVE, &one, sizeof one);
    return fd;
}

} // namespace

TConnectResult Connect(const std::string& host, const std::string& service, bool numericOnly,
                       TClock::time_point deadline) {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_protocol = IPPROTO_TCP;
    // The port is a number, never a service name; an address in brackets is
    // never looked up as a name. No AI_ADDRCONFIG: on a machine whose only
    // address is the loopback it hides the loopback's addresses too.
    hints.ai_flags = AI_NUMERICSERV | (numericOnly ? AI_NUMERICHOST : 0);
    addrinfo* found = nullptr;
    const int status = ::getaddrinfo(host.c_str(), service.c_str(), &hints, &found);
    if (status != 0) {
        TConnectResult r;
        r.Failure = status == EAI_NONAME || status == EAI_NODATA || status == EAI_FAIL || status == EAI_AGAIN
                        ? TConnectFailure::UnknownHost
                        : TConnectFailure::Other;
        r.Why = status == EAI_SYSTEM ? PosixSerial::SystemWords(errno) : ::gai_strerror(status);
        r.Why = "host " + host + ": " + r.Why;
        return r;
    }
    TConnectResult r;
    int err = 0;
    for (const addrinfo* a = found; a; a = a->ai_next) {
        const int fd = ConnectOne(*a, deadline, err);
        if (fd >= 0) {
            r.Connection = std::make_unique<TSocket>(fd);
            break;
        }
        if (err == ETIMEDOUT) break; // the deadline is spent
    }
    ::freeaddrinfo(found);
    if (r.Connection) return r;
    if (err == ECONNREFUSED || err == ENETUNREACH || err == EHOSTUNREACH || err == EADDRNOTAVAIL ||
        err == EAFNOSUPPORT)
        r.Failure = TConnectFailure::Refused;
    else if (err == ETIMEDOUT)
        r.Failure = TConnectFailure::TimedOut;
    else
        r.Failure = TConnectFailure::Other;
    r.Why = err == ETIMEDOUT ? "no answer from the server in time (connection timed out)" : PosixSerial::SystemWords(err);
    return r;
}

} // namespace NetSystem
