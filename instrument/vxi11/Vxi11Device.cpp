#include "instrument/vxi11/Vxi11Device.h"

#include "core/AsciiText.h"
#include "instrument/scpi/ScpiErrorQueue.h"
#include "vxi11_rpc.h"

#include <algorithm>
#include <optional>
#include <cstring>
#include <type_traits>

namespace {

using namespace Vxi11;

// A time-out in milliseconds from now. VXI-11 gives them as unsigned 32-bit
// counts (up to 49 days).
std::chrono::steady_clock::time_point After(unsigned long ms) {
    return std::chrono::steady_clock::now() + std::chrono::milliseconds(static_cast<std::uint32_t>(ms));
}

// The device a link may be made to: generator k is "inst<k>" in any case
// (VISA opens TCPIP::host::INSTR as inst0), k written without leading zeros.
std::optional<std::size_t> DeviceIndex(const char* name, std::size_t devices) {
    if (name == nullptr) return std::nullopt;
    const std::string n = AsciiLower(name);
    if (!n.starts_with("inst") || n.size() == 4 || n.size() > 8) return std::nullopt;
    const std::string digits = n.substr(4);
    if (digits.find_first_not_of("0123456789") != std::string::npos || (digits.size() > 1 && digits[0] == '0'))
        return std::nullopt;
    const std::size_t k = std::stoul(digits);
    if (k >= devices) return std::nullopt;
    return k;
}

// Arguments decoded by `proc`, zeroed first (xdr then allocates what they
// hold) and freed with what decoding allocated, whatever becomes of the call.
template <typename Args>
struct TDecoded {
    explicit TDecoded(xdrproc_t proc) : Proc(proc) { std::memset(static_cast<void*>(&Value), 0, sizeof Value); }
    ~TDecoded() { xdr_free(Proc, reinterpret_cast<char*>(&Value)); }
    TDecoded(const TDecoded&) = delete;
    TDecoded& operator=(const TDecoded&) = delete;
    xdrproc_t Proc;
    Args Value;
};

// create_link's reply: the abort channel's port and the largest write go
// with every outcome.
std::string LinkReply(const TVxi11Device& device, std::uint32_t xid, long error, long link) {
    Create_LinkResp r{error, link, device.AbortPort, TVxi11Device::kMaxRecvSize};
    return RpcSuccess(xid, XdrRoutine(xdr_Create_LinkResp), &r);
}

// A procedure's reply that says only `error`: its result with the other
// fields empty.
template <typename Result, bool_t (*Routine)(XDR*, Result*)>
std::string ErrorReply(const TVxi11Device& device, std::uint32_t xid, long error) {
    if constexpr (std::is_same_v<Result, Create_LinkResp>) {
        return LinkReply(device, xid, error, 0);
    } else {
        Result r{};
        r.error = error;
        return RpcSuccess(xid, XdrRoutine(Routine), &r);
    }
}
constexpr auto kDeviceErrorReply = ErrorReply<Device_Error, xdr_Device_Error>;

} // namespace

// Any core procedure's arguments: its row's routine decodes them into the
// member its handlers read.
union TVxi11Device::TArgs {
    Device_Link Link;
    Create_LinkParms CreateLink;
    Device_WriteParms Write;
    Device_ReadParms Read;
    Device_GenericParms Generic;
    Device_LockParms Lock;
    Device_EnableSrqParms EnableSrq;
    Device_DocmdParms Docmd;
    Device_RemoteFunc RemoteFunc;
};

// A row of the core channel's table: how its procedure's calls are
// decoded, checked, run and, while they wait, tried again.
struct TVxi11Device::TProcedure {
    std::uint32_t Number;
    xdrproc_t Args;                       // decodes its arguments into TArgs
    long (*Link)(const TArgs&) = nullptr; // the link they name, if they name one
    void (TVxi11Device::*Run)(TWaiting&, const TArgs&); // runs a call as it arrives
    std::string (*Error)(const TVxi11Device&, std::uint32_t xid, long error) = kDeviceErrorReply;
    // A call that may wait: what runs it once no other link holds the lock,
    // the deadline it waits for then, and whether device_abort ends it.
    bool (TVxi11Device::*Try)(TWaiting&, TLink&) = nullptr;
    Clock::time_point TWaiting::*Deadline = nullptr;
    bool Abortable = false;
};

const TVxi11Device::TProcedure* TVxi11Device::FindProcedure(std::uint32_t number) {
    using D = TVxi11Device;
    using A = const TArgs&;
    // device_readstb, _trigger, _clear, _remote, _local: a link, its flags and time-outs.
    const xdrproc_t generic = XdrRoutine(xdr_Device_GenericParms);
    long (*const onGeneric)(A) = [](A a) { return a.Generic.lid; };
    static const TProcedure kCore[] = {
        {.Number = kCreateLink, .Args = XdrRoutine(xdr_Create_LinkParms), .Run = &D::OnCreateLink,
         .Error = ErrorReply<Create_LinkResp, xdr_Create_LinkResp>, .Try = &D::TryCreateLink,
         .Deadline = &TWaiting::LockDeadline},
        {.Number = kDeviceWrite, .Args = XdrRoutine(xdr_Device_WriteParms), .Link = [](A a) { return a.Write.lid; },
         .Run = &D::OnWrite, .Error = ErrorReply<Device_WriteResp, xdr_Device_WriteResp>, .Try = &D::TryWrite,
         .Deadline = &TWaiting::IoDeadline, .Abortable = true},
        {.Number = kDeviceRead, .Args = XdrRoutine(xdr_Device_ReadParms), .Link = [](A a) { return a.Read.lid; },
         .Run = &D::OnRead, .Error = ErrorReply<Device_ReadResp, xdr_Device_ReadResp>, .Try = &D::TryRead,
         .Deadline = &TWaiting::IoDeadline, .Abortable = true},
        {.Number = kDeviceReadStb, .Args = generic, .Link = onGeneric, .Run = &D::OnGeneric,
         .Error = ErrorReply<Device_ReadStbResp, xdr_Device_ReadStbResp>, .Try = &D::TryReadStb},
        {.Number = kDeviceTrigger, .Args = generic, .Link = onGeneric, .Run = &D::OnTrigger, .Try = &D::TryTrigger,
         .Deadline = &TWaiting::IoDeadline},
        {.Number = kDeviceClear, .Args = generic, .Link = onGeneric, .Run = &D::OnGeneric, .Try = &D::TryClear},
        {.Number = kDeviceRemote, .Args = generic, .Link = onGeneric, .Run = &D::OnGeneric, .Try = &D::TryAccept},
        {.Number = kDeviceLocal, .Args = generic, .Link = onGeneric, .Run = &D::OnGeneric, .Try = &D::TryAccept},
        {.Number = kDeviceLock, .Args = XdrRoutine(xdr_Device_LockParms), .Link = [](A a) { return a.Lock.lid; },
         .Run = &D::OnLock, .Try = &D::TryLock},
        {.Number = kDeviceUnlock, .Args = XdrRoutine(xdr_Device_Link), .Link = [](A a) { return a.Link; },
         .Run = &D::OnUnlock},
        {.Number = kDeviceEnableSrq, .Args = XdrRoutine(xdr_Device_EnableSrqParms),
         .Link = [](A a) { return a.EnableSrq.lid; }, .Run = &D::OnEnableSrq},
        {.Number = kDeviceDocmd, .Args = XdrRoutine(xdr_Device_DocmdParms), .Link = [](A a) { return a.Docmd.lid; },
         .Run = &D::OnDocmd, .Error = ErrorReply<Device_DocmdResp, xdr_Device_DocmdResp>},
        {.Number = kDestroyLink, .Args = XdrRoutine(xdr_Device_Link), .Link = [](A a) { return a.Link; },
         .Run = &D::OnDestroyLink},
        {.Number = kCreateIntrChan, .Args = XdrRoutine(xdr_Device_RemoteFunc), .Run = &D::OnCreateIntrChan},
        {.Number = kDestroyIntrChan, .Args = XdrRoutine(xdr_void), .Run = &D::OnDestroyIntrChan},
    };
    const auto it = std::ranges::find(kCore, number, &TProcedure::Number);
    return it == std::end(kCore) ? nullptr : it;
}

TVxi11Device::TVxi11Device(std::vector<TScpiBridge*> devices) : fDevices(std::move(devices)) {
    // Another way in may give a generator's lock back: calls waiting for it
    // are tried again.
    for (TScpiBridge* bridge : fDevices)
        fObservers.push_back(bridge->Observe([this](const TScpiBridge::TChange& change) {
            if (change.Kind == TScpiBridge::TChange::EKind::LockChanged) RetrySoon();
        }));
    fTimer.setSingleShot(true);
    fTimer.setTimerType(Qt::PreciseTimer);
    QObject::connect(&fTimer, &QTimer::timeout, [this] { Retry(); });
    fSoon.setSingleShot(true);
    fSoon.setInterval(0);
    QObject::connect(&fSoon, &QTimer::timeout, [this] { Retry(); });
}

TVxi11Device::~TVxi11Device() {
    for (std::size_t k = 0; k < fDevices.size(); ++k) fDevices[k]->Forget(fObservers[k]);
    fTimer.stop();
    fSoon.stop();
    fWaiting.clear();
    for (auto& [id, link] : fLinks) link->Bridge.Unlock(&link->Session);
    fLinks.clear();
}

void TVxi11Device::RetrySoon() { fSoon.start(); }

void TVxi11Device::Opened(int conn, EChannel channel, std::uint32_t peer) {
    TConnection& c = fConnections[conn];
    c.Channel = channel;
    c.Peer = peer;
}

void TVxi11Device::Closed(int conn) {
    const auto it = fConnections.find(conn);
    if (it == fConnections.end()) return;
    const bool interrupt = it->second.Interrupt || it->second.InterruptOpening;
    fConnections.erase(it);
    std::erase_if(fWaiting, [conn](const TWaiting& w) { return w.Conn == conn; });
    std::vector<long> links;
    for (const auto& [id, link] : fLinks)
        if (link->Conn == conn) links.push_back(id);
    for (long id : links) DestroyLink(id);
    if (interrupt && CloseInterrupt) CloseInterrupt(conn);
    Retry(); // a lock may have been freed
}

std::size_t TVxi11Device::HeldBytes(int conn) const {
    const auto it = fConnections.find(conn);
    return it == fConnections.end() ? 0 : it->second.HeldBytes;
}

bool TVxi11Device::Busy(int conn) const {
    const auto it = fConnections.find(conn);
    if (it == fConnections.end()) return false;
    if (it->second.Waiting || !it->second.Held.empty()) return true;
    for (const auto& [id, link] : fLinks)
        if (link->Conn == conn && (link->Session.HoldsLock() || !link->Session.Idle() ||
                                   !link->Session.Output().empty() ||
                                   link->SrqEnabled))
            return true;
    return false;
}

void TVxi11Device::Record(int conn, std::string record) {
    const auto it = fConnections.find(conn);
    if (it == fConnections.end()) return;
    TConnection& c = it->second;
    if (c.Waiting || !c.Held.empty()) {
        c.HeldBytes += record.size();
        c.Held.push_back(std::move(record));
        return;
    }
    Handle(conn, record);
    CheckServiceRequests();
}

void TVxi11Device::Finished(int conn) {
    // The connection's waiting call was answered: its held records run now,
    // up to the next one that waits.
    for (;;) {
        const auto it = fConnections.find(conn);
        if (it == fConnections.end()) return;
        TConnection& c = it->second;
        c.Waiting = false;
        if (c.Held.empty()) return;
        const std::string record = std::move(c.Held.front());
        c.Held.pop_front();
        c.HeldBytes -= record.size();
        Handle(conn, record);
        const auto again = fConnections.find(conn);
        if (again == fConnections.end() || again->second.Waiting) return;
    }
}

void TVxi11Device::Reply(int conn, std::string record) {
    if (Send && !record.empty()) Send(conn, std::move(record));
}

template <typename Result>
void TVxi11Device::ReplyWith(const TWaiting& w, xdrproc_t proc, const Result& result) {
    Reply(w.Conn, RpcSuccess(w.Xid, proc, &result));
}

void TVxi11Device::ReplyError(const TWaiting& w, long error) {
    Reply(w.Conn, w.Procedure->Error(*this, w.Xid, error));
}

void TVxi11Device::Handle(int conn, const std::string& record) {
    TRpcCall call;
    switch (DecodeCall(record, call)) {
    case ERpcHeader::NotACall: return; // nothing to answer
    case ERpcHeader::BadVersion: Reply(conn, RpcVersionMismatch(call.Xid)); return;
    case ERpcHeader::BadAuth: Reply(conn, RpcAuthError(call.Xid)); return;
    case ERpcHeader::Call: break;
    }
    const EChannel channel = fConnections[conn].Channel;
    const std::uint32_t program = channel == EChannel::Core ? kCoreProgram : kAbortProgram;
    if (call.Program != program) {
        Reply(conn, RpcAcceptError(call.Xid, PROG_UNAVAIL));
        return;
    }
    if (call.Version != kVersion) {
        Reply(conn, RpcAcceptError(call.Xid, PROG_MISMATCH, kVersion, kVersion));
        return;
    }
    if (call.Procedure == 0) { // the null procedure every program has
        Reply(conn, RpcSuccess(call.Xid, XdrRoutine(xdr_void), nullptr));
        return;
    }
    if (channel == EChannel::Core)
        HandleCore(conn, call);
    else
        HandleAbort(conn, call);
}

void TVxi11Device::HandleAbort(int conn, const TRpcCall& call) {
    if (call.Procedure != kDeviceAbort) return Reply(conn, RpcAcceptError(call.Xid, PROC_UNAVAIL));
    Device_Link lid = 0;
    if (!DecodeArgs(call, XdrRoutine(xdr_Device_Link), &lid))
        return Reply(conn, RpcAcceptError(call.Xid, GARBAGE_ARGS));
    // The abort channel names a link of another connection (the core
    // channel's): any link that exists may be aborted.
    if (!fLinks.count(lid)) return Reply(conn, kDeviceErrorReply(*this, call.Xid, kInvalidLink));
    std::vector<int> ended;
    for (auto it = fWaiting.begin(); it != fWaiting.end();) {
        if (it->Link == lid && it->Procedure->Abortable) {
            ReplyError(*it, kAbort);
            ended.push_back(it->Conn);
            it = fWaiting.erase(it);
        } else {
            ++it;
        }
    }
    Reply(conn, kDeviceErrorReply(*this, call.Xid, kNoError));
    for (int c : ended) Finished(c);
    ArmTimer();
}

void TVxi11Device::HandleCore(int conn, const TRpcCall& call) {
    const TProcedure* procedure = FindProcedure(call.Procedure);
    if (!procedure) return Reply(conn, RpcAcceptError(call.Xid, PROC_UNAVAIL));
    TDecoded<TArgs> args(procedure->Args);
    if (!DecodeArgs(call, args.Proc, &args.Value)) return Reply(conn, RpcAcceptError(call.Xid, GARBAGE_ARGS));
    TWaiting w{.Conn = conn, .Xid = call.Xid, .Procedure = procedure};
    if (procedure->Link) {
        w.Link = procedure->Link(args.Value);
        if (!FindLink(w.Link, conn)) return ReplyError(w, kInvalidLink);
    }
    (this->*procedure->Run)(w, args.Value);
}

void TVxi11Device::OnCreateLink(TWaiting& w, const TArgs& args) {
    const Create_LinkParms& a = args.CreateLink;
    const std::optional<std::size_t> device = DeviceIndex(a.device, fDevices.size());
    if (!device) return ReplyError(w, kDeviceNotAccessible);
    if (LinkCount() >= kMaxLinks) return ReplyError(w, kOutOfResources);
    w.Link = fNextLink++;
    auto& link = fLinks[w.Link] = std::make_unique<TLink>(*fDevices[*device], *device, w.Link, w.Conn);
    link->Session.SetWayIn(ScpiWayIn::kVxi11);
    link->Session.OnProgress = [this] { Retry(); };
    if (!a.lockDevice) return Reply(w.Conn, LinkReply(*this, w.Xid, kNoError, w.Link));
    w.NewLink = true;
    Begin(std::move(w), kWaitLock, a.lock_timeout, 0);
}

void TVxi11Device::OnWrite(TWaiting& w, const TArgs& args) {
    const Device_WriteParms& a = args.Write;
    if (a.data.data_len > kMaxRecvSize) return ReplyError(w, kParameterError);
    w.Data.assign(a.data.data_val, a.data.data_len);
    Begin(std::move(w), a.flags, a.lock_timeout, a.io_timeout);
}

void TVxi11Device::OnRead(TWaiting& w, const TArgs& args) {
    const Device_ReadParms& a = args.Read;
    w.RequestSize = static_cast<std::uint32_t>(a.requestSize);
    w.TermChar = a.termChar;
    Begin(std::move(w), a.flags, a.lock_timeout, a.io_timeout);
}

void TVxi11Device::OnGeneric(TWaiting& w, const TArgs& args) {
    const Device_GenericParms& a = args.Generic;
    Begin(std::move(w), a.flags, a.lock_timeout, a.io_timeout);
}

void TVxi11Device::OnTrigger(TWaiting& w, const TArgs& args) {
    // A trigger is *TRG, as GET is for a GPIB instrument: run as the link's
    // next command, answered once it has been taken in.
    const Device_GenericParms& a = args.Generic;
    w.Data = "*TRG";
    Begin(std::move(w), a.flags | kEnd, a.lock_timeout, a.io_timeout);
}

void TVxi11Device::OnLock(TWaiting& w, const TArgs& args) {
    const Device_LockParms& a = args.Lock;
    Begin(std::move(w), a.flags, a.lock_timeout, 0);
}

void TVxi11Device::OnUnlock(TWaiting& w, const TArgs&) {
    TLink& link = *fLinks.at(w.Link);
    if (link.Bridge.LockOwner() != &link.Session) return ReplyError(w, kNoLockHeld);
    link.Bridge.Unlock(&link.Session);
    ReplyError(w, kNoError);
    Retry();
}

void TVxi11Device::OnEnableSrq(TWaiting& w, const TArgs& args) {
    const Device_EnableSrqParms& a = args.EnableSrq;
    TLink& link = *fLinks.at(w.Link);
    link.SrqEnabled = a.enable;
    link.SrqHandle.assign(a.handle.handle_val, a.handle.handle_len);
    // A request already up when enabled is not sent: only a rise is.
    link.Rqs = (link.StatusByte() & TScpiInstrument::kServiceRequestBit) != 0;
    ReplyError(w, kNoError);
}

void TVxi11Device::OnDocmd(TWaiting& w, const TArgs&) { ReplyError(w, kNotSupported); }

void TVxi11Device::OnDestroyLink(TWaiting& w, const TArgs&) {
    DestroyLink(w.Link);
    ReplyError(w, kNoError);
    Retry();
}

void TVxi11Device::OnCreateIntrChan(TWaiting& w, const TArgs& args) {
    const Device_RemoteFunc& a = args.RemoteFunc;
    TConnection& c = fConnections[w.Conn];
    if (c.Interrupt || c.InterruptOpening) return ReplyError(w, kChannelAlreadyEstablished);
    // The family arrives as any 32-bit value: read as a number, not as the
    // enumeration it may lie outside of.
    std::int32_t family = 0;
    static_assert(sizeof family == sizeof a.progFamily);
    std::memcpy(&family, &a.progFamily, sizeof family);
    if (family != DEVICE_TCP) return ReplyError(w, kNotSupported);
    // The channel goes back to the client that asked for it, never to an
    // address a caller names for somebody else.
    if (c.Peer == 0 || static_cast<std::uint32_t>(a.hostAddr) != c.Peer) return ReplyError(w, kInvalidAddress);
    if (a.progNum != kInterruptProgram || a.progVers != kVersion || !OpenInterrupt)
        return ReplyError(w, kNotSupported);
    c.InterruptOpening = true;
    c.Waiting = true;
    OpenInterrupt(w.Conn, c.Peer, static_cast<std::uint16_t>(a.hostPort), [this, w](bool opened) {
        const auto it = fConnections.find(w.Conn);
        if (it == fConnections.end()) return;
        it->second.InterruptOpening = false;
        it->second.Interrupt = opened;
        ReplyError(w, opened ? kNoError : kChannelNotEstablished);
        Finished(w.Conn);
    });
}

void TVxi11Device::OnDestroyIntrChan(TWaiting& w, const TArgs&) {
    TConnection& c = fConnections[w.Conn];
    if (!c.Interrupt) return ReplyError(w, kChannelNotEstablished);
    c.Interrupt = false;
    if (CloseInterrupt) CloseInterrupt(w.Conn);
    ReplyError(w, kNoError);
}

void TVxi11Device::Begin(TWaiting w, long flags, unsigned long lockTimeout, unsigned long ioTimeout) {
    w.Flags = flags;
    w.LockDeadline = After(lockTimeout);
    w.IoDeadline = After(ioTimeout);
    if (Try(w)) return;
    fConnections[w.Conn].Waiting = true;
    fWaiting.push_back(std::move(w));
    ArmTimer();
}

void TVxi11Device::ArmTimer() {
    if (fWaiting.empty()) {
        fTimer.stop();
        return;
    }
    Clock::time_point next = Clock::time_point::max();
    for (const TWaiting& w : fWaiting) {
        if (LockedByOther(w.Link))
            next = std::min(next, w.LockDeadline);
        else if (w.Procedure->Deadline)
            next = std::min(next, w.*w.Procedure->Deadline);
    }
    if (next == Clock::time_point::max()) {
        fTimer.stop();
        return;
    }
    const auto ms = std::chrono::ceil<std::chrono::milliseconds>(next - Clock::now()).count();
    fTimer.start(static_cast<int>(std::clamp<long long>(ms, 0, 24LL * 3600 * 1000)));
}

void TVxi11Device::Retry() {
    // A reply may run a session's progress, which retries again: once is
    // enough, as soon as the current round is over.
    if (fRetrying) {
        fRetryAgain = true;
        return;
    }
    fRetrying = true;
    do {
        fRetryAgain = false;
        std::vector<int> ended;
        std::deque<TWaiting> round;
        round.swap(fWaiting);
        for (TWaiting& w : round) {
            if (Try(w))
                ended.push_back(w.Conn);
            else
                fWaiting.push_back(std::move(w));
        }
        for (int c : ended) Finished(c);
    } while (fRetryAgain);
    fRetrying = false;
    ArmTimer();
    CheckServiceRequests();
}

TVxi11Device::TLink* TVxi11Device::FindLink(long id, int conn) {
    const auto it = fLinks.find(id);
    if (it == fLinks.end() || it->second->Conn != conn) return nullptr;
    return it->second.get();
}

bool TVxi11Device::LockedByOther(long id) const {
    const auto it = fLinks.find(id);
    return it != fLinks.end() && it->second->Bridge.LockedByOther(&it->second->Session);
}

void TVxi11Device::DestroyLink(long id) {
    std::erase_if(fWaiting, [id](const TWaiting& w) { return w.Link == id; });
    const auto it = fLinks.find(id);
    if (it == fLinks.end()) return;
    // Its lock goes with it; the bridge tells whoever waits for it.
    const std::unique_ptr<TLink> link = std::move(it->second);
    fLinks.erase(it);
    link->Bridge.Unlock(&link->Session);
}

bool TVxi11Device::Try(TWaiting& w) {
    const auto found = fLinks.find(w.Link);
    if (found == fLinks.end()) {
        ReplyError(w, kInvalidLink);
        return true;
    }
    if (LockedByOther(w.Link)) {
        if ((w.Flags & kWaitLock) && Clock::now() < w.LockDeadline) return false;
        if (w.NewLink) DestroyLink(w.Link);
        ReplyError(w, kLockedByAnother);
        return true;
    }
    return (this->*w.Procedure->Try)(w, *found->second);
}

bool TVxi11Device::TryCreateLink(TWaiting& w, TLink& link) {
    link.Bridge.Lock(&link.Session, std::string(ScpiWayIn::kVxi11));
    Reply(w.Conn, LinkReply(*this, w.Xid, kNoError, w.Link));
    return true;
}

std::optional<long> TVxi11Device::Written(TWaiting& w, TLink& link) {
    const bool late = Clock::now() >= w.IoDeadline;
    if (!w.DataTaken) {
        // Room for it among the link's queued lines, as a raw client has.
        if (!link.Input.Fits(w.Data.size())) return late ? std::optional(kIoTimeout) : std::nullopt;
        link.Input.Feed(w.Data, (w.Flags & kEnd) != 0); // END ends the message as LF would
        w.DataTaken = true;
        link.Session.Pump();
    }
    // Over once the link's commands no longer wait for the serial line: a
    // stalled line holds this link up to its io_timeout.
    if (!link.Session.Sending()) return kNoError;
    return late ? std::optional(kIoTimeout) : std::nullopt;
}

bool TVxi11Device::TryWrite(TWaiting& w, TLink& link) {
    const std::optional<long> error = Written(w, link);
    if (!error) return false;
    const Device_WriteResp r{*error, w.DataTaken ? static_cast<u_long>(w.Data.size()) : 0};
    ReplyWith(w, XdrRoutine(xdr_Device_WriteResp), r);
    return true;
}

bool TVxi11Device::TryTrigger(TWaiting& w, TLink& link) {
    const std::optional<long> error = Written(w, link);
    if (!error) return false;
    // Its reply is device_trigger's own, whether it was taken in or found no
    // room before its io_timeout.
    ReplyError(w, *error);
    return true;
}

bool TVxi11Device::TryRead(TWaiting& w, TLink& link) {
    std::string& output = link.Session.Output();
    if (output.empty()) {
        if (link.Session.Idle() && link.Input.Buffered() == 0) {
            // Nothing asked, so nothing will come: a read now is a query
            // never sent, and waiting would only delay the client's error.
            link.Session.Instrument().ReportError(ScpiErrors::kQueryUnterminated);
            ReplyError(w, kIoTimeout);
            return true;
        }
        if (Clock::now() < w.IoDeadline) return false;
        ReplyError(w, kIoTimeout);
        return true;
    }
    // One answer message at most: up to its LF (END), the request size
    // (REQCNT) or the termination character (TERMCHR), whichever comes first.
    const std::size_t lf = output.find('\n');
    std::size_t take = lf + 1;
    long reason = kReasonEnd;
    if ((w.Flags & kTermCharSet)) {
        const std::size_t term = output.find(w.TermChar);
        if (term != std::string::npos && term + 1 <= take) {
            if (term + 1 < take) reason = 0;
            take = term + 1;
            reason |= kReasonTermChar;
        }
    }
    const std::size_t request = std::max<std::uint32_t>(w.RequestSize, 1);
    if (take > request) {
        take = request;
        reason = kReasonRequestCount;
    } else if (take == request) {
        reason |= kReasonRequestCount;
    }
    Device_ReadResp r{};
    r.error = kNoError;
    r.reason = reason;
    r.data.data_len = static_cast<u_int>(take);
    r.data.data_val = output.data();
    ReplyWith(w, XdrRoutine(xdr_Device_ReadResp), r);
    output.erase(0, take);
    link.Session.Pump(); // room for answers again
    return true;
}

bool TVxi11Device::TryReadStb(TWaiting& w, TLink& link) {
    const Device_ReadStbResp r{kNoError, static_cast<u_char>(link.StatusByte())};
    ReplyWith(w, XdrRoutine(xdr_Device_ReadStbResp), r);
    return true;
}

bool TVxi11Device::TryClear(TWaiting& w, TLink& link) {
    link.Session.Clear();
    link.Input.Drop();
    ReplyError(w, kNoError);
    return true;
}

bool TVxi11Device::TryAccept(TWaiting& w, TLink&) {
    // There is no front panel to lock out: remote and local are accepted as
    // they are.
    ReplyError(w, kNoError);
    return true;
}

bool TVxi11Device::TryLock(TWaiting& w, TLink& link) {
    link.Bridge.Lock(&link.Session, std::string(ScpiWayIn::kVxi11));
    ReplyError(w, kNoError);
    return true;
}

void TVxi11Device::CheckServiceRequests() {
    for (auto& [id, link] : fLinks) {
        const bool rqs = (link->StatusByte() & TScpiInstrument::kServiceRequestBit) != 0;
        const bool rose = rqs && !link->Rqs;
        link->Rqs = rqs;
        if (!rose || !link->SrqEnabled) continue;
        const auto c = fConnections.find(link->Conn);
        if (c == fConnections.end() || !c->second.Interrupt || !SendInterrupt) continue;
        Device_SrqParms parms{};
        parms.handle.handle_len = static_cast<u_int>(link->SrqHandle.size());
        parms.handle.handle_val = link->SrqHandle.data();
        SendInterrupt(link->Conn, RpcCallRecord(c->second.NextSrqXid++, kInterruptProgram, kVersion, kDeviceIntrSrq,
                                                XdrRoutine(xdr_Device_SrqParms), &parms));
    }
}
