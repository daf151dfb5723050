// Starting the real fgen-scpi for the SCPI benchmarks: on a port (or a board
// of them), listening on free loopback ports read from its start lines; the
// same on pseudo-terminals of its own; and a loopback client, its lines
// written and its answers read.
#pragma once

#include <algorithm>
#include <arpa/inet.h>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <netinet/in.h>
#include <poll.h>
#include <pty.h>
#include <string>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

// The raw socket's port in one of fgen-scpi's start lines: its resource
// string TCPIP::127.0.0.1::PORT::SOCKET (an older build said "listening on
// 127.0.0.1:PORT"); 0 when the line names none.
inline int SocketPortIn(const std::string& line) {
    const std::size_t socket = line.find("::SOCKET");
    const std::size_t older = line.find("listening on 127.0.0.1:");
    if (socket != std::string::npos) {
        const std::size_t digits = line.rfind("::", socket - 1);
        if (digits != std::string::npos) return std::atoi(line.c_str() + digits + 2);
    } else if (older != std::string::npos) {
        return std::atoi(line.c_str() + older + std::string("listening on 127.0.0.1:").size());
    }
    return 0;
}

// Starts fgen-scpi on `ports` (one generator each), listening on free
// loopback ports, with `options` after them; returns its pid and, in
// `tcpPorts`, each generator's raw socket port read from its start line (0
// where a line was missing).
inline pid_t StartBridge(const std::vector<std::string>& ports, const std::vector<std::string>& options,
                         std::vector<int>& tcpPorts) {
    int out[2];
    if (pipe(out) != 0) return -1;
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(out[1], STDOUT_FILENO);
        close(out[0]);
        close(out[1]);
        // FGEN_SCPI_PROGRAM measures another build (the one before a change).
        const char* program = std::getenv("FGEN_SCPI_PROGRAM") ? std::getenv("FGEN_SCPI_PROGRAM") : FGEN_SCPI;
        std::vector<std::string> args{"fgen-scpi"};
        args.insert(args.end(), ports.begin(), ports.end());
        args.insert(args.end(), {"--listen", "127.0.0.1:0"});
        args.insert(args.end(), options.begin(), options.end());
        std::vector<char*> argv;
        for (std::string& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        execv(program, argv.data());
        _exit(127);
    }
    close(out[1]);
    // A line for each generator; an older build printed one in all.
    tcpPorts.assign(ports.size(), 0);
    for (std::size_t k = 0; k < ports.size(); ++k) {
        std::string line;
        char c;
        while (read(out[0], &c, 1) == 1 && c != '\n') line += c;
        tcpPorts[k] = SocketPortIn(line);
        if (tcpPorts[k] == 0) break;
    }
    close(out[0]);
    return pid;
}

// Starts fgen-scpi on `port`; returns its pid and the TCP port from its first line.
inline pid_t StartBridge(const std::string& port, int& tcpPort) {
    std::vector<int> tcpPorts;
    const pid_t pid = StartBridge({port}, {"--no-http"}, tcpPorts);
    tcpPort = tcpPorts.empty() ? 0 : tcpPorts.front();
    return pid;
}

// A client connected to the loopback `tcpPort`; -1 when it cannot connect.
inline int ConnectLoopback(int tcpPort) {
    const int sock = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<std::uint16_t>(tcpPort));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(sock, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        close(sock);
        return -1;
    }
    return sock;
}

// Reads one answer line from `sock`; false on a time-out.
inline bool ReadAnswer(int sock, std::string& answer) {
    answer.clear();
    for (;;) {
        pollfd p{sock, POLLIN, 0};
        if (poll(&p, 1, 5000) <= 0) return false;
        char buf[256];
        const ssize_t n = read(sock, buf, sizeof buf);
        if (n <= 0) return false;
        answer.append(buf, static_cast<std::size_t>(n));
        if (!answer.empty() && answer.back() == '\n') return true;
    }
}

// Writes `s` whole to a client's socket.
inline bool SendAll(int sock, const std::string& s) { return write(sock, s.data(), s.size()) == static_cast<ssize_t>(s.size()); }

// fgen-scpi on the slave of a pseudo-terminal opened for it; the benchmark
// reads the line at Master; Slave stays open too, so that the line stays up.
// Stopped, and the terminal closed, when it goes.
struct TBridgeOnPty {
    int Master = -1;
    int Slave = -1;
    pid_t Pid = -1;
    int TcpPort = 0;

    // False, with the reason on standard error, when either could not start.
    bool Start() {
        char name[256] = {};
        if (openpty(&Master, &Slave, name, nullptr, nullptr) != 0) {
            std::perror("openpty");
            return false;
        }
        Pid = StartBridge(name, TcpPort);
        if (Pid < 0 || TcpPort == 0) {
            std::fprintf(stderr, "fgen-scpi did not start on %s\n", name);
            return false;
        }
        return true;
    }

    ~TBridgeOnPty() {
        if (Pid > 0) {
            kill(Pid, SIGTERM);
            waitpid(Pid, nullptr, 0);
        }
        if (Slave >= 0) close(Slave);
        if (Master >= 0) close(Master);
    }
};

// fgen-scpi serving a board of `count` generators, each on the slave of a
// pseudo-terminal opened for it: the benchmark reads generator k's line at
// Masters[k] and reaches its raw socket at TcpPorts[k]. Only the raw socket
// is served (no VXI-11, no pages). Stopped, and the terminals closed, when it
// goes.
struct TBoardOnPtys {
    std::vector<int> Masters;
    std::vector<int> Slaves;
    std::vector<int> TcpPorts;
    pid_t Pid = -1;

    // False, with the reason on standard error, when it could not start.
    bool Start(std::size_t count) {
        std::vector<std::string> names;
        for (std::size_t k = 0; k < count; ++k) {
            int master = -1, slave = -1;
            char name[256] = {};
            if (openpty(&master, &slave, name, nullptr, nullptr) != 0) {
                std::perror("openpty");
                return false;
            }
            Masters.push_back(master);
            Slaves.push_back(slave);
            names.push_back(name);
        }
        Pid = StartBridge(names, {"--no-http", "--no-vxi11"}, TcpPorts);
        if (Pid < 0 || std::find(TcpPorts.begin(), TcpPorts.end(), 0) != TcpPorts.end()) {
            std::fprintf(stderr, "fgen-scpi did not start on %zu pseudo-terminals\n", count);
            return false;
        }
        return true;
    }

    ~TBoardOnPtys() {
        if (Pid > 0) {
            kill(Pid, SIGTERM);
            waitpid(Pid, nullptr, 0);
        }
        for (int fd : Slaves) close(fd);
        for (int fd : Masters) close(fd);
    }
};
