// What the latency benchmarks share: reading one command off a pseudo-
// terminal's master, and percentiles of the times measured.
#pragma once

#include <algorithm>
#include <cstddef>
#include <poll.h>
#include <string>
#include <unistd.h>
#include <vector>

// Reads from `fd` until a carriage return arrives; false on a time-out.
inline bool ReadCommand(int fd, std::string& command) {
    command.clear();
    for (;;) {
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, 2000) <= 0) return false;
        char buf[64];
        const ssize_t n = read(fd, buf, sizeof buf);
        if (n <= 0) return false;
        command.append(buf, static_cast<std::size_t>(n));
        if (command.find('\r') != std::string::npos) return true;
    }
}

// The p-th percentile (0..100) of `sorted`, which is not empty.
inline double Percentile(const std::vector<double>& sorted, double p) {
    const std::size_t i = std::min(sorted.size() - 1, static_cast<std::size_t>(p / 100.0 * sorted.size()));
    return sorted[i];
}
