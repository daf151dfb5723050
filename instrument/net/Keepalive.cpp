/*
 * Applies the header's time-outs to one socket through setsockopt and reports whether all of them
 * were accepted.
 */
#include "instrument/net/Keepalive.h"

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

namespace Keepalive {

bool Set(int fd) {
    const auto set = [fd](int level, int option, int value) {
        return ::setsockopt(fd, level, option, &value, sizeof value) == 0;
    };
    bool done = set(SOL_SOCKET, SO_KEEPALIVE, 1);
    // The call stands before "&& done" so that each option is still tried after an earlier one was
    // refused.
    done = set(IPPROTO_TCP, TCP_KEEPIDLE, kIdleSeconds) && done;
    done = set(IPPROTO_TCP, TCP_KEEPINTVL, kIntervalSeconds) && done;
    done = set(IPPROTO_TCP, TCP_KEEPCNT, kProbes) && done;
    const unsigned timeout = kUserTimeoutMs;
    done = ::setsockopt(fd, IPPROTO_TCP, TCP_USER_TIMEOUT, &timeout, sizeof timeout) == 0 && done;
    return done;
}

} // namespace Keepalive
