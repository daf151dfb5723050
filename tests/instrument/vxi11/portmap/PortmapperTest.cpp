// The portmapper the bridge answers as where no rpcbind runs: its answers as
// records (calls built and replies read with libtirpc alone), then served on
// port 111 of the loopback, over UDP and TCP, to libtirpc's own portmapper
// client. The program runs whole in a private network namespace with only
// the loopback (tests/support/netns.sh); the cases on port 111 are skipped
// elsewhere, and where binding it is not permitted.
#include "instrument/vxi11/portmap/Portmapper.h"
#include "instrument/vxi11/rpc/RpcTestRecords.h"

#include <rpc/pmap_clnt.h>
#include <rpc/pmap_prot.h>

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <future>
#include <netinet/in.h>
#include <string>
#include <sys/socket.h>
#include <tuple>
#include <unistd.h>
#include <vector>

namespace {

using RpcTest::Verdict;

// Both entries are version 1 over TCP and differ in program and port, so a lookup that picks the
// wrong entry shows in its port, while one that ignores version or protocol finds a port where 0
// is expected.
constexpr std::uint32_t kCore = 0x0607AF, kAbort = 0x0607B0;
const std::vector<TPortmapEntry> kEntries{{kCore, 1, IPPROTO_TCP, 40000}, {kAbort, 1, IPPROTO_TCP, 40001}};

// Every call carries xid 7. Without `xdr` the record ends after its 40-byte header: six words,
// then an empty credential and an empty verifier of two words each.
std::string Call(std::uint32_t procedure, xdrproc_t xdr = nullptr, const void* args = nullptr,
                 std::uint32_t version = PMAPVERS, std::uint32_t program = PMAPPROG) {
    return RpcTest::Call(7, program, version, procedure, xdr, args);
}
// The last field, the port, is no part of the question and goes out as 0. The four words of
// arguments bring the record to 56 bytes.
std::string GetPort(std::uint32_t program, std::uint32_t version, std::uint32_t protocol) {
    const pmap asked{program, version, protocol, 0};
    return Call(PMAPPROC_GETPORT, RpcTest::Xdr(xdr_pmap), &asked);
}

// What a DUMP reply lists, as (program, version, protocol, port).
using TListed = std::vector<std::tuple<u_long, u_long, u_long, u_long>>;
// Copies the values out, so the caller can free the list afterwards. A null head, which is how an
// empty list decodes, gives an empty result.
TListed Listed(pmaplist* head) {
    TListed out;
    for (const pmaplist* p = head; p; p = p->pml_next)
        out.emplace_back(p->pml_map.pm_prog, p->pml_map.pm_vers, p->pml_map.pm_prot, p->pml_map.pm_port);
    return out;
}
// A reply that does not decode gives one row of zeros rather than no rows, so it cannot pass for
// an empty list.
TListed Dumped(const std::string& reply) {
    pmaplist* head = nullptr;
    if (!RpcTest::DecodeResult(reply, RpcTest::Xdr(xdr_pmaplist), head)) return {{0, 0, 0, 0}};
    TListed out = Listed(head);
    xdr_free(RpcTest::Xdr(xdr_pmaplist), reinterpret_cast<char*>(&head));
    return out;
}

// The expected texts are what Verdict makes of a reply. After "accepted", 1 is an unknown program,
// 2 a version mismatch with the range served, 3 an unknown procedure and 4 undecodable arguments;
// "denied 0" is an RPC version mismatch. A lookup that finds nothing is still a success, with port
// 0.
TEST(PortmapAnswers, AnswersForItsOwnEntriesAlone) {
    const TPortmapAnswers answers(kEntries);
    const pmap someone{kCore, 1, IPPROTO_TCP, 9999};
    struct Case {
        const char* What;
        std::string Call;
        const char* Expected;
    } cases[] = {
        {"NULL", Call(PMAPPROC_NULL), "result"},
        {"GETPORT of an entry", GetPort(kCore, 1, IPPROTO_TCP), "result 40000"},
        {"GETPORT of the other entry", GetPort(kAbort, 1, IPPROTO_TCP), "result 40001"},
        {"GETPORT of another version", GetPort(kCore, 2, IPPROTO_TCP), "result 0"},
        {"GETPORT over UDP", GetPort(kCore, 1, IPPROTO_UDP), "result 0"},
        {"GETPORT of a program never registered", GetPort(100003, 3, IPPROTO_TCP), "result 0"},
        {"SET", Call(PMAPPROC_SET, RpcTest::Xdr(xdr_pmap), &someone), "accepted 3"},
        {"UNSET", Call(PMAPPROC_UNSET, RpcTest::Xdr(xdr_pmap), &someone), "accepted 3"},
        {"CALLIT", Call(PMAPPROC_CALLIT), "accepted 3"},
        {"version 3 (rpcbind)", Call(PMAPPROC_NULL, nullptr, nullptr, 3), "accepted 2 (2-2)"},
        {"version 4 (rpcbind)", Call(PMAPPROC_GETPORT, nullptr, nullptr, 4), "accepted 2 (2-2)"},
        {"another program", Call(PMAPPROC_NULL, nullptr, nullptr, 1, kCore), "accepted 1"},
        {"GETPORT without its arguments", Call(PMAPPROC_GETPORT), "accepted 4"},
        {"GETPORT cut short", GetPort(kCore, 1, IPPROTO_TCP).substr(0, 48), "accepted 4"},
        {"RPC version 3", [] {
             std::string call = Call(PMAPPROC_NULL);
             // The RPC version is the third big-endian word, bytes 8 to 11, so this changes its
             // low byte from 2 to 3 and leaves the rest of the call valid.
             call[11] = 3;
             return call;
         }(), "denied 0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        const std::string reply = answers.Answer(c.Call);
        EXPECT_EQ(Verdict(reply), c.Expected);
        // Stops at a missing or cut reply before its first word is compared with that of the call.
        ASSERT_GE(reply.size(), 4u);
        EXPECT_EQ(reply.substr(0, 4), c.Call.substr(0, 4)) << "its xid";
    }
    const std::string reply = answers.Answer(Call(PMAPPROC_NULL));
    EXPECT_EQ(answers.Answer(reply), "") << "a reply gets no answer";
    // The length is given because the bytes begin with zeros, where a view made from the bare
    // literal would end at once. Seven bytes hold the xid but not the whole direction word.
    EXPECT_EQ(answers.Answer(std::string_view("\0\0\0\7\0\0\0", 7)), "") << "nor what is too short to be a call";
}

TEST(PortmapAnswers, DumpListsEveryEntryInOrder) {
    EXPECT_EQ(Dumped(TPortmapAnswers(kEntries).Answer(Call(PMAPPROC_DUMP))),
              (TListed{{kCore, 1, IPPROTO_TCP, 40000}, {kAbort, 1, IPPROTO_TCP, 40001}}));
    // Each entry in the encoded list is preceded by a word saying that one follows, so an empty
    // list is the single word 0.
    EXPECT_EQ(Verdict(TPortmapAnswers({}).Answer(Call(PMAPPROC_DUMP))), "result 0") << "an empty list";
}

// Why the cases on port 111 cannot run here; empty when they can.
std::string WhyNotPort111() {
    if (std::getenv("FGEN_IN_NETNS") == nullptr) return "only in a private network namespace (tests/support/netns.sh)";
    const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in at{};
    at.sin_family = AF_INET;
    at.sin_port = htons(PMAPPORT);
    at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const bool bound = ::bind(fd, reinterpret_cast<const sockaddr*>(&at), sizeof at) == 0;
    // Saved before the close, which may overwrite errno.
    const int error = errno;
    ::close(fd);
    // Only a refused permission skips the cases. With any other bind failure, such as the port
    // being in use, they run and fail visibly.
    return !bound && error == EACCES ? "binding port 111 is not permitted here" : "";
}

// Runs libtirpc's blocking `call` on a thread of its own while the event
// loop serves it. (Unanswered, libtirpc gives up after a minute.)
template <typename Call>
auto Served(Call call) {
    // The launch policy is needed: a deferred task would never report ready, and the loop below
    // would not end.
    auto result = std::async(std::launch::async, call);
    // Polls without waiting, so this thread keeps returning to the event loop; blocking here would
    // leave the portmapper's sockets unserved and the client without its answer.
    while (result.wait_for(std::chrono::milliseconds(0)) != std::future_status::ready)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return result.get();
}

// The port stays 0 because libtirpc's pmap calls fill in 111 themselves. They write to the
// address, so each call gets a fresh one.
sockaddr_in Loopback() {
    sockaddr_in at{};
    at.sin_family = AF_INET;
    at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return at;
}

TEST(Portmapper, ServesGetportOverUdpAndDumpOverTcpOnPort111) {
    if (const std::string why = WhyNotPort111(); !why.empty()) GTEST_SKIP() << why;
    // Rules out another portmapper, so that the same check after Listen can only be met by this
    // one.
    EXPECT_FALSE(PortmapperAnswers()) << "nothing on port 111 yet";
    TPortmapper portmapper(kEntries);
    ASSERT_TRUE(portmapper.Listen(QHostAddress::LocalHost)) << portmapper.ErrorString().toStdString();
    EXPECT_TRUE(PortmapperAnswers());

    EXPECT_EQ(Served([] {
                  sockaddr_in at = Loopback();
                  return pmap_getport(&at, kCore, 1, IPPROTO_TCP);
              }),
              40000);
    // The portmapper lists itself after the entries it was given.
    EXPECT_EQ(Served([] {
                  sockaddr_in at = Loopback();
                  pmaplist* head = pmap_getmaps(&at);
                  // Copied before the list is freed. A failed call returns null, which gives an
                  // empty list and so fails the comparison.
                  TListed listed = Listed(head);
                  xdr_free(RpcTest::Xdr(xdr_pmaplist), reinterpret_cast<char*>(&head));
                  return listed;
              }),
              (TListed{{kCore, 1, IPPROTO_TCP, 40000},
                       {kAbort, 1, IPPROTO_TCP, 40001},
                       {PMAPPROG, PMAPVERS, IPPROTO_TCP, PMAPPORT},
                       {PMAPPROG, PMAPVERS, IPPROTO_UDP, PMAPPORT}}));
}

TEST(Portmapper, KeepsNeitherPortWhenOneIsTaken) {
    if (const std::string why = WhyNotPort111(); !why.empty()) GTEST_SKIP() << why;
    // Its UDP half is held by something else.
    const int held = ::socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in at = Loopback();
    at.sin_port = htons(PMAPPORT);
    // Has to succeed, or the refusal expected below would have no cause.
    ASSERT_EQ(::bind(held, reinterpret_cast<const sockaddr*>(&at), sizeof at), 0);
    {
        // The inner scope destroys this portmapper while the UDP port is still held, so nothing of
        // it remains when the next one listens.
        TPortmapper portmapper(kEntries);
        EXPECT_FALSE(portmapper.Listen(QHostAddress::LocalHost));
        EXPECT_FALSE(portmapper.ErrorString().isEmpty());
        EXPECT_FALSE(PortmapperAnswers()) << "its TCP half was let go";
    }
    ::close(held);
    // With the held socket closed, a new portmapper gets both ports, which it could not if the
    // failed attempt had kept its TCP one.
    TPortmapper again(kEntries);
    EXPECT_TRUE(again.Listen(QHostAddress::LocalHost)) << again.ErrorString().toStdString();
}

} // namespace
