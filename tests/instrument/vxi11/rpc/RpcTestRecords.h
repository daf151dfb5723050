// ONC RPC records as the in-process tests build and read them, with the
// system's RPC library alone (none of the bridge's own record code): a call
// with no credentials, and what a reply says.
#pragma once

#include <rpc/rpc.h>

#include <cstdint>
#include <string>

namespace RpcTest {

// An XDR routine as the RPC library's tables take it.
template <typename Routine>
xdrproc_t Xdr(Routine routine) {
    return reinterpret_cast<xdrproc_t>(reinterpret_cast<void (*)()>(routine));
}

// A call record (unframed), its arguments encoded by `xdr` (none without).
inline std::string Call(std::uint32_t xid, std::uint32_t program, std::uint32_t version, std::uint32_t procedure,
                        xdrproc_t xdr = nullptr, const void* args = nullptr) {
    std::string out(70 * 1024, '\0');
    rpc_msg msg{};
    msg.rm_xid = xid;
    msg.rm_direction = CALL;
    msg.rm_call.cb_rpcvers = RPC_MSG_VERSION;
    msg.rm_call.cb_prog = program;
    msg.rm_call.cb_vers = version;
    msg.rm_call.cb_proc = procedure;
    msg.rm_call.cb_cred = _null_auth;
    msg.rm_call.cb_verf = _null_auth;
    XDR x;
    xdrmem_create(&x, out.data(), static_cast<u_int>(out.size()), XDR_ENCODE);
    const bool ok = xdr_callmsg(&x, &msg) && (!xdr || xdr(&x, const_cast<void*>(args)));
    out.resize(ok ? xdr_getpos(&x) : 0);
    xdr_destroy(&x);
    return out;
}

// What a reply says, in words: "result W1 W2 ..." (accepted, its result's
// 32-bit words), "accepted N" (another accept_stat; PROG_MISMATCH adds the
// versions served, "accepted 2 (1-1)"), "denied N" (its reject_stat), or
// "undecodable".
inline std::string Verdict(const std::string& record) {
    XDR x;
    xdrmem_create(&x, const_cast<char*>(record.data()), static_cast<u_int>(record.size()), XDR_DECODE);
    rpc_msg msg{};
    msg.acpted_rply.ar_results.proc = Xdr(xdr_void);
    const auto say = [&]() -> std::string {
        if (!xdr_replymsg(&x, &msg)) return "undecodable";
        if (msg.rm_reply.rp_stat == MSG_DENIED) return "denied " + std::to_string(msg.rjcted_rply.rj_stat);
        const accepted_reply& a = msg.acpted_rply;
        if (a.ar_stat == PROG_MISMATCH)
            return "accepted 2 (" + std::to_string(a.ar_vers.low) + "-" + std::to_string(a.ar_vers.high) + ")";
        if (a.ar_stat != SUCCESS) return "accepted " + std::to_string(a.ar_stat);
        if ((record.size() - xdr_getpos(&x)) % 4 != 0) return "undecodable";
        std::string words = "result";
        for (std::uint32_t word = 0; xdr_getpos(&x) < record.size() && xdr_u_int32_t(&x, &word);)
            words += " " + std::to_string(word);
        return words;
    };
    const std::string out = say();
    xdr_destroy(&x);
    return out;
}

// The result of an accepted reply, decoded by `xdr` into `result` (which the
// caller frees with xdr_free); false unless it fills the record exactly.
template <typename Result>
bool DecodeResult(const std::string& record, xdrproc_t xdr, Result& result) {
    XDR x;
    xdrmem_create(&x, const_cast<char*>(record.data()), static_cast<u_int>(record.size()), XDR_DECODE);
    rpc_msg msg{};
    msg.acpted_rply.ar_results.where = reinterpret_cast<caddr_t>(&result);
    msg.acpted_rply.ar_results.proc = xdr;
    const bool ok = xdr_replymsg(&x, &msg) && msg.rm_reply.rp_stat == MSG_ACCEPTED &&
                    msg.acpted_rply.ar_stat == SUCCESS && xdr_getpos(&x) == record.size();
    xdr_destroy(&x);
    return ok;
}

} // namespace RpcTest
