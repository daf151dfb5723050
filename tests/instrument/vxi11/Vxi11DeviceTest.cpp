// The VXI-11 device in the process, call records in and replies out, for
// what the network tests show only at length: every procedure's error reply
// in its own shape, a device_read's reasons for ending, a call that waits
// holding back its own connection only and ending at its deadline or on
// device_abort, the lock's rules and the interrupt channel's failures. The
// generator's line is a send that a test opens and closes like a gate.
#include "instrument/session/ScpiBridge.h"
#include "instrument/vxi11/Vxi11Device.h"
#include "instrument/vxi11/rpc/RpcTestRecords.h"
#include "support/GatedLine.h"

#include "vxi11_rpc.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace Vxi11;
using RpcTest::Verdict;

// Connections: two on the core channel, one on the abort channel, all from
// the loopback.
constexpr int kCore = 1, kOther = 2, kAbortConn = 3;
constexpr std::uint32_t kPeer = 0x7f000001;
constexpr std::uint16_t kAbortPort = 4321;

char* Text(const char* text) { return const_cast<char*>(text); }

// A call a case sends (its xid), and the reply it expects (RpcTest::Verdict).
struct TCase {
    const char* What;
    std::function<std::uint32_t()> Call;
    const char* Expected;
};

struct Vxi11Device : ::testing::Test {
    TGatedLine Line;
    TScpiGenerator Generator{"9.9", [this](std::int32_t hertz) { Line.Send(hertz); }};
    QObject Context;
    TScpiBridge Bridge{Generator, &Context};
    TVxi11Device Dev{Bridge};
    std::vector<std::pair<int, std::string>> Replies; // by connection, in the order sent
    std::uint32_t NextXid = 1;

    Vxi11Device() {
        Dev.AbortPort = kAbortPort;
        Dev.Send = [this](int conn, std::string record) { Replies.emplace_back(conn, std::move(record)); };
        Dev.Opened(kCore, TVxi11Device::EChannel::Core, kPeer);
        Dev.Opened(kOther, TVxi11Device::EChannel::Core, kPeer);
        Dev.Opened(kAbortConn, TVxi11Device::EChannel::Abort, kPeer);
    }
    ~Vxi11Device() override { Line.SetOpen(true); }

    // Sends a call of the connection's program; its xid.
    std::uint32_t Send(int conn, std::uint32_t procedure, xdrproc_t xdr = nullptr, const void* args = nullptr) {
        const std::uint32_t xid = NextXid++;
        const std::uint32_t program = conn == kAbortConn ? kAbortProgram : kCoreProgram;
        Dev.Record(conn, RpcTest::Call(xid, program, kVersion, procedure, xdr, args));
        return xid;
    }
    template <typename Args>
    std::uint32_t Send(int conn, std::uint32_t procedure, bool_t (*xdr)(XDR*, Args*), const Args& args) {
        return Send(conn, procedure, RpcTest::Xdr(xdr), &args);
    }

    // The reply to `xid`; empty while there is none.
    std::string ReplyTo(std::uint32_t xid) const {
        const std::uint32_t wire = htonl(xid);
        for (const auto& [conn, record] : Replies)
            if (record.size() >= 4 && std::memcmp(record.data(), &wire, 4) == 0) return record;
        return {};
    }
    std::string Answer(std::uint32_t xid) const {
        const std::string record = ReplyTo(xid);
        return record.empty() ? "none" : Verdict(record);
    }
    // Runs the event loop until `xid` is answered or five seconds have passed.
    std::string AwaitAnswer(std::uint32_t xid) {
        QElapsedTimer clock;
        clock.start();
        while (ReplyTo(xid).empty() && clock.elapsed() < 5000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        return Answer(xid);
    }

    // A link of `conn`; its id (0 when refused).
    long MakeLink(int conn, bool lock = false) {
        const Create_LinkParms parms{0, lock, 0, Text("inst0")};
        Create_LinkResp r{};
        if (!RpcTest::DecodeResult(ReplyTo(Send(conn, kCreateLink, xdr_Create_LinkParms, parms)),
                                   RpcTest::Xdr(xdr_Create_LinkResp), r))
            return 0;
        return r.error == kNoError ? r.lid : 0;
    }
    std::uint32_t Write(int conn, long lid, const char* text, unsigned long ioTimeout = 5000, long flags = kEnd) {
        const Device_WriteParms parms{lid, ioTimeout, 0, flags, {static_cast<u_int>(std::strlen(text)), Text(text)}};
        return Send(conn, kDeviceWrite, xdr_Device_WriteParms, parms);
    }
    std::uint32_t Generic(int conn, std::uint32_t procedure, long lid, long flags = 0, unsigned long lockTimeout = 0) {
        const Device_GenericParms parms{lid, flags, lockTimeout, 1000};
        return Send(conn, procedure, xdr_Device_GenericParms, parms);
    }
    // device_unlock, destroy_link, device_abort.
    std::uint32_t OnLink(int conn, std::uint32_t procedure, long lid) {
        const Device_Link link = lid;
        return Send(conn, procedure, xdr_Device_Link, link);
    }
    std::uint32_t Docmd(int conn, long lid) {
        const Device_DocmdParms parms{lid, 0, 0, 0, 1, 0, 0, {}};
        return Send(conn, kDeviceDocmd, xdr_Device_DocmdParms, parms);
    }
    std::uint32_t Lock(int conn, long lid, long flags, unsigned long lockTimeout) {
        const Device_LockParms parms{lid, flags, lockTimeout};
        return Send(conn, kDeviceLock, xdr_Device_LockParms, parms);
    }

    // The calls on a link that the lock holds off, from `conn` on `lid`
    // (none asking to wait for it), each with what its reply holds after
    // the error code.
    struct TLinkCall {
        const char* What;
        std::function<std::uint32_t()> Call;
        std::string Rest;
    };
    std::vector<TLinkCall> LinkCalls(int conn, long lid) {
        const auto generic = [=, this](std::uint32_t procedure) {
            return [=, this] { return Generic(conn, procedure, lid); };
        };
        const Device_ReadParms read{lid, 100, 0, 0, 0, 0};
        return {
            {"device_write", [=, this] { return Write(conn, lid, "*CLS"); }, " 0"},
            {"device_read", [=, this] { return Send(conn, kDeviceRead, xdr_Device_ReadParms, read); }, " 0 0"},
            {"device_readstb", generic(kDeviceReadStb), " 0"},
            {"device_trigger", generic(kDeviceTrigger), ""},
            {"device_clear", generic(kDeviceClear), ""},
            {"device_remote", generic(kDeviceRemote), ""},
            {"device_local", generic(kDeviceLocal), ""},
            {"device_lock", [=, this] { return Lock(conn, lid, 0, 0); }, ""},
        };
    }
};

TEST_F(Vxi11Device, AnswersEveryProcedureInItsOwnShape) {
    const long mine = MakeLink(kCore), theirs = MakeLink(kOther);
    ASSERT_NE(mine, 0);
    ASSERT_NE(theirs, 0);
    ASSERT_NE(mine, theirs);
    const std::string tooLong(TVxi11Device::kMaxRecvSize + 1, 'x');
    char handle[] = "h";
    const Device_EnableSrqParms srq{theirs, 1, {1, handle}};
    const TCase cases[] = {
        // Another connection's link is no link of this one's: error 4, in
        // the shape of the procedure's result.
        {"device_unlock", [&] { return OnLink(kCore, kDeviceUnlock, theirs); }, "result 4"},
        {"device_enable_srq", [&] { return Send(kCore, kDeviceEnableSrq, xdr_Device_EnableSrqParms, srq); },
         "result 4"},
        {"device_docmd", [&] { return Docmd(kCore, theirs); }, "result 4 0"},
        {"destroy_link", [&] { return OnLink(kCore, kDestroyLink, theirs); }, "result 4"},
        {"a link never made", [&] { return Generic(kCore, kDeviceReadStb, 999); }, "result 4 0"},
        // What each refuses on a link of its own.
        {"create_link to another device",
         [&] { return Send(kCore, kCreateLink, xdr_Create_LinkParms, Create_LinkParms{0, 0, 0, Text("gpib0")}); },
         "result 3 0 4321 4096"},
        {"device_write past the receive size", [&] { return Write(kCore, mine, tooLong.c_str()); }, "result 5 0"},
        {"device_unlock without the lock", [&] { return OnLink(kCore, kDeviceUnlock, mine); }, "result 12"},
        {"device_docmd", [&] { return Docmd(kCore, mine); }, "result 8 0"},
        {"create_intr_chan to another host",
         [&] {
             return Send(kCore, kCreateIntrChan, xdr_Device_RemoteFunc,
                         Device_RemoteFunc{0x0a000001, 5000, kInterruptProgram, kVersion, DEVICE_TCP});
         },
         "result 21"},
        {"create_intr_chan over UDP",
         [&] {
             return Send(kCore, kCreateIntrChan, xdr_Device_RemoteFunc,
                         Device_RemoteFunc{kPeer, 5000, kInterruptProgram, kVersion, DEVICE_UDP});
         },
         "result 8"},
        {"create_intr_chan of another program",
         [&] {
             return Send(kCore, kCreateIntrChan, xdr_Device_RemoteFunc,
                         Device_RemoteFunc{kPeer, 5000, kCoreProgram, kVersion, DEVICE_TCP});
         },
         "result 8"},
        {"destroy_intr_chan with none open", [&] { return Send(kCore, kDestroyIntrChan); }, "result 6"},
        // Procedures the core channel does not have.
        {"device_abort on the core channel", [&] { return Send(kCore, kDeviceAbort); }, "accepted 3"},
        {"procedure 21", [&] { return Send(kCore, 21); }, "accepted 3"},
        {"procedure 24", [&] { return Send(kCore, 24); }, "accepted 3"},
        {"procedure 30", [&] { return Send(kCore, kDeviceIntrSrq); }, "accepted 3"},
    };
    for (const TLinkCall& c : LinkCalls(kCore, theirs)) {
        SCOPED_TRACE(c.What);
        EXPECT_EQ(Answer(c.Call()), "result 4" + c.Rest);
    }
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.What);
        Replies.clear();
        EXPECT_EQ(Answer(c.Call()), c.Expected);
        EXPECT_EQ(Replies.size(), 1u) << "answered at once, and once";
    }
    // Arguments that do not decode (here: none where some are due).
    for (std::uint32_t procedure : {kCreateLink, kDeviceWrite, kDeviceRead, kDeviceReadStb, kDeviceTrigger,
                                    kDeviceClear, kDeviceRemote, kDeviceLocal, kDeviceLock, kDeviceUnlock,
                                    kDeviceEnableSrq, kDeviceDocmd, kDestroyLink, kCreateIntrChan}) {
        SCOPED_TRACE(procedure);
        EXPECT_EQ(Answer(Send(kCore, procedure)), "accepted 4");
    }
    EXPECT_EQ(Dev.LinkCount(), 2) << "both links live on";
    EXPECT_EQ(Answer(OnLink(kOther, kDestroyLink, theirs)), "result 0");
}

TEST_F(Vxi11Device, AReadTakesOneMessageAtMostAndSaysWhatEndedIt) {
    const long lid = MakeLink(kCore);
    ASSERT_NE(lid, 0);
    struct Case {
        unsigned long RequestSize;
        long Flags;
        char TermChar;
        const char* Data;
        long Reason; // REQCNT 1, TERMCHR 2, END 4
    } cases[] = {
        {100, 0, 0, "123\n", 4},         {4, 0, 0, "123\n", 4 | 1},   {2, 0, 0, "12", 1},
        {0, 0, 0, "1", 1},               {100, kTermCharSet, '2', "12", 2}, {100, 0, '2', "123\n", 4},
        {100, kTermCharSet, '\n', "123\n", 4 | 2}, {2, kTermCharSet, '3', "12", 1},
        {3, kTermCharSet, '3', "123", 2 | 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.RequestSize << " " << c.Flags << " '" << c.TermChar << "'");
        ASSERT_EQ(Answer(Write(kCore, lid, "*ESE 123;*ESE?;*ESE 0")), "result 0 21");
        const Device_ReadParms parms{lid, c.RequestSize, 1000, 0, c.Flags, c.TermChar};
        Device_ReadResp r{};
        ASSERT_TRUE(RpcTest::DecodeResult(ReplyTo(Send(kCore, kDeviceRead, xdr_Device_ReadParms, parms)),
                                          RpcTest::Xdr(xdr_Device_ReadResp), r));
        EXPECT_EQ(r.error, kNoError);
        EXPECT_EQ(std::string(r.data.data_val, r.data.data_len), c.Data);
        EXPECT_EQ(r.reason, c.Reason);
        xdr_free(RpcTest::Xdr(xdr_Device_ReadResp), reinterpret_cast<char*>(&r));
        EXPECT_EQ(Answer(Generic(kCore, kDeviceClear, lid)), "result 0") << "the rest dropped";
    }
    // Nothing asked: a read is a query never sent, answered at once.
    const Device_ReadParms parms{lid, 100, 5000, 0, 0, 0};
    EXPECT_EQ(Answer(Send(kCore, kDeviceRead, xdr_Device_ReadParms, parms)), "result 15 0 0");
    ASSERT_EQ(Answer(Write(kCore, lid, "SYST:ERR?")), "result 0 9");
    Device_ReadResp r{};
    ASSERT_TRUE(RpcTest::DecodeResult(ReplyTo(Send(kCore, kDeviceRead, xdr_Device_ReadParms, parms)),
                                      RpcTest::Xdr(xdr_Device_ReadResp), r));
    EXPECT_EQ(std::string(r.data.data_val, r.data.data_len), "-420,\"Query UNTERMINATED\"\n");
    xdr_free(RpcTest::Xdr(xdr_Device_ReadResp), reinterpret_cast<char*>(&r));
}

TEST_F(Vxi11Device, AWaitingCallHoldsBackItsOwnConnectionOnlyUntilItEnds) {
    const long lid = MakeLink(kCore), other = MakeLink(kOther);
    ASSERT_NE(lid, 0);
    ASSERT_NE(other, 0);
    Line.SetOpen(false);

    // The write waits for the line; the connection's next call waits behind it.
    const std::uint32_t write = Write(kCore, lid, "FREQ 1000");
    const std::uint32_t null = Send(kCore, 0);
    EXPECT_EQ(Answer(write), "none");
    EXPECT_EQ(Answer(null), "none");
    EXPECT_GT(Dev.HeldBytes(kCore), 0u);
    EXPECT_EQ(Answer(Write(kOther, other, "*IDN?")), "result 0 5") << "another connection goes on";

    Line.SetOpen(true);
    EXPECT_EQ(AwaitAnswer(write), "result 0 9");
    EXPECT_EQ(Answer(null), "result") << "answered right after it";
    ASSERT_GE(Replies.size(), 2u);
    EXPECT_EQ(Replies[Replies.size() - 2].second, ReplyTo(write));
    EXPECT_EQ(Dev.HeldBytes(kCore), 0u);

    // A stalled line holds a write up to its io_timeout, the bytes taken in.
    Line.SetOpen(false);
    QElapsedTimer clock;
    clock.start();
    EXPECT_EQ(AwaitAnswer(Write(kCore, lid, "FREQ 2000", 100)), "result 15 9");
    EXPECT_GE(clock.elapsed(), 100);

    // device_abort ends a waiting write (its bytes reported as not taken);
    // the abort's own reply comes after it.
    const std::uint32_t aborted = Write(kCore, lid, "FREQ 3000");
    ASSERT_EQ(Answer(aborted), "none");
    Replies.clear();
    const std::uint32_t abort = OnLink(kAbortConn, kDeviceAbort, lid);
    ASSERT_EQ(Replies.size(), 2u);
    EXPECT_EQ(Verdict(Replies[0].second), "result 23 0");
    EXPECT_EQ(Replies[0].second, ReplyTo(aborted));
    EXPECT_EQ(Verdict(Replies[1].second), "result 0");
    EXPECT_EQ(Replies[1].second, ReplyTo(abort));
    EXPECT_EQ(Answer(OnLink(kAbortConn, kDeviceAbort, 999)), "result 4");
    EXPECT_EQ(Answer(Send(kAbortConn, kDestroyLink)), "accepted 3");
}

TEST_F(Vxi11Device, ACallWithNoRoomBeforeItsTimeOutAnswersInItsProceduresShape) {
    const long lid = MakeLink(kCore);
    ASSERT_NE(lid, 0);
    Line.SetOpen(false);
    EXPECT_EQ(AwaitAnswer(Write(kCore, lid, "FREQ 1000", 10)), "result 15 9");
    // The link's queued lines fill up behind the stalled write, until not
    // even a trigger's four bytes find room.
    for (std::size_t size : {std::size_t{4000}, std::size_t{500}, std::size_t{60}, std::size_t{4}}) {
        const std::string lines = size == 4 ? std::string("*CLS") : [&] {
            std::string l;
            while (l.size() + 5 <= size) l += "*CLS\n";
            return l;
        }();
        std::string last;
        for (int k = 0; k < 100 && last != "result 15 0"; ++k) last = AwaitAnswer(Write(kCore, lid, lines.c_str(), 10));
        ASSERT_EQ(last, "result 15 0") << "a write of " << size << " bytes no longer finds room";
    }
    EXPECT_EQ(AwaitAnswer(Generic(kCore, kDeviceTrigger, lid)), "result 15") << "device_trigger's own reply";
}

TEST_F(Vxi11Device, ALockHoldsOtherLinksOffUntilItsHolderLetsGoOrCloses) {
    const long holder = MakeLink(kCore, /*lock=*/true), other = MakeLink(kOther);
    ASSERT_NE(holder, 0);
    ASSERT_NE(other, 0);

    // Without waiting for it: error 11 at once, in each procedure's shape.
    const Create_LinkParms locked{0, 1, 0, Text("inst0")};
    for (const TLinkCall& c : LinkCalls(kOther, other)) {
        SCOPED_TRACE(c.What);
        EXPECT_EQ(Answer(c.Call()), "result 11" + c.Rest);
    }
    EXPECT_EQ(Answer(Send(kOther, kCreateLink, xdr_Create_LinkParms, locked)), "result 11 0 4321 4096")
        << "create_link with lockDevice";
    EXPECT_EQ(Dev.LinkCount(), 2) << "the link made for the lock is gone with it";

    // Waiting for it: answered when lock_timeout runs out.
    const TCase timedOut[] = {
        {"device_readstb", [&] { return Generic(kOther, kDeviceReadStb, other, kWaitLock, 100); }, "result 11 0"},
        {"create_link with lockDevice",
         [&] { return Send(kOther, kCreateLink, xdr_Create_LinkParms, Create_LinkParms{0, 1, 100, Text("inst0")}); },
         "result 11 0 4321 4096"},
    };
    for (const TCase& c : timedOut) {
        SCOPED_TRACE(c.What);
        QElapsedTimer clock;
        clock.start();
        const std::uint32_t xid = c.Call();
        EXPECT_EQ(Answer(xid), "none");
        EXPECT_EQ(AwaitAnswer(xid), c.Expected);
        EXPECT_GE(clock.elapsed(), 100);
    }
    EXPECT_EQ(Dev.LinkCount(), 2);

    // The lock passes on when its holder unlocks, and when its connection
    // closes.
    const std::uint32_t waiting = Lock(kOther, other, kWaitLock, 10000);
    EXPECT_EQ(Answer(OnLink(kCore, kDeviceUnlock, holder)), "result 0");
    EXPECT_EQ(Answer(waiting), "result 0");
    const std::uint32_t relock = Lock(kCore, holder, kWaitLock, 10000);
    EXPECT_EQ(Answer(relock), "none");
    Dev.Closed(kOther);
    EXPECT_EQ(Answer(relock), "result 0");
    EXPECT_EQ(Dev.LinkCount(), 1);
    EXPECT_EQ(Answer(OnLink(kCore, kDestroyLink, holder)), "result 0");
    EXPECT_EQ(MakeLink(kOther), 0) << "a closed connection is served no more";
}

// The lock is the generator's: taken by another way in (a raw client's
// SYSTem:LOCK:REQuest?) it holds the links off as a link's would, and a
// link's holds the other ways in off.
TEST_F(Vxi11Device, ALockTakenByAnotherWayInHoldsTheLinksOffAndTheirsHoldsItOff) {
    const long link = MakeLink(kCore);
    ASSERT_NE(link, 0);
    auto raw = std::make_unique<TScpiSession>(Bridge);
    raw->SetWayIn(ScpiWayIn::kSocket);
    const auto run = [](TScpiSession& session, const char* line) {
        session.Output().clear();
        session.Queue(line);
        session.Pump();
        return session.Output();
    };
    ASSERT_EQ(run(*raw, "SYST:LOCK:REQ?"), "1\n");
    for (const TLinkCall& c : LinkCalls(kCore, link)) {
        SCOPED_TRACE(c.What);
        EXPECT_EQ(Answer(c.Call()), "result 11" + c.Rest);
    }
    // A link that waits for it has it once the raw client gives it back,
    // and again when that client's session goes (it has closed).
    const std::uint32_t waiting = Lock(kCore, link, kWaitLock, 10000);
    EXPECT_EQ(Answer(waiting), "none");
    EXPECT_EQ(run(*raw, "SYST:LOCK:REL"), "");
    EXPECT_EQ(AwaitAnswer(waiting), "result 0");
    EXPECT_EQ(run(*raw, "FREQ 2222;FREQ?;SYST:ERR?;:SYST:LOCK:OWN?"),
              "1000;-203,\"Command protected;locked by a VXI-11 link\";\"VXI-11\",0\n");
    EXPECT_EQ(Answer(OnLink(kCore, kDeviceUnlock, link)), "result 0");
    ASSERT_EQ(run(*raw, "SYST:LOCK:REQ?"), "1\n");
    const std::uint32_t again = Lock(kCore, link, kWaitLock, 10000);
    raw.reset();
    EXPECT_EQ(AwaitAnswer(again), "result 0");
    EXPECT_TRUE(Line.Sent().empty());
}

TEST_F(Vxi11Device, TheInterruptChannelOpensOnceAndHoldsCallsWhileItOpens) {
    std::vector<std::function<void(bool)>> opening;
    int closed = 0;
    Dev.OpenInterrupt = [&](int conn, std::uint32_t address, std::uint16_t port, std::function<void(bool)> done) {
        EXPECT_EQ(conn, kCore);
        EXPECT_EQ(address, kPeer);
        EXPECT_EQ(port, 5000);
        opening.push_back(std::move(done));
    };
    Dev.CloseInterrupt = [&](int conn) {
        EXPECT_EQ(conn, kCore);
        ++closed;
    };
    const Device_RemoteFunc back{kPeer, 5000, kInterruptProgram, kVersion, DEVICE_TCP};
    for (const bool opens : {false, true}) {
        SCOPED_TRACE(opens);
        const std::uint32_t create = Send(kCore, kCreateIntrChan, xdr_Device_RemoteFunc, back);
        const std::uint32_t null = Send(kCore, 0);
        ASSERT_EQ(opening.size(), 1u);
        EXPECT_EQ(Answer(create), "none");
        EXPECT_EQ(Answer(null), "none");
        opening.front()(opens);
        opening.clear();
        EXPECT_EQ(Answer(create), opens ? "result 0" : "result 6");
        EXPECT_EQ(Answer(null), "result");
    }
    EXPECT_EQ(Answer(Send(kCore, kCreateIntrChan, xdr_Device_RemoteFunc, back)), "result 29");
    EXPECT_TRUE(opening.empty());
    EXPECT_EQ(Answer(Send(kCore, kDestroyIntrChan)), "result 0");
    EXPECT_EQ(closed, 1);
    EXPECT_EQ(Answer(Send(kCore, kDestroyIntrChan)), "result 6");
}

} // namespace
