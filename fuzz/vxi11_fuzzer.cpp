// fgen-scpi's VXI-11 side on whatever the network may send: the bytes of
// three connections (two on the core channel, one on the abort channel) are
// cut into records by the bridge's record reader, in pieces where the input
// says, decoded by the system's RPC library and the routines rpcgen made,
// and run by the real device over the real instrument, line writer and
// sweep runner. Connections close and come back where the input says, and
// the interrupt channel opens or fails as it says.
// After every piece:
// - every reply decodes as an RPC reply, and a device_read's data is 7-bit
//   ASCII; a service request decodes as a call of the interrupt program;
// - what reaches the generator is a well-formed command, and the frequency
//   read back lies in the generator's range;
// - links stay within their bound, and nothing throws out of the device.
//
// Input: one byte of choices (bit 0: the interrupt channel opens; bits 1-3:
// which sends fail, bit k for send k, cyclic), then pieces, each a selector
// byte (the connection: its value mod 3; bit 7: close it first and open it
// anew), a length byte and that many bytes.
#include "ScpiChecks.h"
#include "instrument/vxi11/rpc/RpcRecord.h"
#include "instrument/session/ScpiBridge.h"
#include "instrument/vxi11/Vxi11Device.h"

#include "vxi11_rpc.h"

#include <QCoreApplication>

#include <atomic>
#include <chrono>
#include <map>
#include <stdexcept>
#include <thread>

const char* const kFuzzTarget = "vxi11";

namespace {

QCoreApplication& App() {
    static int argc = 1;
    static char name[] = "vxi11_fuzzer";
    static char* argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    return app;
}

// What a reply says must decode; a read's data is checked as an answer.
void CheckReply(const std::string& record, std::uint32_t procedure) {
    XDR x;
    xdrmem_create(&x, const_cast<char*>(record.data()), static_cast<u_int>(record.size()), XDR_DECODE);
    Device_ReadResp read{};
    rpc_msg msg{};
    const bool isRead = procedure == Vxi11::kDeviceRead;
    msg.acpted_rply.ar_results.where = reinterpret_cast<caddr_t>(&read);
    msg.acpted_rply.ar_results.proc = isRead ? XdrRoutine(xdr_Device_ReadResp) : XdrRoutine(xdr_void);
    const bool ok = xdr_replymsg(&x, &msg);
    xdr_destroy(&x);
    if (!ok) Fail("a reply that does not decode", record);
    if (isRead && msg.rm_reply.rp_stat == MSG_ACCEPTED && msg.acpted_rply.ar_stat == SUCCESS) {
        CheckAscii(std::string_view(read.data.data_val, read.data.data_len));
        xdr_free(XdrRoutine(xdr_Device_ReadResp), reinterpret_cast<char*>(&read));
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    App();
    if (size < 1) return 0;
    const std::uint8_t choices = data[0];
    data += 1;
    size -= 1;

    std::atomic<int> sends{0};
    TScpiGenerator generator("fuzz", [&](std::int32_t hertz) {
        CheckCommand(hertz);
        const int k = sends++;
        if ((choices >> 1) & (1 << (k % 3))) throw std::runtime_error("serial write failed: write time-out");
    });
    QObject context;
    TScpiBridge bridge(generator, &context);
    TVxi11Device device(bridge);
    device.AbortPort = 1234;

    // The procedure of each call a connection sent, by its xid.
    std::map<int, std::map<std::uint32_t, std::uint32_t>> calls;
    device.Send = [&](int conn, std::string record) {
        if (record.size() < 4) Fail("a reply too short to hold its xid", record);
        std::uint32_t xid = 0;
        std::memcpy(&xid, record.data(), 4);
        const auto& sent = calls[conn];
        const auto it = sent.find(ntohl(xid));
        if (it == sent.end()) Fail("a reply to no call of its connection", record);
        CheckReply(record, it->second);
    };
    device.OpenInterrupt = [&](int, std::uint32_t, std::uint16_t, std::function<void(bool)> done) {
        done(choices & 1);
    };
    device.SendInterrupt = [&](int, std::string record) {
        TRpcCall call;
        if (DecodeCall(record, call) != ERpcHeader::Call || call.Program != Vxi11::kInterruptProgram ||
            call.Procedure != Vxi11::kDeviceIntrSrq)
            Fail("a service request that is no call of the interrupt program", record);
    };
    device.CloseInterrupt = [](int) {};

    // Connection ids as the server gives them: never reused.
    int ids[3];
    TRpcRecordReader readers[3];
    int nextId = 1;
    const auto open = [&](int slot) {
        ids[slot] = nextId++;
        readers[slot] = TRpcRecordReader{};
        device.Opened(ids[slot], slot == 2 ? TVxi11Device::EChannel::Abort : TVxi11Device::EChannel::Core,
                      0x7f000001);
    };
    for (int slot = 0; slot < 3; ++slot) open(slot);

    try {
        std::size_t at = 0;
        while (at + 2 <= size) {
            const std::uint8_t selector = data[at];
            const std::size_t length = std::min<std::size_t>(data[at + 1], size - at - 2);
            const std::string_view piece(reinterpret_cast<const char*>(data + at + 2), length);
            at += 2 + length;
            const int slot = selector % 3;
            if (selector & 0x80) {
                device.Closed(ids[slot]);
                open(slot);
            }
            // The server reads no further while this many bytes are held.
            if (device.HeldBytes(ids[slot]) >= TVxi11Device::kMaxHeldBytes) continue;
            for (std::string& record : readers[slot].Feed(piece)) {
                TRpcCall call;
                if (DecodeCall(record, call) != ERpcHeader::NotACall)
                    calls[ids[slot]][call.Xid] = call.Procedure;
                device.Record(ids[slot], std::move(record));
            }
            if (readers[slot].Broken()) {
                device.Closed(ids[slot]);
                open(slot);
            }
            QCoreApplication::processEvents();
            if (device.LinkCount() > TVxi11Device::kMaxLinks) Fail("more links than the bound", piece);
            if (generator.Frequency() < kMinFrequency || generator.Frequency() > kMaxFrequency)
                Fail("the generator's frequency outside its range", std::to_string(generator.Frequency()));
        }
        // What was handed to the line writer ends before the bridge goes.
        for (int i = 0; i < 20; ++i) {
            QCoreApplication::processEvents();
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
    } catch (const std::exception& e) {
        Fail("an exception escaped the device", e.what());
    }
    return 0;
}
