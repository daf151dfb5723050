/*
 * Waits for a time or an input line while watching for stop signals. On POSIX the constructor
 * blocks the signals and reads them through a descriptor, which both waits poll; Stopped() takes a
 * signal from it and remembers it, and EndBySignal() finally lets it act. On Windows the waits are
 * plain blocking calls and no stop is ever reported.
 */
#include "Pacing.h"

#include <cstdio>
#include <cstdlib>
#include <thread>
#include <utility>

#ifdef _WIN32

// Windows ends a console program on Ctrl-C and releases its port itself.
TPacing::TPacing() = default;
TPacing::~TPacing() = default;

bool TPacing::WaitUntil(Clock::time_point when) {
    std::this_thread::sleep_until(when);
    return true;
}

std::optional<std::string> TPacing::NextLine() {
    std::string line;
    int c = 0;
    while ((c = std::getchar()) != EOF && c != '\n') line += static_cast<char>(c);
    // Text before the end of the input still counts as a line.
    if (c == EOF && line.empty()) return std::nullopt;
    return line;
}

bool TPacing::Stopped() { return false; }

void TPacing::EndBySignal() { std::exit(1); }

#else

#include <algorithm>
#include <cerrno>
#include <climits>
#include <csignal>
#include <poll.h>
#include <sys/signalfd.h>
#include <unistd.h>

namespace {

sigset_t StopSignals() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGTERM);
    sigaddset(&set, SIGHUP);
    return set;
}

} // namespace

TPacing::TPacing() {
    // Blocked, the signals wait for us: between two commands they end the
    // wait, during a write they are taken once the write has finished.
    const sigset_t set = StopSignals();
    ::sigprocmask(SIG_BLOCK, &set, nullptr);
    // Non-blocking, so that Stopped() can look for a signal without waiting.
    fSignals = ::signalfd(-1, &set, SFD_CLOEXEC | SFD_NONBLOCK);
}

TPacing::~TPacing() {
    if (fSignals >= 0) ::close(fSignals);
}

bool TPacing::Stopped() {
    // Reading the descriptor consumes the signal, so the first one is kept for later calls.
    if (fSignal != 0) return true;
    signalfd_siginfo info{};
    if (fSignals >= 0 && ::read(fSignals, &info, sizeof info) == static_cast<ssize_t>(sizeof info))
        fSignal = static_cast<int>(info.ssi_signo);
    return fSignal != 0;
}

bool TPacing::WaitUntil(Clock::time_point when) {
    for (;;) {
        if (Stopped()) return false;
        // Rounded up: 0.4 ms left waits 1 ms, where truncation to 0 would return early.
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(when - Clock::now()).count();
        if (left <= 0) return true;
        pollfd p{fSignals, POLLIN, 0};
        ::poll(&p, 1, static_cast<int>(std::min<long long>(left, INT_MAX)));
    }
}

std::optional<std::string> TPacing::NextLine() {
    for (;;) {
        // Lines already buffered go out without a look at the signals; the sender checks Stopped()
        // itself.
        if (const std::size_t end = fInput.find('\n'); end != std::string::npos) {
            std::string line = fInput.substr(0, end);
            fInput.erase(0, end + 1);
            return line;
        }
        if (fInputEnded) {
            if (fInput.empty()) return std::nullopt;
            // A last line without a line feed is handed out once; the emptied buffer ends the next
            // call.
            return std::exchange(fInput, {});
        }
        pollfd p[2] = {{fSignals, POLLIN, 0}, {STDIN_FILENO, POLLIN, 0}};
        if (::poll(p, 2, -1) < 0 && errno != EINTR) fInputEnded = true;
        if (Stopped()) return std::nullopt;
        // Nothing on standard input, as after an interrupted poll: a read here could block and
        // miss a signal.
        if (p[1].revents == 0) continue;
        char buffer[4096];
        const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (n > 0)
            fInput.append(buffer, static_cast<std::size_t>(n));
        else if (n == 0 || (errno != EINTR && errno != EAGAIN))
            fInputEnded = true;
    }
}

void TPacing::EndBySignal() {
    const int signal = fSignal != 0 ? fSignal : SIGTERM;
    // Death by a signal would lose buffered output.
    std::fflush(stdout);
    std::signal(signal, SIG_DFL);
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, signal);
    ::sigprocmask(SIG_UNBLOCK, &set, nullptr);
    ::raise(signal);
    // Reached only if the signal did not end the process; SIGINT (2) gives 130.
    std::_Exit(128 + signal);
}

#endif
