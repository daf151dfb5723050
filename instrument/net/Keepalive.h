// Keepalive: how a connection whose peer has vanished (a laptop closed, a
// cable pulled, a link gone down) is found and dropped, so that it frees what
// it held: its place, its links and lock, its session. Every connection a
// way in accepts gets it at once.
//
// TCP's keepalive probes a connection that has been silent for kIdleSeconds,
// every kIntervalSeconds; after kProbes unanswered probes the connection is
// dropped: kDropSeconds after the peer's last sign of life. Data sent and
// not acknowledged for as long drops it too (TCP_USER_TIMEOUT; TCP's own
// retransmissions would take a quarter of an hour): a live panel, which
// hears something at least every 15 s, is dropped within a minute of its
// browser's vanishing. A live peer answers the probes in its kernel: nothing
// is asked of its program, and an idle VISA session stays open for hours.
#pragma once

namespace Keepalive {

inline constexpr int kIdleSeconds = 20;
inline constexpr int kIntervalSeconds = 5;
inline constexpr int kProbes = 5;
inline constexpr int kDropSeconds = kIdleSeconds + kIntervalSeconds * kProbes; // 45
// Equal to the probes' time: with both set, the kernel drops a silent
// connection when this has passed and a probe went unanswered.
inline constexpr unsigned kUserTimeoutMs = kDropSeconds * 1000u;

// Sets keepalive and the user time-out on the TCP socket `fd`; false when
// the system refused one of them (the connection is served as it is).
bool Set(int fd);

} // namespace Keepalive
