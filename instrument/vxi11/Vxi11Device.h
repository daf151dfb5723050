// TVxi11Device: the instrument as VXI-11 serves it, from RPC records in to
// RPC records out. The sockets are TVxi11Server's; this class knows only
// connections by number, so that tests and the fuzz target feed it records
// directly.
//
// Three programs: the core channel (create_link ... destroy_link), the abort
// channel (device_abort, on a connection of its own) and the interrupt
// channel, on which the bridge is the caller: device_intr_srq goes to the
// client when a link's status byte raises RQS.
//
// Each link is one client of the instrument, a TScpiSession of its own:
// its own order, its own answers and status, the same command table as a
// raw-socket client. A call that must wait (a read before its answer is
// there, a write while the link's previous command still waits for the
// serial line, anything while another client holds the generator's lock, a
// link or another way in, and the caller asked to wait) is answered later: when it can be, when its io_timeout
// (error 15) or lock_timeout (error 11) runs out, or, for a read or a write,
// when device_abort ends it (error 23). Nothing else waits for it: other
// links and other clients are served meanwhile. A connection's later calls
// are held until its waiting call is answered, as a VXI-11 client expects.
//
// Each procedure of the core channel is a row of one table (in
// Vxi11Device.cpp): how its arguments are decoded, the link they name, the
// handler that runs a call as it arrives, the shape of its reply with an
// error, and for a call that may wait, what tries it again and its deadline.
//
// Bounds: at most kMaxLinks links in all (error 9, out of resources, beyond),
// a write of at most kMaxRecvSize bytes (what create_link announces), and a
// link's queued input and unread answers as a raw client's. Links belong to
// the connection that made them: another connection naming them gets error
// 4, as does an id never made; a connection that closes destroys its links
// and frees the lock they held.
#pragma once

#include "instrument/vxi11/rpc/RpcRecord.h"
#include "instrument/session/ScpiBridge.h"
#include "instrument/session/ScpiInput.h"
#include "instrument/session/ScpiSession.h"

#include <QTimer>

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

namespace Vxi11 {
// The programs.
inline constexpr std::uint32_t kCoreProgram = 0x0607AF;
inline constexpr std::uint32_t kAbortProgram = 0x0607B0;
inline constexpr std::uint32_t kInterruptProgram = 0x0607B1;
inline constexpr std::uint32_t kVersion = 1;
// The procedures.
inline constexpr std::uint32_t kDeviceAbort = 1;
inline constexpr std::uint32_t kCreateLink = 10;
inline constexpr std::uint32_t kDeviceWrite = 11;
inline constexpr std::uint32_t kDeviceRead = 12;
inline constexpr std::uint32_t kDeviceReadStb = 13;
inline constexpr std::uint32_t kDeviceTrigger = 14;
inline constexpr std::uint32_t kDeviceClear = 15;
inline constexpr std::uint32_t kDeviceRemote = 16;
inline constexpr std::uint32_t kDeviceLocal = 17;
inline constexpr std::uint32_t kDeviceLock = 18;
inline constexpr std::uint32_t kDeviceUnlock = 19;
inline constexpr std::uint32_t kDeviceEnableSrq = 20;
inline constexpr std::uint32_t kDeviceDocmd = 22;
inline constexpr std::uint32_t kDestroyLink = 23;
inline constexpr std::uint32_t kCreateIntrChan = 25;
inline constexpr std::uint32_t kDestroyIntrChan = 26;
inline constexpr std::uint32_t kDeviceIntrSrq = 30;
// The error codes.
inline constexpr long kNoError = 0;
inline constexpr long kSyntaxError = 1;
inline constexpr long kDeviceNotAccessible = 3;
inline constexpr long kInvalidLink = 4;
inline constexpr long kParameterError = 5;
inline constexpr long kChannelNotEstablished = 6;
inline constexpr long kNotSupported = 8;
inline constexpr long kOutOfResources = 9;
inline constexpr long kLockedByAnother = 11;
inline constexpr long kNoLockHeld = 12;
inline constexpr long kIoTimeout = 15;
inline constexpr long kIoError = 17;
inline constexpr long kInvalidAddress = 21;
inline constexpr long kAbort = 23;
inline constexpr long kChannelAlreadyEstablished = 29;
// Flags and read reasons.
inline constexpr long kWaitLock = 0x01;
inline constexpr long kEnd = 0x08;
inline constexpr long kTermCharSet = 0x80;
inline constexpr long kReasonRequestCount = 0x01;
inline constexpr long kReasonTermChar = 0x02;
inline constexpr long kReasonEnd = 0x04;
} // namespace Vxi11

class TVxi11Device {
public:
    static constexpr int kMaxLinks = 16;
    static constexpr std::uint32_t kMaxRecvSize = 4096;
    // Records of one connection held while its call waits.
    static constexpr std::size_t kMaxHeldBytes = 2 * TRpcRecordReader::kMaxRecord;

    enum class EChannel { Core, Abort };

    // Device k (inst<k>) is the generator of `devices[k]`.
    explicit TVxi11Device(std::vector<TScpiBridge*> devices);
    explicit TVxi11Device(TScpiBridge& bridge) : TVxi11Device(std::vector<TScpiBridge*>{&bridge}) {}
    ~TVxi11Device();
    TVxi11Device(const TVxi11Device&) = delete;
    TVxi11Device& operator=(const TVxi11Device&) = delete;

    // The abort channel's port, which create_link announces.
    std::uint16_t AbortPort = 0;

    // The transport. Send: a reply record (unframed) for a connection.
    std::function<void(int conn, std::string record)> Send;
    // Opens the interrupt channel of `conn` to the client's RPC server (an
    // IPv4 address in host order and a TCP port) and calls `done` with the
    // outcome, at once or later on the event loop.
    std::function<void(int conn, std::uint32_t address, std::uint16_t port, std::function<void(bool)> done)>
        OpenInterrupt;
    // A call record (unframed) for the interrupt channel of `conn`.
    std::function<void(int conn, std::string record)> SendInterrupt;
    std::function<void(int conn)> CloseInterrupt;

    // A connection began; `peer` is its IPv4 address in host order (0 for
    // another family), the only address its interrupt channel may go to.
    void Opened(int conn, EChannel channel, std::uint32_t peer);
    // The connection ended: its waiting call is dropped, its links destroyed.
    void Closed(int conn);
    // One whole record from the connection.
    void Record(int conn, std::string record);
    // Bytes of records held for `conn` behind a call that waits.
    std::size_t HeldBytes(int conn) const;
    // Whether `conn` holds what its client still waits for or owns: a call
    // waiting or records held, a link of it holding the lock, an answer
    // unread, a command running, service requests enabled. Such a
    // connection keeps its place when a newcomer finds every place taken.
    bool Busy(int conn) const;

    int LinkCount() const { return static_cast<int>(fLinks.size()); }

private:
    using Clock = std::chrono::steady_clock;

    struct TLink {
        TLink(TScpiBridge& bridge, std::size_t device, int id, int conn)
            : Id(id), Conn(conn), Device(device), Bridge(bridge), Session(bridge) {}
        // The status byte a serial poll reads now.
        int StatusByte() { return Session.Instrument().SerialPoll(!Session.Output().empty()); }
        long Id;
        int Conn;
        std::size_t Device; // inst<Device>
        TScpiBridge& Bridge;
        TScpiSession Session;
        TScpiInput Input{Session}; // a message not yet ended by LF or END is held here
        bool SrqEnabled = false;
        std::string SrqHandle;
        bool Rqs = false; // RQS as last seen, to send one request per rise
    };

    union TArgs;       // a core procedure's arguments, decoded
    struct TProcedure; // a row of the core channel's table (Vxi11Device.cpp)

    // A call on the core channel as its procedure's handlers see it, and
    // while it waits (in fWaiting) all it needs to be tried again.
    struct TWaiting {
        int Conn = 0;
        std::uint32_t Xid = 0;
        const TProcedure* Procedure = nullptr;
        long Link = 0;
        long Flags = 0;
        Clock::time_point LockDeadline{};
        Clock::time_point IoDeadline{};
        // device_write, device_trigger: its bytes, until they are taken in.
        std::string Data{};
        bool DataTaken = false;
        // device_read.
        std::uint32_t RequestSize = 0;
        char TermChar = 0;
        // create_link with lockDevice: the link was made for this call and
        // goes when the lock is not had in time.
        bool NewLink = false;
    };

    struct TConnection {
        EChannel Channel = EChannel::Core;
        std::uint32_t Peer = 0;
        std::deque<std::string> Held;
        std::size_t HeldBytes = 0;
        bool Waiting = false;  // a call of it waits in fWaiting
        bool Interrupt = false;        // its interrupt channel is open
        bool InterruptOpening = false; // ... is being opened
        std::uint32_t NextSrqXid = 1;
    };

    static const TProcedure* FindProcedure(std::uint32_t number);

    void Handle(int conn, const std::string& record);
    void HandleCore(int conn, const TRpcCall& call);
    void HandleAbort(int conn, const TRpcCall& call);
    void Reply(int conn, std::string record);
    template <typename Result>
    void ReplyWith(const TWaiting& w, xdrproc_t proc, const Result& result);
    // The reply of the call's procedure that says only `error`.
    void ReplyError(const TWaiting& w, long error);

    // The core channel's procedures as their calls arrive, the link they
    // name found to be the connection's. Each answers its call, or begins it
    // as a call that may wait.
    void OnCreateLink(TWaiting& w, const TArgs& args);
    void OnWrite(TWaiting& w, const TArgs& args);
    void OnRead(TWaiting& w, const TArgs& args);
    void OnGeneric(TWaiting& w, const TArgs& args); // readstb, clear, remote, local
    void OnTrigger(TWaiting& w, const TArgs& args);
    void OnLock(TWaiting& w, const TArgs& args);
    void OnUnlock(TWaiting& w, const TArgs& args);
    void OnEnableSrq(TWaiting& w, const TArgs& args);
    void OnDocmd(TWaiting& w, const TArgs& args);
    void OnDestroyLink(TWaiting& w, const TArgs& args);
    void OnCreateIntrChan(TWaiting& w, const TArgs& args);
    void OnDestroyIntrChan(TWaiting& w, const TArgs& args);
    // Sets the call's flags and deadlines, runs it as far as it goes and
    // keeps it waiting when it is not answered.
    void Begin(TWaiting w, long flags, unsigned long lockTimeout, unsigned long ioTimeout);

    // Runs a call that may wait as far as it goes; true when it was
    // answered. While another link holds the lock it waits up to its
    // lock_timeout if it asked to (error 11 then, or at once); otherwise its
    // procedure's Try* runs.
    bool Try(TWaiting& w);
    bool TryCreateLink(TWaiting& w, TLink& link);
    bool TryWrite(TWaiting& w, TLink& link);
    bool TryTrigger(TWaiting& w, TLink& link);
    bool TryRead(TWaiting& w, TLink& link);
    bool TryReadStb(TWaiting& w, TLink& link);
    bool TryClear(TWaiting& w, TLink& link);
    bool TryAccept(TWaiting& w, TLink& link); // remote, local
    bool TryLock(TWaiting& w, TLink& link);
    // A write's or a trigger's bytes into the link: kNoError or kIoTimeout
    // once it is over, nothing while it waits.
    std::optional<long> Written(TWaiting& w, TLink& link);
    // Retries every waiting call (something they wait for changed), then
    // sends the service requests that rose.
    void Retry();
    void ArmTimer();
    void Finished(int conn);
    void CheckServiceRequests();

    TLink* FindLink(long id, int conn);
    // Another client holds the lock of the link's generator.
    bool LockedByOther(long link) const;
    // Retries the waiting calls once the loop is back.
    void RetrySoon();
    void DestroyLink(long id);

    std::vector<TScpiBridge*> fDevices;
    std::vector<int> fObservers; // of each device's bridge
    std::map<int, TConnection> fConnections;
    std::map<long, std::unique_ptr<TLink>> fLinks;
    long fNextLink = 1;
    std::deque<TWaiting> fWaiting;
    QTimer fTimer;
    QTimer fSoon; // a retry once the loop is back
    bool fRetrying = false;
    bool fRetryAgain = false;
};
