/*
 * Starts and stops the VXI-11 server and arranges how clients learn its port. Start listens first,
 * because the portmap entries need the ports the server was given. It then registers them with a
 * portmapper that answers on this machine, or opens one of its own where none does. Failing to
 * listen is the one error that makes Start fail; without a portmapper the server still serves. The
 * flag set on the way decides whether Resource writes the port into its string.
 */
#include "instrument/vxi11/Vxi11Service.h"

#include "instrument/visa/VisaResource.h"
#include "instrument/vxi11/Vxi11Device.h"

#include <netinet/in.h>

TVxi11Service::~TVxi11Service() {
    // The registration is taken back before the server goes.
    fRegistration.reset();
    // Our own portmapper also goes before the server, so that neither route names a port that no
    // longer listens.
    fPortmapper.reset();
    fServer.reset();
}

TWayIn::EStart TVxi11Service::Start(const QHostAddress& address, std::string& error) {
    if (address.protocol() != QAbstractSocket::IPv4Protocol) {
        Warn("VXI-11 is served on IPv4 addresses only; not on " + address.toString().toStdString());
        return EStart::Off;
    }
    fServer = std::make_unique<TVxi11Server>(fBridges);
    fServer->Warn = [this](const std::string& text) { Warn(text); };
    if (!fServer->Listen(address, fCorePort)) {
        error = "cannot listen for VXI-11 on " + address.toString().toStdString() + ": " +
                fServer->ErrorString().toStdString();
        // Without a server Resource returns an empty string, as it does before Start.
        fServer.reset();
        return EStart::Failed;
    }
    const std::vector<TPortmapEntry> entries{
        {Vxi11::kCoreProgram, Vxi11::kVersion, IPPROTO_TCP, fServer->CorePort()},
        {Vxi11::kAbortProgram, Vxi11::kVersion, IPPROTO_TCP, fServer->AbortPort()},
    };
    // Named with its port: nothing leads to it yet.
    const std::string withPort = Resource(address.toString().toStdString());

    // The probe goes first: a portmapper of ours on the loopback address would take its connection
    // and pass for the machine's.
    if (PortmapperAnswers()) {
        auto registration = std::make_unique<TPortmapRegistration>();
        if (registration->Register(entries)) {
            fRegistration = std::move(registration);
            fPortmapped = true;
            return EStart::Serving;
        }
        Warn("the portmapper on port 111 refused to register VXI-11 (another program holds it: see rpcinfo -p); "
             "VISA opens it as " +
             withPort);
        return EStart::Serving;
    }
    auto portmapper = std::make_unique<TPortmapper>(entries);
    portmapper->Warn = [this](const std::string& text) { Warn(text); };
    if (portmapper->Listen(address)) {
        fPortmapper = std::move(portmapper);
        fPortmapped = true;
        return EStart::Serving;
    }
    Warn("no portmapper answers and port 111 cannot be bound (" + portmapper->ErrorString().toStdString() +
         "), so VXI-11 discovery will not find the generator; VISA opens it as " + withPort +
         ". To make it discoverable, start rpcbind, or let fgen-scpi bind port 111: setcap "
         "cap_net_bind_service=+ep $(command -v fgen-scpi)");
    return EStart::Serving;
}

std::string TVxi11Service::Resource(const std::string& host, std::size_t generator) const {
    if (!fServer || host.find(':') != std::string::npos || generator >= fBridges.size()) return {};
    // Generator 0 passes an empty device name, generator 2 passes "inst2".
    return Visa::InstrResource(host, fPortmapped ? 0 : fServer->CorePort(), generator == 0 ? "" : "inst" + std::to_string(generator));
}
