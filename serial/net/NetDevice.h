// A network port as the serial component's device: a TCP connection to a
// serial server, speaking RFC 2217 (rfc2217://) or passing the bytes as they
// are (socket://), with the same settings, time-outs and failure messages as
// a local port.
#pragma once

#include "serial/SerialSystem.h"
#include "serial/net/NetPortName.h"

#include <memory>
#include <string>

namespace NetSerial {

// Connects to the server `name` names (`port` is the name as the user typed
// it, for the reasons) and, for RFC 2217, sets the line. Bounded in time by
// the settings' write time-out constant. Raises EComPort: an unknown host or
// a refused connection is no such port; no answer in time, the open failure;
// a server that refuses or never agrees to set the line, or sets another
// framing, the line settings' failure.
std::unique_ptr<SerialSystem::TDevice> Open(const TNetPortName& name, const std::string& port,
                                            const SerialSystem::TLineSettings& settings);

} // namespace NetSerial
