// Starting the real fgen-scpi for the SCPI benchmarks: on a port, listening on
// a free loopback port read from its first line; the same on a pseudo-
// terminal of its own; and a loopback client.
#pragma once

#include <arpa/inet.h>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <netinet/in.h>
#include <pty.h>
#include <string>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

// Starts fgen-scpi on `port`; returns its pid and the TCP port from its first line.
inline pid_t StartBridge(const std::string& port, int& tcpPort) {
    int out[2];
    if (pipe(out) != 0) return -1;
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(out[1], STDOUT_FILENO);
        close(out[0]);
        close(out[1]);
        // FGEN_SCPI_PROGRAM measures another build (the one before a change).
        const char* program = std::getenv("FGEN_SCPI_PROGRAM") ? std::getenv("FGEN_SCPI_PROGRAM") : FGEN_SCPI;
        execl(program, "fgen-scpi", port.c_str(), "--listen", "127.0.0.1:0", "--no-http", static_cast<char*>(nullptr));
        _exit(127);
    }
    close(out[1]);
    std::string line;
    char c;
    while (read(out[0], &c, 1) == 1 && c != '\n') line += c;
    close(out[0]);
    // The raw socket's resource string, TCPIP::127.0.0.1::PORT::SOCKET (an
    // older build said "listening on 127.0.0.1:PORT").
    tcpPort = 0;
    const std::size_t socket = line.find("::SOCKET");
    const std::size_t older = line.find("listening on 127.0.0.1:");
    if (socket != std::string::npos) {
        const std::size_t digits = line.rfind("::", socket - 1);
        if (digits != std::string::npos) tcpPort = std::atoi(line.c_str() + digits + 2);
    } else if (older != std::string::npos) {
        tcpPort = std::atoi(line.c_str() + older + std::string("listening on 127.0.0.1:").size());
    }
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
