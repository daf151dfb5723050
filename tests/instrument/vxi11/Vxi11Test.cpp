// fgen-scpi over VXI-11, from a client of our own on the system's RPC
// library (libtirpc), for what the lab's clients do not do: the interrupt
// channel's service request, waiting for a lock, device_abort, and bad
// input on the network port. Each case runs in a private network namespace
// (the test's launcher), where the bridge answers as the portmapper.
#include "support/ScpiProcess.h"
#include "support/SimProcess.h"

#include <gtest/gtest.h>

#include <rpc/pmap_clnt.h>
#include <rpc/rpc.h>

#include "vxi11_rpc.h"

#include <QRegularExpression>

#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <future>
#include <mutex>
#include <netinet/in.h>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using namespace std::chrono_literals;

// Going through void (*)() lets xdr routines with different argument types become the library's
// one generic pointer type without a function-cast warning. The cast also drops all type checking,
// so each call has to pair a routine with the struct that routine was generated for.
template <typename Routine>
xdrproc_t Xdr(Routine routine) {
    return reinterpret_cast<xdrproc_t>(reinterpret_cast<void (*)()>(routine));
}

// The text the simulator is expected to log for one frequency command. The readout is given by the
// caller and not worked out here, so Hz(1500, "1.5 kHz") gives "1500 Hz  (1.5 kHz)", with two
// spaces before the bracket.
QString Hz(int hertz, const char* readout) { return QStringLiteral("%1 Hz  (%2)").arg(hertz).arg(QLatin1String(readout)); }

constexpr u_long kCore = 0x0607AF, kAbortProgram = 0x0607B0, kIntr = 0x0607B1;
// These are bits of the flags word and may be combined: a write that ends its message and also
// waits for the lock passes 8 | 1 = 9.
constexpr long kWaitLock = 1, kEnd = 8;
// Kept above the default 3000 ms I/O timeout and the 5000 ms lock wait used below, so that the
// bridge's own error comes back before the RPC library gives up on the call.
const timeval kCallTimeout{10, 0};

// fgen-sim and fgen-scpi, and the core channel's port.
struct Bench {
    // The port comes from the resource string if it names one. A resource without a port means
    // that the portmapper has to be asked, and an empty one leaves CorePort at 0, which
    // ASSERT_BENCH turns into a failure.
    explicit Bench(const QStringList& simArguments = {}) : Sim(simArguments), Scpi(Sim.Port()) {
        static const QRegularExpression withPort(QStringLiteral("TCPIP::127.0.0.1,(\\d+)::INSTR"));
        const QRegularExpressionMatch m = withPort.match(Scpi.Vxi11Resource());
        if (m.hasMatch()) {
            CorePort = static_cast<u_short>(m.captured(1).toUInt());
        } else if (!Scpi.Vxi11Resource().isEmpty()) {
            sockaddr_in at{};
            at.sin_family = AF_INET;
            at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            // pmap_getport contacts the portmapper's own port whatever the address holds, and
            // returns the port in host byte order, or 0 if nothing is registered or nobody
            // answers.
            CorePort = pmap_getport(&at, kCore, 1, IPPROTO_TCP);
        }
    }
    // Sim has to stay declared before Scpi: members are constructed in this order and Scpi is
    // given Sim's port. Destruction runs the other way, so the bridge goes before the simulator it
    // talks to.
    SimProcess Sim;
    ScpiProcess Scpi;
    u_short CorePort = 0;
};

// A connection to one of the bridge's RPC programs.
struct Client {
    Client(u_short port, u_long program) {
        sockaddr_in at{};
        at.sin_family = AF_INET;
        at.sin_port = htons(port);
        at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        int socket = RPC_ANYSOCK;
        // With a port other than 0 the library connects directly and does not ask the portmapper.
        // RPC_ANYSOCK makes it open the socket itself, and clnt_destroy then closes that socket
        // too. The two zeros choose the default buffer sizes.
        Handle = clnttcp_create(&at, program, 1, &socket, 0, 0);
    }
    ~Client() {
        if (Handle) clnt_destroy(Handle);
    }
    // True means only that an RPC reply arrived and was decoded; the device's own error is a field
    // inside the result. Callers zero the result's pointers first, because the XDR decoder
    // allocates memory where it finds a null pointer.
    template <typename Args, typename Result>
    bool Call(u_long procedure, xdrproc_t encode, const Args& args, xdrproc_t decode, Result& result) {
        return clnt_call(Handle, procedure, encode, reinterpret_cast<char*>(const_cast<Args*>(&args)), decode,
                         reinterpret_cast<char*>(&result), kCallTimeout) == RPC_SUCCESS;
    }
    CLIENT* Handle = nullptr;
};

// One device link, created by the constructor over the given Client, which must outlive it. There
// is no destructor that destroys the link: it stays open on the bridge until OnLink(23) is called
// or the connection closes, and the test of the link limit relies on that.
struct Link {
    explicit Link(Client& c, bool lock = false, u_long lockTimeout = 0) : C(c) {
        Create_LinkParms parms{};
        parms.lockDevice = lock;
        parms.lock_timeout = lockTimeout;
        parms.device = const_cast<char*>("inst0");
        Create_LinkResp r{};
        if (C.Call(10, Xdr(xdr_Create_LinkParms), parms, Xdr(xdr_Create_LinkResp), r)) {
            Error = r.error;
            Id = r.lid;
            AbortPort = r.abortPort;
        }
    }
    // Returns the device's error, 0 for success, or the preset -1 if the RPC itself failed. The
    // parameters point into the text without copying it, which is enough because encoding is
    // finished before Call returns.
    long Write(const std::string& text, long flags = kEnd, u_long ioTimeout = 3000, u_long lockTimeout = 0) {
        Device_WriteParms parms{Id, ioTimeout, lockTimeout, flags, {static_cast<u_int>(text.size()),
                                                                    const_cast<char*>(text.data())}};
        Device_WriteResp r{-1, 0};
        C.Call(11, Xdr(xdr_Device_WriteParms), parms, Xdr(xdr_Device_WriteResp), r);
        return r.error;
    }
    // The answer, or "error N".
    std::string Read(u_long ioTimeout = 3000) {
        Device_ReadParms parms{Id, 1024, ioTimeout, 0, 0, 0};
        Device_ReadResp r{};
        if (!C.Call(12, Xdr(xdr_Device_ReadParms), parms, Xdr(xdr_Device_ReadResp), r)) return "no reply";
        // The data is counted, not null-terminated, so the length has to be passed. The copy must
        // be made before xdr_free below releases the buffer that the decoder allocated.
        std::string out = r.error ? "error " + std::to_string(r.error) : std::string(r.data.data_val, r.data.data_len);
        xdr_free(Xdr(xdr_Device_ReadResp), reinterpret_cast<char*>(&r));
        return out;
    }
    // Any nonzero result of Write counts as failure, including the -1 of a failed RPC, and then no
    // read is attempted.
    std::string Query(const std::string& text) { return Write(text) ? "write failed" : Read(); }
    long Generic(u_long procedure, long flags = 0, u_long lockTimeout = 0) {
        Device_GenericParms parms{Id, flags, lockTimeout, 3000};
        Device_Error r{-1};
        C.Call(procedure, Xdr(xdr_Device_GenericParms), parms, Xdr(xdr_Device_Error), r);
        return r.error;
    }
    int Stb() {
        Device_GenericParms parms{Id, 0, 0, 3000};
        Device_ReadStbResp r{-1, 0};
        C.Call(13, Xdr(xdr_Device_GenericParms), parms, Xdr(xdr_Device_ReadStbResp), r);
        return r.error ? -static_cast<int>(r.error) : r.stb;
    }
    // With kWaitLock the call does not return until the lock is granted or lockTimeout
    // milliseconds have passed, so a test that wants to act meanwhile has to run it on another
    // thread.
    long Lock(long flags, u_long lockTimeout) {
        Device_LockParms parms{Id, flags, lockTimeout};
        Device_Error r{-1};
        C.Call(18, Xdr(xdr_Device_LockParms), parms, Xdr(xdr_Device_Error), r);
        return r.error;
    }
    // Serves the procedures whose only argument is the link's id: 19 unlocks and 23 destroys. Id
    // is kept after a destroy, so a second call can check that the bridge no longer knows it.
    long OnLink(u_long procedure) { // device_unlock, destroy_link
        Device_Link lid = Id;
        Device_Error r{-1};
        C.Call(procedure, Xdr(xdr_Device_Link), lid, Xdr(xdr_Device_Error), r);
        return r.error;
    }
    Client& C;
    // Stays -1 if create_link got no usable reply, which keeps that case apart from the device
    // errors, which are positive in these tests.
    long Error = -1;
    long Id = 0;
    // The port of the abort program as reported by create_link. An abort needs a connection of its
    // own, since the one to the core program may be busy with the very call to be aborted.
    u_short AbortPort = 0;
};

// The client's own RPC server for the interrupt channel: it records each
// device_intr_srq's handle.
std::mutex gSrqMutex;
std::condition_variable gSrqChanged;
// Guarded by gSrqMutex. It is global because an RPC dispatch function is a plain function with no
// context argument. Nothing clears it, so a second test using it in the same process would start
// with the old handles.
std::vector<std::string> gSrqHandles;

// Runs on IntrServer's thread, called from svc_getreqset. The service request, procedure 30, is
// treated as one-way: it is recorded and gets no reply, while other procedures, such as the null
// call, get an empty one.
void IntrDispatch(svc_req* request, SVCXPRT* xprt) {
    if (request->rq_proc != 30) {
        svc_sendreply(xprt, Xdr(xdr_void), nullptr);
        return;
    }
    // Zeroed so that decoding allocates the handle's buffer; svc_freeargs at the end gives it
    // back, after the bytes have been copied into the vector.
    Device_SrqParms parms{};
    if (!svc_getargs(xprt, Xdr(xdr_Device_SrqParms), reinterpret_cast<char*>(&parms))) {
        svcerr_decode(xprt);
        return;
    }
    {
        std::lock_guard lock(gSrqMutex);
        gSrqHandles.emplace_back(parms.handle.handle_val, parms.handle.handle_len);
    }
    gSrqChanged.notify_all();
    svc_freeargs(xprt, Xdr(xdr_Device_SrqParms), reinterpret_cast<char*>(&parms));
}

struct IntrServer {
    IntrServer() {
        // RPC_ANYSOCK lets the library open the socket and bind it to a free port, which xp_port
        // then gives in host byte order. On failure Port stays 0 and no thread is started; the
        // test checks for that.
        Xprt = svctcp_create(RPC_ANYSOCK, 0, 0);
        if (!Xprt) return;
        Port = Xprt->xp_port;
        svc_register(Xprt, kIntr, 1, IntrDispatch, 0); // not with the portmapper
        Thread = std::thread([this] {
            while (!Stop) {
                // Copied afresh on each pass, because select overwrites its set and because the
                // library adds a descriptor to svc_fdset for each connection it accepts.
                fd_set fds = svc_fdset;
                // Bounds each wait to 50 ms, so the thread sees Stop soon after the destructor
                // sets it. It is set again on each pass since Linux's select changes the timeout.
                timeval wait{0, 50000};
                if (::select(FD_SETSIZE, &fds, nullptr, nullptr, &wait) > 0) svc_getreqset(&fds);
            }
        });
    }
    // The thread must be joined before the service is unregistered and destroyed, because until
    // then it may be inside the library using the same transport.
    ~IntrServer() {
        Stop = true;
        if (Thread.joinable()) Thread.join();
        if (Xprt) {
            svc_unregister(kIntr, 1);
            svc_destroy(Xprt);
        }
    }
    // The count is a total since the start, not a number of new requests. On a timeout this does
    // not fail but returns a copy of what has arrived, so a test can also use it to show that
    // nothing more came.
    std::vector<std::string> WaitForRequests(std::size_t count, std::chrono::milliseconds timeout = 3000ms) {
        std::unique_lock lock(gSrqMutex);
        gSrqChanged.wait_for(lock, timeout, [&] { return gSrqHandles.size() >= count; });
        return gSrqHandles;
    }
    SVCXPRT* Xprt = nullptr;
    u_short Port = 0;
    std::atomic<bool> Stop{false};
    std::thread Thread;
};

// A macro and not a function, because a failed ASSERT returns only from the function it is written
// in, and here that must be the test's body. It prints the bridge's first line and its error
// output to show why no port was found.
#define ASSERT_BENCH(b) ASSERT_NE((b).CorePort, 0) << (b).Scpi.FirstLine().toStdString() << (b).Scpi.Err().toStdString()

TEST(Vxi11, AServiceRequestReachesTheClientWhenASweepEnds) {
    Bench b;
    ASSERT_BENCH(b);
    IntrServer intr;
    ASSERT_NE(intr.Port, 0);
    Client c(b.CorePort, kCore);
    Link link(c);
    ASSERT_EQ(link.Error, 0);

    // The channel goes back to the caller only.
    Device_RemoteFunc elsewhere{0x0A000001, intr.Port, kIntr, 1, DEVICE_TCP};
    Device_Error r{-1};
    ASSERT_TRUE(c.Call(25, Xdr(xdr_Device_RemoteFunc), elsewhere, Xdr(xdr_Device_Error), r));
    EXPECT_EQ(r.error, 21);
    // INADDR_LOOPBACK is passed as a plain number in host order; the XDR encoding puts it into
    // network order. The refused attempt before this one must not have used up the client's one
    // channel.
    Device_RemoteFunc back{INADDR_LOOPBACK, intr.Port, kIntr, 1, DEVICE_TCP};
    ASSERT_TRUE(c.Call(25, Xdr(xdr_Device_RemoteFunc), back, Xdr(xdr_Device_Error), r));
    ASSERT_EQ(r.error, 0);
    ASSERT_TRUE(c.Call(25, Xdr(xdr_Device_RemoteFunc), back, Xdr(xdr_Device_Error), r));
    EXPECT_EQ(r.error, 29) << "one channel per client";

    char handle[] = "fgen";
    // The handle is four bytes without a terminator. The bridge hands it back unchanged in each
    // request, which is how a client can tell which link is asking for service.
    Device_EnableSrqParms enable{link.Id, true, {4, handle}};
    ASSERT_TRUE(c.Call(20, Xdr(xdr_Device_EnableSrqParms), enable, Xdr(xdr_Device_Error), r));
    ASSERT_EQ(r.error, 0);

    // The status chain: *OPC sets bit 0 of the event register when the sweep is over, *ESE 1
    // passes that on as bit 32 of the status byte, and *SRE 32 lets that bit raise the service
    // request. Three points of 0.2 s make 600 ms, and the steps are (300 - 100) / 2 = 100 Hz.
    ASSERT_EQ(link.Write("*CLS;*ESE 1;*SRE 32;:FREQ:STAR 100;STOP 300;MODE SWE;:SWE:POIN 3;DWEL 0.2;:INIT;*OPC"), 0);
    EXPECT_TRUE(intr.WaitForRequests(1, 200ms).empty()) << "no request before the sweep (600 ms) has ended";
    EXPECT_EQ(intr.WaitForRequests(1), std::vector<std::string>{"fgen"});
    EXPECT_EQ(b.Sim.WaitForCommands(3), (QStringList{Hz(100, "100 Hz"), Hz(200, "200 Hz"), Hz(300, "300 Hz")}));
    // 0x60 is 0x20, the event summary, plus 0x40, the service request.
    EXPECT_EQ(link.Stb() & 0x60, 0x60) << "ESB and RQS";
    // The answer 1 is the operation-complete bit alone. Reading the register also clears it, which
    // takes away the reason for the request before the next status read.
    EXPECT_EQ(link.Query("*ESR?"), "1\n");
    EXPECT_EQ(link.Stb() & 0x40, 0) << "read, the event is gone";
    // Asks for two in total and so waits out the full 300 ms; finding still one shows that neither
    // reading the status nor clearing the event sent another.
    EXPECT_EQ(intr.WaitForRequests(2, 300ms).size(), 1u) << "one request per rise";
}

TEST(Vxi11, ALinkWaitsForTheLockAndAWaitingReadEndsOnAbort) {
    Bench b;
    ASSERT_BENCH(b);
    // One connection per link, because a call that waits occupies its client handle until it
    // returns, and the other links have to go on working meanwhile.
    Client ca(b.CorePort, kCore), cb(b.CorePort, kCore), cc(b.CorePort, kCore);
    Link holder(ca, /*lock=*/true, 0);
    ASSERT_EQ(holder.Error, 0);
    Link waiter(cb), other(cc);
    ASSERT_EQ(waiter.Error, 0);

    EXPECT_EQ(other.Write("FREQ 2000"), 11) << "without waiting";
    const auto before = std::chrono::steady_clock::now();
    EXPECT_EQ(other.Write("FREQ 2000", kEnd | kWaitLock, 3000, 200), 11) << "its lock_timeout ran out";
    // The limit lies below the 200 ms asked for, to leave room for timer differences, but well
    // above what an immediate refusal would take.
    EXPECT_GE(std::chrono::steady_clock::now() - before, 150ms);
    EXPECT_EQ(other.OnLink(19), 12) << "no lock held by this link";

    // The waiter has the lock once the holder's link is destroyed.
    auto locked = std::async(std::launch::async, [&] { return waiter.Lock(kWaitLock, 5000); });
    // Still pending after 200 ms, so the call is really waiting and has not been refused at once.
    EXPECT_EQ(locked.wait_for(200ms), std::future_status::timeout);
    EXPECT_EQ(holder.OnLink(23), 0);
    ASSERT_EQ(locked.wait_for(3s), std::future_status::ready);
    EXPECT_EQ(locked.get(), 0);
    EXPECT_EQ(holder.OnLink(23), 4) << "gone";
    // Giving the lock back matters for the rest of the test: with it held, the ABOR sent by the
    // other link further down would be refused with error 11.
    EXPECT_EQ(waiter.OnLink(19), 0);

    // A read that waits (*OPC? while a continuous sweep runs) ends on abort,
    // and the link goes on.
    ASSERT_EQ(waiter.Write(":FREQ:STAR 100;STOP 300;MODE SWE;:SWE:POIN 3;DWEL 0.05;:INIT:CONT ON;*OPC?"), 0);
    // The 10 s I/O timeout is far longer than the waits below, so the read cannot end by its own
    // timeout and be taken for an aborted one.
    auto read = std::async(std::launch::async, [&] { return waiter.Read(10000); });
    EXPECT_EQ(read.wait_for(200ms), std::future_status::timeout);
    Client abort(waiter.AbortPort, kAbortProgram);
    Device_Link lid = waiter.Id;
    Device_Error r{-1};
    ASSERT_TRUE(abort.Call(1, Xdr(xdr_Device_Link), lid, Xdr(xdr_Device_Error), r));
    EXPECT_EQ(r.error, 0);
    ASSERT_EQ(read.wait_for(2s), std::future_status::ready);
    // The abort ends the read only. The query stays pending and the sweep goes on, which the next
    // two checks depend on.
    EXPECT_EQ(read.get(), "error 23");
    EXPECT_EQ(other.Write("ABOR"), 0);
    EXPECT_EQ(waiter.Read(), "1\n") << "the parked *OPC? answers once the sweep is aborted";
    lid = 999;
    ASSERT_TRUE(abort.Call(1, Xdr(xdr_Device_Link), lid, Xdr(xdr_Device_Error), r));
    EXPECT_EQ(r.error, 4);
}

TEST(Vxi11, WithoutAPortmapperItSaysHowToBeFoundAndServesOnItsPort) {
    // Port 111 is taken (here its UDP half) by something that answers nothing.
    const int held = ::socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in at{};
    at.sin_family = AF_INET;
    at.sin_port = htons(111);
    at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(held, reinterpret_cast<sockaddr*>(&at), sizeof at), 0) << "port 111 is not ours to take";
    Bench b;
    ::close(held);
    ASSERT_BENCH(b);
    // CorePort was itself parsed from this string, so what is checked here is that the port is
    // really named in it and that the rest has the exact form a client needs without a portmapper.
    EXPECT_EQ(b.Scpi.Vxi11Resource(), QStringLiteral("TCPIP::127.0.0.1,%1::INSTR").arg(b.CorePort));
    EXPECT_TRUE(b.Scpi.WaitForErr(QStringLiteral("setcap cap_net_bind_service=+ep"))) << b.Scpi.Err().toStdString();
    EXPECT_TRUE(b.Scpi.Err().contains(b.Scpi.Vxi11Resource()));
    Client c(b.CorePort, kCore);
    Link link(c);
    ASSERT_EQ(link.Error, 0);
    EXPECT_TRUE(link.Query("*IDN?").starts_with("fgen-panel,fgen-scpi,"));
}

// ---- Bad input on the core channel's port ----------------------------------

std::string Word(std::uint32_t v) {
    v = htonl(v);
    return std::string(reinterpret_cast<const char*>(&v), 4);
}

// Puts the record mark of RPC over TCP in front: the top bit says last fragment, the other 31 bits
// give the length. A bare 40-byte call header gets 0x80000028.
std::string Framed(const std::string& record) { return Word(0x80000000u | static_cast<std::uint32_t>(record.size())) + record; }

// A call header with AUTH_NONE and `credentials` bytes of credentials.
std::string CallHeader(std::uint32_t xid, std::uint32_t rpcVersion, std::uint32_t program, std::uint32_t version,
                       std::uint32_t procedure, std::uint32_t credentials = 0) {
    std::string h = Word(xid) + Word(0) + Word(rpcVersion) + Word(program) + Word(version) + Word(procedure);
    // Flavor 1 with a body of zeros if credentials are wanted, else flavor 0 with none. The body
    // is padded to whole words, as XDR demands: 5 bytes take 8, while 404 need no padding.
    h += Word(credentials ? 1 : 0) + Word(credentials) + std::string((credentials + 3) / 4 * 4, '\0');
    return h + Word(0) + Word(0);
}

// A bare TCP socket instead of an RPC client, because the library would not send the malformed
// records these cases need.
struct RawConnection {
    explicit RawConnection(u_short port) {
        Fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in at{};
        at.sin_family = AF_INET;
        at.sin_port = htons(port);
        at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        Connected = ::connect(Fd, reinterpret_cast<sockaddr*>(&at), sizeof at) == 0;
    }
    ~RawConnection() { ::close(Fd); }
    // MSG_NOSIGNAL keeps a connection already closed by the bridge from killing the test with
    // SIGPIPE. The outcome is not reported; tests learn it from what they read afterwards.
    void Send(const std::string& bytes) { ::send(Fd, bytes.data(), bytes.size(), MSG_NOSIGNAL); }
    // One reply record; empty on a close or after `timeoutMs`.
    std::string Record(int timeoutMs = 3000) {
        std::string header = Take(4, timeoutMs);
        if (header.size() < 4) return {};
        std::uint32_t n = 0;
        std::memcpy(&n, header.data(), 4);
        // The mask removes the last-fragment bit and leaves the length. One fragment is taken as
        // the whole reply.
        return Take(ntohl(n) & 0x7fffffff, timeoutMs);
    }
    // Loops because TCP may deliver a record in pieces. The timeout applies to each wait, not to
    // the whole, and a close or a timeout returns the bytes received so far, so callers have to
    // check the size.
    std::string Take(std::size_t size, int timeoutMs) {
        std::string out;
        while (out.size() < size) {
            pollfd p{Fd, POLLIN, 0};
            if (::poll(&p, 1, timeoutMs) != 1) break;
            char buffer[4096];
            // Never asks for more than is still missing, so that the start of the next record
            // stays in the socket for the next call.
            const ssize_t n = ::recv(Fd, buffer, std::min(sizeof buffer, size - out.size()), 0);
            if (n <= 0) break;
            out.append(buffer, static_cast<std::size_t>(n));
        }
        return out;
    }
    bool ClosedByPeer(int timeoutMs = 3000) {
        pollfd p{Fd, POLLIN, 0};
        if (::poll(&p, 1, timeoutMs) != 1) return false;
        char c;
        // End of stream (0) and a reset (-1) both count as closed. If data is waiting instead, the
        // answer is false and one byte of it is consumed.
        return ::recv(Fd, &c, 1, 0) <= 0;
    }
    int Fd = -1;
    bool Connected = false;
};

// What a reply says, in words: "accepted N" (its accept_stat) with the
// result's first word, or "denied N" (its reject_stat).
std::string Verdict(const std::string& record) {
    // Twelve bytes are the least a reply can hold: its id, the direction and the reply status.
    if (record.size() < 12) return "no reply";
    XDR x;
    xdrmem_create(&x, const_cast<char*>(record.data()), static_cast<u_int>(record.size()), XDR_DECODE);
    rpc_msg msg{};
    std::int32_t first = -1;
    // xdr_replymsg decodes the results of a successful reply through this pointer and routine, so
    // both must be set beforehand. Only the first word is wanted; in the results tested here it is
    // the device's error.
    msg.acpted_rply.ar_results.where = reinterpret_cast<caddr_t>(&first);
    msg.acpted_rply.ar_results.proc = Xdr(xdr_int32_t);
    const bool ok = xdr_replymsg(&x, &msg);
    xdr_destroy(&x);
    if (!ok && msg.rm_reply.rp_stat != MSG_DENIED && msg.acpted_rply.ar_stat == SUCCESS) return "undecodable";
    // The numbers are those of the RPC protocol. Denied: 0 is an RPC version mismatch, 1 an
    // authentication error. Accepted, below: 1 is an unknown program, 2 a wrong program version, 3
    // an unknown procedure, 4 arguments that cannot be decoded.
    if (msg.rm_reply.rp_stat == MSG_DENIED) return "denied " + std::to_string(msg.rjcted_rply.rj_stat);
    if (msg.acpted_rply.ar_stat != SUCCESS) return "accepted " + std::to_string(msg.acpted_rply.ar_stat);
    return "result " + std::to_string(first);
}

TEST(Vxi11, BadInputGetsTheErrorItDeservesAndNobodyElseNotices) {
    Bench b;
    ASSERT_BENCH(b);
    Client good(b.CorePort, kCore);
    Link watcher(good);
    ASSERT_EQ(watcher.Error, 0);
    const std::string idn = watcher.Query("*IDN?");
    ASSERT_TRUE(idn.starts_with("fgen-panel,fgen-scpi,")) << idn;

    // The link, the I/O timeout, the lock timeout and the flags of a device_write, stopping just
    // before the data's length. Alone it is a call cut short; with one more word it claims a
    // length whose bytes never follow.
    const std::string writeArgs = Word(1) + Word(1000) + Word(0) + Word(8);
    struct Case {
        const char* What;
        std::string Record;
        std::string Expected;
    } cases[] = {
        {"a reply, not a call", Word(7) + Word(1) + Word(0) + Word(0), "no reply"},
        {"RPC version 3", CallHeader(7, 3, kCore, 1, 10), "denied 0"},
        {"credentials over 400 bytes", CallHeader(7, 2, kCore, 1, 10, 404), "denied 1"},
        {"an unknown program", CallHeader(7, 2, 12345, 1, 10), "accepted 1"},
        {"the abort program on the core port", CallHeader(7, 2, kAbortProgram, 1, 1), "accepted 1"},
        {"version 2 of the core program", CallHeader(7, 2, kCore, 2, 10), "accepted 2"},
        {"an unknown procedure", CallHeader(7, 2, kCore, 1, 99), "accepted 3"},
        {"device_write cut short", CallHeader(7, 2, kCore, 1, 11) + writeArgs, "accepted 4"},
        {"device_write claiming 2 GB", CallHeader(7, 2, kCore, 1, 11) + writeArgs + Word(0x7fffffff), "accepted 4"},
        {"create_link with a 1 GB name", CallHeader(7, 2, kCore, 1, 10) + Word(1) + Word(0) + Word(0) + Word(0x40000000),
         "accepted 4"},
        {"device_read on a link never made", CallHeader(7, 2, kCore, 1, 12) + Word(777) + Word(10) + Word(10) +
                                                 Word(0) + Word(0) + Word(0), "result 4"},
        {"device_read on another connection's link", CallHeader(7, 2, kCore, 1, 12) +
                                                         Word(static_cast<std::uint32_t>(watcher.Id)) + Word(10) +
                                                         Word(10) + Word(0) + Word(0) + Word(0), "result 4"},
        {"destroy_link of another connection's link",
         CallHeader(7, 2, kCore, 1, 23) + Word(static_cast<std::uint32_t>(watcher.Id)), "result 4"},
        {"device_docmd", CallHeader(7, 2, kCore, 1, 22) + Word(static_cast<std::uint32_t>(watcher.Id)) +
                             std::string(20, '\0') + Word(0) + Word(0), "result 4"},
        {"create_link to another device", CallHeader(7, 2, kCore, 1, 10) + Word(1) + Word(0) + Word(0) + Word(5) +
                                              std::string("gpib0\0\0\0", 8), "result 3"},
    };
    // All the cases share this connection, so each one also shows that the errors before it did
    // not close it or put its record stream out of step.
    RawConnection raw(b.CorePort);
    ASSERT_TRUE(raw.Connected);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        raw.Send(Framed(c.Record));
        // A null call after it: its reply comes next when the case deserves none.
        raw.Send(Framed(CallHeader(8, 2, kCore, 1, 0)));
        const std::string reply = raw.Record();
        if (c.Expected == "no reply") {
            ASSERT_GE(reply.size(), 4u);
            // The cases carry id 7 and the null call id 8, so an 8 in the first reply proves that
            // the case itself was not answered.
            EXPECT_EQ(reply.substr(0, 4), Word(8));
            continue;
        }
        EXPECT_EQ(Verdict(reply), c.Expected);
        EXPECT_EQ(raw.Record().substr(0, 4), Word(8)) << "the null call's reply";
        EXPECT_EQ(watcher.Query("*IDN?"), idn);
    }

    // A record longer than anything served closes its connection at once;
    // a record cut short by a close, and garbage, are forgotten with theirs.
    RawConnection huge(b.CorePort);
    // The mark announces almost 2 GB but only 1000 bytes follow, so the bridge has to decide from
    // the mark and not wait for the rest.
    huge.Send(Word(0x80000000u | 0x7fffffff) + std::string(1000, 'x'));
    EXPECT_TRUE(huge.ClosedByPeer());
    {
        RawConnection cut(b.CorePort);
        // Announces 100 bytes and sends 40; the end of the block then closes the connection in the
        // middle of the record.
        cut.Send(Word(0x80000000u | 100) + CallHeader(9, 2, kCore, 1, 10));
        RawConnection garbage(b.CorePort);
        std::string noise(64 * 1024, '\0');
        // A fixed formula and not random numbers, so a failure can be repeated with the same
        // bytes.
        for (std::size_t i = 0; i < noise.size(); ++i) noise[i] = static_cast<char>((i * 7919) >> 3);
        garbage.Send(noise);
    }
    EXPECT_EQ(watcher.Query("*IDN?"), idn);

    // A client that sends calls and never reads the replies is held back by
    // TCP once its unread replies pass their bound: of 40 MB of null calls
    // only what the kernel's buffers and that bound hold is taken.
    {
        RawConnection flood(b.CorePort);
        const std::string one = Framed(CallHeader(10, 2, kCore, 1, 0));
        std::string calls;
        for (int i = 0; i < 4096; ++i) calls += one;
        // The calls as one endless stream: a send that takes part of the
        // buffer goes on where it stopped.
        std::size_t taken = 0;
        // Ends when 500 ms pass without a byte being accepted, or at 40 MB if the bridge never
        // holds the client back.
        for (auto idle = std::chrono::steady_clock::now();
             std::chrono::steady_clock::now() - idle < 500ms && taken < 40u * 1024 * 1024;) {
            // Each call is 44 bytes with its mark, so the buffer holds 4096 * 44 = 180224. After
            // 200000 bytes taken the next send starts at 19776, in the middle of a call, and the
            // stream stays correctly framed.
            const std::size_t at = taken % calls.size();
            // MSG_DONTWAIT makes a full socket buffer return EAGAIN; a blocking send would hang
            // here, since being held back is the expected outcome.
            const ssize_t n = ::send(flood.Fd, calls.data() + at, calls.size() - at, MSG_DONTWAIT | MSG_NOSIGNAL);
            if (n > 0) {
                taken += static_cast<std::size_t>(n);
                idle = std::chrono::steady_clock::now();
            } else {
                ASSERT_TRUE(errno == EAGAIN || errno == EWOULDBLOCK) << "the bridge closed the connection";
                std::this_thread::sleep_for(5ms);
            }
        }
        EXPECT_LT(taken, 24u * 1024 * 1024);
        EXPECT_EQ(watcher.Query("*IDN?"), idn);
    }

    // Links are bounded: thousands asked for, 16 made in all; a connection's
    // close frees its own.
    {
        Client greedy(b.CorePort, kCore);
        int made = 1; // the watcher's
        long refused = 0;
        for (int i = 0; i < 2000; ++i) {
            // The object goes at the end of each pass but sends no destroy_link, so the links pile
            // up on the greedy connection until the limit is reached.
            Link l(greedy);
            if (l.Error == 0)
                ++made;
            else if (l.Error == 9)
                ++refused;
        }
        EXPECT_EQ(made, 16);
        // With the watcher's link already counted, 15 of the 2000 succeed and the other 1985 must
        // all get error 9, not some other failure.
        EXPECT_EQ(refused, 2000 - 15);
        EXPECT_EQ(watcher.Query("*IDN?"), idn);
    }
    Client after(b.CorePort, kCore);
    // With the watcher's link these 15 fill the limit of 16 again, which is possible only if
    // closing the greedy connection freed every link it had.
    for (int i = 0; i < 15; ++i) EXPECT_EQ(Link(after).Error, 0) << i;
    EXPECT_EQ(watcher.Query("FREQ 1500;FREQ?"), "1500\n");
    EXPECT_EQ(b.Sim.WaitForCommands(1), QStringList{Hz(1500, "1.5 kHz")});
}

} // namespace
