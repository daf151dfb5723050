// A network port's TCP connection on Winsock: the name resolved as typed
// (GetAddrInfoW), a non-blocking connect bounded by select, and, where the
// system tells it (SIO_TCP_INFO), the bytes not yet acknowledged.
// SIO_TCP_INFO is declared for Windows 10 1703 and later; where the system
// is older the call fails and a write waits only for the hand-over.
#if !defined(NTDDI_VERSION) || NTDDI_VERSION < 0x0A000003
#undef NTDDI_VERSION
// Has to stand before the first include: the SDK headers read it while they are being included,
// and a later definition would not bring in SIO_TCP_INFO and TCP_INFO_v0.
#define NTDDI_VERSION 0x0A000003
#endif
#include "serial/net/NetSystem.h"

#include "serial/win32/Errors.h"

#include <winsock2.h>
#include <ws2tcpip.h>
#include <mstcpip.h>
#include <windows.h>

#include <algorithm>
#include <climits>

namespace NetSystem {

namespace {

// Winsock is started once, on the first connection, and left running: the
// program ends it.
bool WinsockStarted(std::string& why) {
    // Initialised by the first call and kept, so a failed start is not tried again: later calls
    // report the same status. WSAStartup returns its error code directly, which is why
    // WSAGetLastError is not asked.
    static const int status = [] {
        WSADATA data{};
        return ::WSAStartup(MAKEWORD(2, 2), &data);
    }();
    if (status != 0) why = WinSerial::SystemWords(static_cast<unsigned long>(status));
    return status == 0;
}

// The time left as select wants it. A passed deadline gives zero, which makes select a mere poll;
// rounding up keeps a remainder under a microsecond from becoming zero too early. With 1.5 s left,
// 1500000 us become tv_sec 1 and tv_usec 500000. The upper clamp keeps the seconds within a 32-bit
// long.
timeval Until(TClock::time_point deadline) {
    const auto left = std::chrono::ceil<std::chrono::microseconds>(deadline - TClock::now()).count();
    const std::int64_t us = std::clamp<std::int64_t>(left, 0, std::int64_t(INT_MAX) * 1000);
    timeval tv{};
    tv.tv_sec = static_cast<long>(us / 1000000);
    tv.tv_usec = static_cast<long>(us % 1000000);
    return tv;
}

// Reads the thread's last Winsock error, so call it straight after the failing call, before
// another can replace the code.
std::string LastWords() { return WinSerial::SystemWords(static_cast<unsigned long>(::WSAGetLastError())); }

// Owns the socket and closes it on destruction, hence no copies. The socket must already be
// non-blocking: Send and Receive rely on WSAEWOULDBLOCK to get back to their deadline checks.
class TSocket final : public TConnection {
public:
    explicit TSocket(SOCKET s) : fSocket(s) {}
    ~TSocket() override;
    TSocket(const TSocket&) = delete;
    TSocket& operator=(const TSocket&) = delete;

    TResult Send(std::string_view bytes, TClock::time_point deadline) override;
    TResult Receive(std::string& out, TClock::time_point deadline) override;
    bool Acknowledged() override;
    void WaitReadable(TClock::time_point deadline) override;

private:
    bool Wait(bool forWrite, TClock::time_point deadline);

    SOCKET fSocket;
    bool fCanTell = true; // whether SIO_TCP_INFO answers here
};

TSocket::~TSocket() {
    // Our end closes first and the rest of what the server sends is read,
    // briefly, so that the close is no reset (which may drop what the server
    // has not yet passed on to its line).
    ::shutdown(fSocket, SD_SEND);
    // Fixed before the loop, so a server that keeps sending cannot prolong the close beyond these
    // 200 ms.
    const TClock::time_point until = TClock::now() + std::chrono::milliseconds(200);
    char buffer[512];
    while (Wait(false, until)) {
        const int n = ::recv(fSocket, buffer, sizeof buffer, 0);
        if (n <= 0 && !(n < 0 && ::WSAGetLastError() == WSAEWOULDBLOCK)) break;
    }
    ::closesocket(fSocket);
}

// True once the socket is ready; false covers both the timeout and a failing select. The set is
// rebuilt on each call because select overwrites it. Winsock ignores select's first argument.
bool TSocket::Wait(bool forWrite, TClock::time_point deadline) {
    fd_set set;
    FD_ZERO(&set);
    FD_SET(fSocket, &set);
    timeval tv = Until(deadline);
    const int ready = forWrite ? ::select(0, nullptr, &set, nullptr, &tv) : ::select(0, &set, nullptr, nullptr, &tv);
    return ready > 0;
}

TResult TSocket::Send(std::string_view bytes, TClock::time_point deadline) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        // Keeps the length within send's int: 150000 bytes are offered as 65536, 65536 and 18928
        // if each piece is taken whole. A piece taken in part just moves `done` by what was
        // accepted.
        const int chunk = static_cast<int>(std::min<std::size_t>(bytes.size() - done, 1 << 16));
        const int n = ::send(fSocket, bytes.data() + done, chunk, 0);
        if (n > 0) {
            done += static_cast<std::size_t>(n);
            continue;
        }
        if (::WSAGetLastError() != WSAEWOULDBLOCK) return {TStatus::Failed, LastWords()};
        if (TClock::now() >= deadline) return {TStatus::TimedOut, {}};
        // The result is not needed: the next send either makes progress, reports the error or
        // leads back to the deadline check.
        Wait(true, deadline);
    }
    return {};
}

// Reads before looking at the clock, so bytes already here are returned even when the deadline has
// passed. One successful recv ends the call, appending at most 4096 bytes to what `out` holds.
TResult TSocket::Receive(std::string& out, TClock::time_point deadline) {
    for (;;) {
        char buffer[4096];
        const int n = ::recv(fSocket, buffer, sizeof buffer, 0);
        if (n > 0) {
            out.append(buffer, static_cast<std::size_t>(n));
            return {};
        }
        if (n == 0) return {TStatus::Closed, {}};
        if (::WSAGetLastError() != WSAEWOULDBLOCK) return {TStatus::Failed, LastWords()};
        if (TClock::now() >= deadline || !Wait(false, deadline)) return {TStatus::TimedOut, {}};
    }
}

bool TSocket::Acknowledged() {
    if (!fCanTell) return true;
    DWORD version = 0;
    TCP_INFO_v0 info{};
    DWORD size = 0;
    // Version 0 asks for the TCP_INFO_v0 layout, matching `info`.
    if (::WSAIoctl(fSocket, SIO_TCP_INFO, &version, sizeof version, &info, sizeof info, &size, nullptr, nullptr) != 0) {
        // Older systems (and Wine) do not tell: handing the bytes to the
        // connection is then all a write can wait for.
        fCanTell = false;
        return true;
    }
    return info.BytesInFlight == 0;
}

void TSocket::WaitReadable(TClock::time_point deadline) { Wait(false, deadline); }

} // namespace

TConnectResult Connect(const std::string& host, const std::string& service, bool numericOnly,
                       TClock::time_point deadline) {
    TConnectResult r;
    if (!WinsockStarted(r.Why)) {
        r.Failure = TConnectFailure::Other;
        return r;
    }
    ADDRINFOW hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_protocol = IPPROTO_TCP;
    // With AI_NUMERICHOST only a literal address is accepted and no name is looked up; a name then
    // fails here.
    hints.ai_flags = numericOnly ? AI_NUMERICHOST : 0;
    ADDRINFOW* found = nullptr;
    const int status = ::GetAddrInfoW(Widen(host).c_str(), Widen(service).c_str(), &hints, &found);
    if (status != 0) {
        r.Failure = status == WSAHOST_NOT_FOUND || status == WSANO_DATA || status == WSATRY_AGAIN ||
                            status == WSANO_RECOVERY || status == WSAEINVAL
                        ? TConnectFailure::UnknownHost
                        : TConnectFailure::Other;
        r.Why = "host " + host + ": " + WinSerial::SystemWords(static_cast<unsigned long>(status));
        return r;
    }
    int err = 0;
    bool timedOut = false;
    // Addresses are tried in the resolver's order against one shared deadline. Running out of time
    // ends the loop, as nothing is left for the next address; other failures move on to it.
    for (const ADDRINFOW* a = found; a && !timedOut; a = a->ai_next) {
        // Not inheritable, so a child process cannot hold the connection open after it is closed
        // here.
        const SOCKET s = ::WSASocketW(a->ai_family, a->ai_socktype, a->ai_protocol, nullptr, 0, WSA_FLAG_NO_HANDLE_INHERIT);
        if (s == INVALID_SOCKET) {
            err = ::WSAGetLastError();
            continue;
        }
        // Must precede connect, which would otherwise block for the system's own timeout instead
        // of the deadline.
        u_long nonBlocking = 1;
        ::ioctlsocket(s, FIONBIO, &nonBlocking);
        if (::connect(s, a->ai_addr, static_cast<int>(a->ai_addrlen)) != 0) {
            err = ::WSAGetLastError();
            if (err == WSAEWOULDBLOCK) {
                // Winsock reports a finished connect in the write set and a failed one in the
                // except set, so both are watched.
                fd_set writable, failed;
                FD_ZERO(&writable);
                FD_ZERO(&failed);
                FD_SET(s, &writable);
                FD_SET(s, &failed);
                timeval tv = Until(deadline);
                const int ready = ::select(0, nullptr, &writable, &failed, &tv);
                if (ready == 0) {
                    err = WSAETIMEDOUT;
                    timedOut = true;
                } else if (ready < 0) {
                    err = ::WSAGetLastError();
                } else {
                    int soError = 0;
                    int size = sizeof soError;
                    ::getsockopt(s, SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&soError), &size);
                    // A failure flagged without an error code counts as refused; otherwise its
                    // zero would pass for success below.
                    err = FD_ISSET(s, &failed) && soError == 0 ? WSAECONNREFUSED : soError;
                }
            }
            if (err != 0) {
                ::closesocket(s);
                continue;
            }
        }
        const BOOL one = TRUE;
        ::setsockopt(s, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&one), sizeof one);
        ::setsockopt(s, SOL_SOCKET, SO_KEEPALIVE, reinterpret_cast<const char*>(&one), sizeof one);
        // From here the TSocket owns the handle, so this path does not close it.
        r.Connection = std::make_unique<TSocket>(s);
        break;
    }
    ::FreeAddrInfoW(found);
    if (r.Connection) return r;
    // `err` belongs to the last address that failed: if the first was refused and the second timed
    // out, the caller sees TimedOut.
    if (err == WSAECONNREFUSED || err == WSAENETUNREACH || err == WSAEHOSTUNREACH || err == WSAEADDRNOTAVAIL ||
        err == WSAEAFNOSUPPORT)
        r.Failure = TConnectFailure::Refused;
    else if (err == WSAETIMEDOUT)
        r.Failure = TConnectFailure::TimedOut;
    else
        r.Failure = TConnectFailure::Other;
    r.Why = err == WSAETIMEDOUT ? "no answer from the server in time (connection timed out)"
                                : WinSerial::SystemWords(static_cast<unsigned long>(err));
    return r;
}

} // namespace NetSystem
