// What a network port asks of the operating system: one TCP connection to the
// host and port the user named, and bounded waits on it. One backend per
// system answers (posix/Socket.cpp, win32/Socket.cpp); the protocol and every
// rule of the link are in NetDevice.cpp, which calls nothing else.
#pragma once

#include <chrono>
#include <memory>
#include <string>
#include <string_view>

namespace NetSystem {

using TClock = std::chrono::steady_clock;

// The outcome of a step on the connection.
enum class TStatus {
    Ok,
    TimedOut,    // the deadline came first
    Closed,      // the far end closed the connection (end of stream)
    Failed,      // the system reported an error: `Why` says which, in its words
};
struct TResult {
    TStatus Status = TStatus::Ok;
    std::string Why;
};

// Why a connection could not be made, by what it means to the user.
enum class TConnectFailure {
    None,
    UnknownHost, // the name resolves to no address
    Refused,     // nobody listens there, or the network says it cannot be reached
    TimedOut,    // no answer within the deadline
    Other,
};

class TConnection {
public:
    virtual ~TConnection() = default;
    // Hands every byte of `bytes` to the connection, waiting for room within
    // the deadline.
    virtual TResult Send(std::string_view bytes, TClock::time_point deadline) = 0;
    // Appends what has arrived to `out`, waiting for it until the deadline
    // (a deadline already past looks once without waiting). Ok with nothing
    // appended does not happen: a wait that ends with nothing is TimedOut.
    virtual TResult Receive(std::string& out, TClock::time_point deadline) = 0;
    // Whether every byte sent has been acknowledged by the far end: true when
    // the system can tell and has, or cannot tell at all (then handing the
    // bytes over is all there is).
    virtual bool Acknowledged() = 0;
    // Waits until something arrives or `deadline` (at most), whichever first.
    virtual void WaitReadable(TClock::time_point deadline) = 0;
};

struct TConnectResult {
    std::unique_ptr<TConnection> Connection;
    TConnectFailure Failure = TConnectFailure::None;
    std::string Why; // the system's words
};

// Resolves `host` (exactly as typed; `numericOnly` for an address in
// brackets, which is never looked up as a name) and connects to `service`
// on the first address that answers, all within the deadline.
TConnectResult Connect(const std::string& host, const std::string& service, bool numericOnly,
                       TClock::time_point deadline);

} // namespace NetSystem
