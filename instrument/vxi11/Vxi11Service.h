// TVxi11Service: VXI-11 as a way into the instrument: the server on the
// listen address, and the way clients find it (the machine's rpcbind, else
// our own portmapper, else only the port written into the resource string,
// which a warning says). VXI-11 is an IPv4 protocol: on an IPv6 address it
// is off, and a warning says so.
#pragma once

#include "instrument/session/ScpiBridge.h"
#include "instrument/session/WayIn.h"
#include "instrument/vxi11/Vxi11Server.h"
#include "instrument/vxi11/portmap/Portmapper.h"

#include <memory>
#include <string>

class TVxi11Service : public TWayIn {
public:
    // The core channel on `corePort` (0: a free one).
    TVxi11Service(TScpiBridge& bridge, quint16 corePort) : fBridge(bridge), fCorePort(corePort) {}
    ~TVxi11Service() override;

    EStart Start(const QHostAddress& address, std::string& error) override;
    // TCPIP::host::INSTR where a portmapper leads to it, else
    // TCPIP::host,port::INSTR; nothing for an IPv6 host.
    std::string Resource(const std::string& host) const override;
    std::string Name() const override { return "VXI-11"; }

    // Whether a portmapper on port 111 leads to it.
    bool Portmapped() const { return fPortmapped; }

    // Serving, with its server (for tests of the program's own).
    TVxi11Server* Server() const { return fServer.get(); }

private:
    TScpiBridge& fBridge;
    quint16 fCorePort;
    std::unique_ptr<TVxi11Server> fServer;
    std::unique_ptr<TPortmapper> fPortmapper;
    std::unique_ptr<TPortmapRegistration> fRegistration;
    // A portmapper leads to it.
    bool fPortmapped = false;
};
