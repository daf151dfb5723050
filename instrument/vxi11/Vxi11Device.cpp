#include "instrument/vxi11/Vxi11Device.h"

#include "core/AsciiText.h"
#include "instrument/scpi/ScpiErrorQueue.h"
#include "vxi11_rpc.h"

#include <algorithm>
#include <cstring>

namespace {

using namespace Vxi11;

// A time-out in milliseconds from now. VXI-11 gives them as unsigned 32-bit
// counts (up to 49 days).
std::chrono::steady_clock::time_point After(unsigned long ms) {
    return std::chrono::steady_clock::now() + std::chrono::milliseconds(static_cast<std::uint32_t>(ms));
}

// The device names a link may be made to: the instrument is "inst0", as
// VISA opens TCPIP::host::INSTR, in any case.
bool KnownDevice(const char* name) {
    if (name == nullptr) return false;
    return AsciiLower(name) == "inst0";
}

// Frees what xdr decoding allocated, whatever becomes of the call.
template <typename Args>
struct TDecoded {
    explicit TDecoded(xdrproc_t proc) : Proc(proc) {}
    ~TDecoded() { xdr_free(Proc, reinterpret_cast<char*>(&Value)); }
    TDecoded(const TDecoded&) = delete;
    TDecoded& operator=(const TDecoded&) = delete;
    xdrproc_t Proc;
    Args Value{};
};

} // namespace

TVxi11Device::TVxi11Device(TScpiBridge& bridge) : fBridge(bridge) {
    fTimer.setSingleShot(true);
    fTimer.setTimerType(Qt::PreciseTimer);
    QObject::connect(&fTimer, &QTimer::timeout, [this] { Retry(); });
}

TVxi11Device::~TVxi11Device() {
    fTimer.stop();
    fWaiting.clear();
    fLinks.clear();
}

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
void TVxi11Device::ReplyWith(int conn, std::uint32_t xid, xdrproc_t proc, const Result& result) {
    Reply(conn, RpcSuccess(xid, proc, &result));
}

void TVxi11Device::ReplyError(const TWaiting& w, long error) {
    switch (w.Procedure) {
    case kDeviceWrite: {
        Device_WriteResp r{error, 0};
        ReplyWith(w.Conn, w.Xid, XdrRoutine(xdr_Device_WriteResp), r);
        break;
    }
    case kDeviceRead: {
        Device_ReadResp r{};
        r.error = error;
        ReplyWith(w.Conn, w.Xid, XdrRoutine(xdr_Device_ReadResp), r);
        break;
    }
    case kDeviceReadStb: {
        Device_ReadStbResp r{error, 0};
        ReplyWith(w.Conn, w.Xid, XdrRoutine(xdr_Device_ReadStbResp), r);
        break;
    }
    case kCreateLink: {
        Create_LinkResp r{error, 0, AbortPort, kMaxRecvSize};
        ReplyWith(w.Conn, w.Xid, XdrRoutine(xdr_Create_LinkResp), r);
        break;
    }
    default: {
        Device_Error r{error};
        ReplyWith(w.Conn, w.Xid, XdrRoutine(xdr_Device_Error), r);
        break;
    }
    }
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
    if (call.Procedure != kDeviceAbort) {
        Reply(conn, RpcAcceptError(call.Xid, PROC_UNAVAIL));
        return;
    }
    Device_Link lid = 0;
    if (!DecodeArgs(call, XdrRoutine(xdr_Device_Link), &lid)) {
        Reply(conn, RpcAcceptError(call.Xid, GARBAGE_ARGS));
        return;
    }
    // The abort channel names a link of another connection (the core
    // channel's): any link that exists may be aborted.
    Device_Error result{fLinks.count(lid) ? kNoError : kInvalidLink};
    if (result.error == kNoError) {
        std::vector<int> ended;
        for (auto it = fWaiting.begin(); it != fWaiting.end();) {
            if (it->Link == lid && (it->Procedure == kDeviceRead || it->Procedure == kDeviceWrite)) {
                ReplyError(*it, kAbort);
                ended.push_back(it->Conn);
                it = fWaiting.erase(it);
            } else {
                ++it;
            }
        }
        ReplyWith(conn, call.Xid, XdrRoutine(xdr_Device_Error), result);
        for (int c : ended) Finished(c);
        ArmTimer();
        return;
    }
    ReplyWith(conn, call.Xid, XdrRoutine(xdr_Device_Error), result);
}

void TVxi11Device::HandleCore(int conn, const TRpcCall& call) {
    const auto garbage = [&] { Reply(conn, RpcAcceptError(call.Xid, GARBAGE_ARGS)); };
    const auto error = [&](long code) {
        Device_Error r{code};
        ReplyWith(conn, call.Xid, XdrRoutine(xdr_Device_Error), r);
    };
    TWaiting w;
    w.Conn = conn;
    w.Xid = call.Xid;
    w.Procedure = call.Procedure;
    // What every call on a link carries; false when the link is not this
    // connection's.
    const auto onLink = [&](long lid, long flags, unsigned long lockTimeout, unsigned long ioTimeout) {
        w.Link = lid;
        w.Flags = flags;
        w.LockDeadline = After(lockTimeout);
        w.IoDeadline = After(ioTimeout);
        return FindLink(lid, conn) != nullptr;
    };

    switch (call.Procedure) {
    case kCreateLink: {
        TDecoded<Create_LinkParms> args(XdrRoutine(xdr_Create_LinkParms));
        if (!DecodeArgs(call, args.Proc, &args.Value)) return garbage();
        if (!KnownDevice(args.Value.device)) return ReplyError(w, kDeviceNotAccessible);
        if (LinkCount() >= kMaxLinks) return ReplyError(w, kOutOfResources);
        const long id = fNextLink++;
        fLinks.emplace(id, std::make_unique<TLink>(fBridge, id, conn));
        TLink& link = *fLinks.at(id);
        link.Session.OnProgress = [this] { Retry(); };
        w.Link = id;
        w.ClientId = args.Value.clientId;
        if (!args.Value.lockDevice) {
            Create_LinkResp r{kNoError, id, AbortPort, kMaxRecvSize};
            return ReplyWith(conn, call.Xid, XdrRoutine(xdr_Create_LinkResp), r);
        }
        w.Flags = kWaitLock;
        w.LockDeadline = After(args.Value.lock_timeout);
        if (!Try(w)) Park(std::move(w));
        return;
    }
    case kDeviceWrite: {
        TDecoded<Device_WriteParms> args(XdrRoutine(xdr_Device_WriteParms));
        if (!DecodeArgs(call, args.Proc, &args.Value)) return garbage();
        const Device_WriteParms& a = args.Value;
        if (!onLink(a.lid, a.flags, a.lock_timeout, a.io_timeout)) return ReplyError(w, kInvalidLink);
        if (a.data.data_len > kMaxRecvSize) return ReplyError(w, kParameterError);
        w.Data.assign(args.Value.data.data_val, args.Value.data.data_len);
        break;
    }
    case kDeviceRead: {
        TDecoded<Device_ReadParms> args(XdrRoutine(xdr_Device_ReadParms));
        if (!DecodeArgs(call, args.Proc, &args.Value)) return garbage();
        const Device_ReadParms& a = args.Value;
        if (!onLink(a.lid, a.flags, a.lock_timeout, a.io_timeout)) return ReplyError(w, kInvalidLink);
        w.RequestSize = static_cast<std::uint32_t>(args.Value.requestSize);
        w.TermChar = args.Value.termChar;
        break;
    }
    case kDeviceReadStb:
    case kDeviceTrigger:
    case kDeviceClear:
    case kDeviceRemote:
    case kDeviceLocal: {
        TDecoded<Device_GenericParms> args(XdrRoutine(xdr_Device_GenericParms));
        if (!DecodeArgs(call, args.Proc, &args.Value)) return garbage();
        const Device_GenericParms& a = args.Value;
        if (!onLink(a.lid, a.flags, a.lock_timeout, a.io_timeout)) return ReplyError(w, kInvalidLink);
        if (call.Procedure == kDeviceTrigger) {
            // A trigger is *TRG, as GET is for a GPIB instrument: run as the
            // link's next command, answered once it has been taken in.
            w.Data = "*TRG";
            w.Flags |= kEnd;
        }
        break;
    }
    case kDeviceLock: {
        TDecoded<Device_LockParms> args(XdrRoutine(xdr_Device_LockParms));
        if (!DecodeArgs(call, args.Proc, &args.Value)) return garbage();
        const Device_LockParms& a = args.Value;
        if (!onLink(a.lid, a.flags, a.lock_timeout, 0)) return error(kInvalidLink);
        break;
    }
    case kDeviceUnlock: {
        Device_Link lid = 0;
        if (!DecodeArgs(call, XdrRoutine(xdr_Device_Link), &lid)) return garbage();
        if (!FindLink(lid, conn)) return error(kInvalidLink);
        if (fLockHolder != lid) return error(kNoLockHeld);
        fLockHolder = 0;
        error(kNoError);
        Retry();
        return;
    }
    case kDeviceEnableSrq: {
        TDecoded<Device_EnableSrqParms> args(XdrRoutine(xdr_Device_EnableSrqParms));
        if (!DecodeArgs(call, args.Proc, &args.Value)) return garbage();
        TLink* link = FindLink(args.Value.lid, conn);
        if (!link) return error(kInvalidLink);
        link->SrqEnabled = args.Value.enable;
        link->SrqHandle.assign(args.Value.handle.handle_val, args.Value.handle.handle_len);
        // A request already up when enabled is not sent: only a rise is.
        link->Rqs = (link->Session.Instrument().SerialPoll(!link->Session.Output().empty()) &
                     TScpiInstrument::kServiceRequestBit) != 0;
        return error(kNoError);
    }
    case kDeviceDocmd: {
        TDecoded<Device_DocmdParms> args(XdrRoutine(xdr_Device_DocmdParms));
        if (!DecodeArgs(call, args.Proc, &args.Value)) return garbage();
        Device_DocmdResp r{};
        r.error = FindLink(args.Value.lid, conn) ? kNotSupported : kInvalidLink;
        return ReplyWith(conn, call.Xid, XdrRoutine(xdr_Device_DocmdResp), r);
    }
    case kDestroyLink: {
        Device_Link lid = 0;
        if (!DecodeArgs(call, XdrRoutine(xdr_Device_Link), &lid)) return garbage();
        if (!FindLink(lid, conn)) return error(kInvalidLink);
        DestroyLink(lid);
        error(kNoError);
        Retry();
        return;
    }
    case kCreateIntrChan: {
        Device_RemoteFunc args{};
        if (!DecodeArgs(call, XdrRoutine(xdr_Device_RemoteFunc), &args)) return garbage();
        TConnection& c = fConnections[conn];
        if (c.Interrupt || c.InterruptOpening) return error(kChannelAlreadyEstablished);
        // The family arrives as any 32-bit value: read as a number, not as
        // the enumeration it may lie outside of.
        std::int32_t family = 0;
        static_assert(sizeof family == sizeof args.progFamily);
        std::memcpy(&family, &args.progFamily, sizeof family);
        if (family != DEVICE_TCP) return error(kNotSupported);
        // The channel goes back to the client that asked for it, never to an
        // address a caller names for somebody else.
        if (c.Peer == 0 || static_cast<std::uint32_t>(args.hostAddr) != c.Peer) return error(kInvalidAddress);
        if (args.progNum != kInterruptProgram || args.progVers != kVersion || !OpenInterrupt)
            return error(kNotSupported);
        c.InterruptOpening = true;
        c.Waiting = true;
        const std::uint32_t xid = call.Xid;
        OpenInterrupt(conn, c.Peer, static_cast<std::uint16_t>(args.hostPort), [this, conn, xid](bool opened) {
            const auto it = fConnections.find(conn);
            if (it == fConnections.end()) return;
            it->second.InterruptOpening = false;
            it->second.Interrupt = opened;
            Device_Error r{opened ? kNoError : kChannelNotEstablished};
            ReplyWith(conn, xid, XdrRoutine(xdr_Device_Error), r);
            Finished(conn);
        });
        return;
    }
    case kDestroyIntrChan: {
        TConnection& c = fConnections[conn];
        if (!c.Interrupt) return error(kChannelNotEstablished);
        c.Interrupt = false;
        if (CloseInterrupt) CloseInterrupt(conn);
        return error(kNoError);
    }
    default:
        Reply(conn, RpcAcceptError(call.Xid, PROC_UNAVAIL));
        return;
    }
    if (!Try(w)) Park(std::move(w));
}

void TVxi11Device::Park(TWaiting w) {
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
        if (LockedByOther(w.Link) || w.Procedure == kCreateLink)
            next = std::min(next, w.LockDeadline);
        else if (w.Procedure == kDeviceWrite || w.Procedure == kDeviceRead || w.Procedure == kDeviceTrigger)
            next = std::min(next, w.IoDeadline);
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

void TVxi11Device::DestroyLink(long id) {
    if (fLockHolder == id) fLockHolder = 0;
    std::erase_if(fWaiting, [id](const TWaiting& w) { return w.Link == id; });
    fLinks.erase(id);
}

bool TVxi11Device::Try(TWaiting& w) {
    const auto found = fLinks.find(w.Link);
    if (found == fLinks.end()) {
        ReplyError(w, kInvalidLink);
        return true;
    }
    TLink& link = *found->second;
    const Clock::time_point now = Clock::now();

    if (w.Procedure == kCreateLink) {
        // Made with lockDevice: the link exists; it waits for the lock.
        if (LockedByOther(w.Link)) {
            if (now < w.LockDeadline) return false;
            DestroyLink(w.Link);
            ReplyError(w, kLockedByAnother);
            return true;
        }
        fLockHolder = w.Link;
        Create_LinkResp r{kNoError, w.Link, AbortPort, kMaxRecvSize};
        ReplyWith(w.Conn, w.Xid, XdrRoutine(xdr_Create_LinkResp), r);
        return true;
    }

    if (LockedByOther(w.Link)) {
        if ((w.Flags & kWaitLock) && now < w.LockDeadline) return false;
        ReplyError(w, kLockedByAnother);
        return true;
    }

    switch (w.Procedure) {
    case kDeviceWrite:
    case kDeviceTrigger: return TryWrite(w, link);
    case kDeviceRead: return TryRead(w, link);
    case kDeviceReadStb: {
        Device_ReadStbResp r{kNoError, static_cast<u_char>(link.Session.Instrument().SerialPoll(
                                           !link.Session.Output().empty()))};
        ReplyWith(w.Conn, w.Xid, XdrRoutine(xdr_Device_ReadStbResp), r);
        return true;
    }
    case kDeviceClear:
        link.Session.Clear();
        link.Input.Drop();
        ReplyError(w, kNoError);
        return true;
    case kDeviceRemote:
    case kDeviceLocal:
        // There is no front panel to lock out: both are accepted as they are.
        ReplyError(w, kNoError);
        return true;
    case kDeviceLock:
        fLockHolder = w.Link;
        ReplyError(w, kNoError);
        return true;
    default: ReplyError(w, kNotSupported); return true;
    }
}

bool TVxi11Device::TryWrite(TWaiting& w, TLink& link) {
    TScpiSession& session = link.Session;
    const bool late = Clock::now() >= w.IoDeadline;
    if (!w.DataTaken) {
        // Room for it among the link's queued lines, as a raw client has.
        if (!link.Input.Fits(w.Data.size())) {
            if (!late) return false;
            Device_WriteResp r{kIoTimeout, 0};
            ReplyWith(w.Conn, w.Xid, XdrRoutine(xdr_Device_WriteResp), r);
            return true;
        }
        link.Input.Feed(w.Data, (w.Flags & kEnd) != 0); // END ends the message as LF would
        w.DataTaken = true;
        session.Pump();
    }
    // The write is answered once the link's commands no longer wait for the
    // serial line: a stalled line holds this link up to its io_timeout.
    const long size = static_cast<long>(w.Data.size());
    if (session.Sending()) {
        if (!late) return false;
        if (w.Procedure == kDeviceTrigger) {
            ReplyError(w, kIoTimeout);
        } else {
            Device_WriteResp r{kIoTimeout, static_cast<u_long>(size)};
            ReplyWith(w.Conn, w.Xid, XdrRoutine(xdr_Device_WriteResp), r);
        }
        return true;
    }
    if (w.Procedure == kDeviceTrigger) {
        ReplyError(w, kNoError);
    } else {
        Device_WriteResp r{kNoError, static_cast<u_long>(size)};
        ReplyWith(w.Conn, w.Xid, XdrRoutine(xdr_Device_WriteResp), r);
    }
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
    ReplyWith(w.Conn, w.Xid, XdrRoutine(xdr_Device_ReadResp), r);
    output.erase(0, take);
    link.Session.Pump(); // room for answers again
    return true;
}

void TVxi11Device::CheckServiceRequests() {
    for (auto& [id, link] : fLinks) {
        const bool rqs = (link->Session.Instrument().SerialPoll(!link->Session.Output().empty()) &
                          TScpiInstrument::kServiceRequestBit) != 0;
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
