// The network port: the connection, the RFC 2217 negotiation before the
// first write, and writes bounded by the write time-outs. Only NetSystem's
// calls reach the system.
#include "serial/net/NetDevice.h"

#include "serial/EComPort.h"
#include "serial/net/NetSystem.h"
#include "serial/net/Rfc2217Client.h"

#include <algorithm>
#include <optional>

namespace NetSerial {

namespace {

using NetSystem::TClock;
using NetSystem::TStatus;
using std::chrono::milliseconds;

// A stored time-out in milliseconds: negative means the longest the stored
// form can express, as on a local port.
std::int64_t Bound(std::int32_t stored) { return stored < 0 ? std::int64_t(0xFFFFFFFFu) : stored; }

class TNetDevice final : public SerialSystem::TDevice {
public:
    TNetDevice(std::string port, TProtocol protocol, std::unique_ptr<NetSystem::TConnection> connection,
               std::uint32_t baudRate, std::int64_t closeBoundMs)
        : fPort(std::move(port)), fProtocol(protocol), fConnection(std::move(connection)), fClient(baudRate),
          fCloseBoundMs(closeBoundMs) {}

    ~TNetDevice() override;
    void Negotiate(TClock::time_point deadline);
    void Write(std::string_view data, std::int64_t timeoutMs) override;
    void DiscardInput() override;

private:
    // Reads what has arrived (waiting until `deadline`), answers the
    // protocol and drops the data: nothing is ever read back. Returns what
    // ended the read.
    NetSystem::TResult Pump(TClock::time_point deadline);
    [[noreturn]] void FailWrite(const std::string& why);
    [[noreturn]] void FailOpen(TComPortFailure kind, const std::string& why) { Raise(kind, fPort, why); }
    // The connection is gone: every later write fails with `why` at once.
    void Lost(const NetSystem::TResult& r);

    std::string fPort;
    TProtocol fProtocol;
    std::unique_ptr<NetSystem::TConnection> fConnection;
    TRfc2217Client fClient;
    std::optional<std::string> fLost; // why the connection is gone
    std::int64_t fCloseBoundMs = 1000;
};

TNetDevice::~TNetDevice() {
    // TCP's acknowledgement says the server's system has the bytes, not that
    // the server has passed them on: some servers (sredird) drop what they
    // still hold when the connection ends. A question the server answers
    // after everything sent before it shows that it has; it is waited for,
    // within the write time-out, before the connection ends.
    if (fProtocol != TProtocol::Rfc2217 || fLost || !fClient.ComPortAgreed()) return;
    const unsigned before = fClient.BaudRateAnswers();
    const TClock::time_point deadline = TClock::now() + milliseconds(fCloseBoundMs);
    if (fConnection->Send(fClient.AskBaudRate(), deadline).Status != TStatus::Ok) return;
    while (fClient.BaudRateAnswers() == before)
        if (Pump(deadline).Status != TStatus::Ok) break;
}

NetSystem::TResult TNetDevice::Pump(TClock::time_point deadline) {
    std::string in;
    NetSystem::TResult r = fConnection->Receive(in, deadline);
    if (r.Status != TStatus::Ok) return r;
    if (fProtocol == TProtocol::Rfc2217) {
        std::string data, reply;
        fClient.Receive(in, data, reply);
        if (!reply.empty()) {
            const NetSystem::TResult sent = fConnection->Send(reply, TClock::now() + milliseconds(1000));
            if (sent.Status != TStatus::Ok) return sent;
        }
    }
    return r;
}

void TNetDevice::Lost(const NetSystem::TResult& r) {
    if (r.Status == TStatus::Closed) fLost = "the server closed the connection";
    else if (r.Status == TStatus::Failed) fLost = r.Why;
}

void TNetDevice::Negotiate(TClock::time_point deadline) {
    if (fProtocol != TProtocol::Rfc2217) return;
    const NetSystem::TResult started = fConnection->Send(fClient.Start(), deadline);
    if (started.Status == TStatus::TimedOut) FailOpen(TComPortFailure::OpenFailed, "no answer from the server in time");
    if (started.Status != TStatus::Ok) FailOpen(TComPortFailure::OpenFailed, started.Why);
    // First the server's consent to COM-PORT-OPTION (the settings go out in
    // the reply to it), then its answers to the framing settings. A server
    // that never answers a setting is not insisted on: the deadline ends the
    // wait and the link goes on (ser2net leaves some SET-CONTROLs unanswered).
    while (!fClient.LineSet() && fClient.LineMismatch().empty() && !fClient.ComPortRefused()) {
        const NetSystem::TResult r = Pump(deadline);
        if (r.Status == TStatus::TimedOut) break;
        if (r.Status == TStatus::Closed) FailOpen(TComPortFailure::OpenFailed, "the server closed the connection");
        if (r.Status == TStatus::Failed) FailOpen(TComPortFailure::OpenFailed, r.Why);
    }
    if (fClient.ComPortRefused())
        FailOpen(TComPortFailure::LineSettingsRefused, "the server refuses to set the line (no RFC 2217 COM port option)");
    if (!fClient.ComPortAgreed())
        FailOpen(TComPortFailure::LineSettingsRefused,
                 "the server did not agree to set the line (RFC 2217 COM port option) in time");
    if (!fClient.LineMismatch().empty())
        FailOpen(TComPortFailure::LineSettingsRefused, "the server set " + fClient.LineMismatch() + " instead of 8N1 at the baud rate asked");
}

void TNetDevice::FailWrite(const std::string& why) { Raise(TComPortFailure::WriteFailed, fPort, why); }

void TNetDevice::Write(std::string_view data, std::int64_t timeoutMs) {
    if (fLost) FailWrite(*fLost);
    const TClock::time_point deadline = TClock::now() + milliseconds(timeoutMs);
    // What the server sent since the last write, and whether it is still there.
    NetSystem::TResult r = Pump(TClock::now());
    Lost(r);
    if (fLost) FailWrite(*fLost);
    // A server that asked us to hold off is waited for, within the same deadline.
    while (fClient.Suspended()) {
        r = Pump(deadline);
        Lost(r);
        if (fLost) FailWrite(*fLost);
        if (r.Status == TStatus::TimedOut) FailWrite("write time-out (the server suspended sending)");
    }
    const std::string wire = fProtocol == TProtocol::Rfc2217 ? TRfc2217Client::Encode(data) : std::string(data);
    r = fConnection->Send(wire, deadline);
    if (r.Status == TStatus::TimedOut) FailWrite("write time-out");
    Lost(r);
    if (fLost) FailWrite(*fLost);
    // Handed over is not sent: the write is finished when the server has
    // acknowledged the bytes, within the same deadline.
    auto step = milliseconds(1);
    while (!fConnection->Acknowledged()) {
        const TClock::time_point now = TClock::now();
        if (now >= deadline) FailWrite("write time-out (the server did not acknowledge the bytes)");
        fConnection->WaitReadable(std::min(deadline, now + step));
        step = std::min(step * 2, milliseconds(16));
        r = Pump(TClock::now());
        Lost(r);
        if (fLost) FailWrite(*fLost);
    }
}

void TNetDevice::DiscardInput() {
    // Whatever arrived goes; a server that has gone away must not keep the
    // user from disconnecting.
    for (int i = 0; i < 64; ++i)
        if (Pump(TClock::now()).Status != TStatus::Ok) break;
}

} // namespace

std::unique_ptr<SerialSystem::TDevice> Open(const TNetPortName& name, const std::string& port,
                                            const SerialSystem::TLineSettings& settings) {
    const milliseconds bound(Bound(settings.WriteTotalConstant));
    if (settings.BaudRate <= 0)
        Raise(TComPortFailure::LineSettingsRefused, port, std::to_string(settings.BaudRate) + " baud is not supported");
    NetSystem::TConnectResult c = NetSystem::Connect(name.Host, name.Service, name.Bracketed, TClock::now() + bound);
    switch (c.Failure) {
    case NetSystem::TConnectFailure::None: break;
    case NetSystem::TConnectFailure::UnknownHost:
    case NetSystem::TConnectFailure::Refused: Raise(TComPortFailure::NoSuchPort, port, c.Why);
    case NetSystem::TConnectFailure::TimedOut:
    case NetSystem::TConnectFailure::Other: Raise(TComPortFailure::OpenFailed, port, c.Why);
    }
    auto device = std::make_unique<TNetDevice>(port, name.Protocol, std::move(c.Connection),
                                               static_cast<std::uint32_t>(settings.BaudRate), bound.count());
    device->Negotiate(TClock::now() + bound);
    return device;
}

} // namespace NetSerial
