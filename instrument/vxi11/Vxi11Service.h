// VXI-11 as fgen-scpi starts it: the server on the listen address, and the
// way clients find it (the machine's rpcbind, else our own portmapper, else
// only the port written into the resource string).
#pragma once

#include "instrument/vxi11/portmap/Portmapper.h"
#include "instrument/session/ScpiBridge.h"
#include "instrument/vxi11/Vxi11Server.h"

#include <QHostAddress>

#include <memory>
#include <string>

struct TVxi11Service {
    // Destroyed in reverse order: the registration is taken back first.
    std::unique_ptr<TVxi11Server> Server;
    std::unique_ptr<TPortmapper> Portmapper;
    std::unique_ptr<TPortmapRegistration> Registration;
    // A portmapper leads to it.
    bool Portmapped = false;

    // Its VISA resource string on `host`: TCPIP::host::INSTR where a
    // portmapper leads to it, else TCPIP::host,port::INSTR.
    std::string Resource(const std::string& host) const;
};

// Starts VXI-11 on `address` (IPv4), its core channel on `corePort` (0: a
// free one). Says on standard error how it is found when no portmapper
// leads to it. False, with the reason on standard error, when it cannot
// listen.
bool StartVxi11(TScpiBridge& bridge, const QHostAddress& address, quint16 corePort, TVxi11Service& service);
