// Holds a serial port the way a second program would: opens it with the
// panel's serial component, says "held" and keeps it until stdin closes.
#include "serial/ComPort.h"
#include "serial/EComPort.h"

#include <QCoreApplication>

#include <cstdio>
#include <iostream>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: port_holder PORT\n");
        return 2;
    }
    TBComPort port;
    try {
        port.SetPort(QString::fromLocal8Bit(argv[1]));
        port.Open();
    } catch (const EComPort& e) {
        std::printf("failed: %s\n", e.what());
        return 1;
    }
    std::printf("held\n");
    std::fflush(stdout);
    std::string line;
    while (std::getline(std::cin, line)) {
    }
    return 0;
}
