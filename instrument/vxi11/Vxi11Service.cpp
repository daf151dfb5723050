#include "instrument/vxi11/Vxi11Service.h"

#include "instrument/vxi11/Vxi11Device.h"

#include <netinet/in.h>

#include <cstdio>

bool StartVxi11(TScpiBridge& bridge, const QHostAddress& address, quint16 corePort, TVxi11Service& service) {
    service.Server = std::make_unique<TVxi11Server>(bridge);
    if (!service.Server->Listen(address, corePort)) {
        std::fprintf(stderr, "fgen-scpi: cannot listen for VXI-11 on %s: %s\n", address.toString().toUtf8().constData(),
                     service.Server->ErrorString().toUtf8().constData());
        return false;
    }
    const std::vector<TPortmapEntry> entries{
        {Vxi11::kCoreProgram, Vxi11::kVersion, IPPROTO_TCP, service.Server->CorePort()},
        {Vxi11::kAbortProgram, Vxi11::kVersion, IPPROTO_TCP, service.Server->AbortPort()},
    };
    // Named with its port: nothing leads to it yet.
    const std::string withPort = service.Resource(address.toString().toStdString());

    if (PortmapperAnswers()) {
        auto registration = std::make_unique<TPortmapRegistration>();
        if (registration->Register(entries)) {
            service.Registration = std::move(registration);
            service.Portmapped = true;
            return true;
        }
        std::fprintf(stderr,
                     "fgen-scpi: the portmapper on port 111 refused to register VXI-11 (another program holds it: "
                     "see rpcinfo -p); VISA opens it as %s\n",
                     withPort.c_str());
        return true;
    }
    auto portmapper = std::make_unique<TPortmapper>(entries);
    if (portmapper->Listen(address)) {
        service.Portmapper = std::move(portmapper);
        service.Portmapped = true;
        return true;
    }
    std::fprintf(stderr,
                 "fgen-scpi: no portmapper answers and port 111 cannot be bound (%s), so VXI-11 discovery will not "
                 "find the generator; VISA opens it as %s. To make it discoverable, start rpcbind, or let fgen-scpi "
                 "bind port 111: setcap cap_net_bind_service=+ep $(command -v fgen-scpi)\n",
                 portmapper->ErrorString().toUtf8().constData(), withPort.c_str());
    return true;
}

std::string TVxi11Service::Resource(const std::string& host) const {
    const std::string port = Portmapped || !Server ? std::string() : "," + std::to_string(Server->CorePort());
    return "TCPIP::" + host + port + "::INSTR";
}
