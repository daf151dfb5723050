/*
 * Turns TCP byte streams into RPC records and records into decoded calls, and builds replies and
 * calls the other way. Feed rebuilds records however the stream was split; DecodeCall then reads a
 * record's header and notes where the arguments start, and DecodeArgs reads on from there. The
 * reply builders fill an rpc_msg and pass it to one encoder, which sizes its buffer first and
 * trims it afterwards. Records carry no fragment header until RpcFrame adds it.
 */
#include "instrument/vxi11/rpc/RpcRecord.h"

#include <cstring>

namespace {

constexpr std::uint32_t kLastFragment = 0x80000000u;

// An XDR stream over a string that grows as needed: encodes into a buffer of
// the size xdr_sizeof says, so nothing is cut short.
template <typename Encode>
std::string Encoded(std::size_t size, Encode encode) {
    std::string out(size, '\0');
    XDR xdrs;
    xdrmem_create(&xdrs, out.data(), static_cast<u_int>(out.size()), XDR_ENCODE);
    // A failed encode gives an empty string. Otherwise the slack goes: a NULL reply fills 24 of
    // the 64 bytes set aside.
    if (!encode(&xdrs)) out.clear();
    else out.resize(xdr_getpos(&xdrs));
    xdr_destroy(&xdrs);
    return out;
}

// The header of an accepted or denied reply, with room for the verifier.
constexpr std::size_t kReplyHeader = 64;

} // namespace

std::vector<std::string> TRpcRecordReader::Feed(std::string_view bytes) {
    std::vector<std::string> out;
    while (!bytes.empty() && !fBroken) {
        if (!fInFragment) {
            // With 3 header bytes held from the last call, 1 is taken now.
            const std::size_t take = std::min<std::size_t>(4 - fHeader.size(), bytes.size());
            fHeader.append(bytes.substr(0, take));
            bytes.remove_prefix(take);
            if (fHeader.size() < 4) break;
            std::uint32_t word = 0;
            std::memcpy(&word, fHeader.data(), 4);
            fHeader.clear();
            word = ntohl(word);
            fLast = (word & kLastFragment) != 0;
            fRemaining = word & ~kLastFragment;
            // With 60000 bytes held, a header announcing 7000 more makes 67000, over the limit of
            // 66560.
            if (fRecord.size() + fRemaining > kMaxRecord) {
                fBroken = true;
                fRecord.clear();
                break;
            }
            fInFragment = true;
        }
        // This runs even when the header used up the input, so an empty last fragment ends its
        // record at once instead of at the next call.
        const std::size_t take = std::min(fRemaining, bytes.size());
        fRecord.append(bytes.substr(0, take));
        bytes.remove_prefix(take);
        fRemaining -= take;
        if (fRemaining > 0) break;
        fInFragment = false;
        if (fLast) {
            out.push_back(std::move(fRecord));
            // A moved-from string has no promised content, and the next record must start empty.
            fRecord.clear();
        } else if (fRecord.size() >= kMaxRecord) {
            // Empty fragments that never end a record: refused like a long one.
            fBroken = true;
            fRecord.clear();
        }
    }
    return out;
}

std::string RpcFrame(std::string_view record) {
    // The length must fit the low 31 bits or it would run into the flag. A 56-byte record gets
    // 0x80000038.
    const std::uint32_t header = htonl(kLastFragment | static_cast<std::uint32_t>(record.size()));
    std::string out(reinterpret_cast<const char*>(&header), 4);
    out.append(record);
    return out;
}

ERpcHeader DecodeCall(std::string_view record, TRpcCall& call) {
    // xdrmem reads, never writes, in decode mode.
    char* data = const_cast<char*>(record.data());
    XDR xdrs;
    // The first three words say whether this is a call, and of which version,
    // before the whole header is decoded.
    xdrmem_create(&xdrs, data, static_cast<u_int>(record.size()), XDR_DECODE);
    std::uint32_t xid = 0, direction = 0, rpcVersion = 0;
    const bool head = xdr_u_int32_t(&xdrs, &xid) && xdr_u_int32_t(&xdrs, &direction) &&
                      xdr_u_int32_t(&xdrs, &rpcVersion);
    xdr_destroy(&xdrs);
    if (!head || direction != CALL) return ERpcHeader::NotACall;
    // Set before the version is judged, because the version and credential errors are answered
    // with it too.
    call.Xid = xid;
    if (rpcVersion != RPC_MSG_VERSION) return ERpcHeader::BadVersion;

    // Credentials and verifier are read into buffers of their largest size,
    // so that xdr_callmsg allocates nothing.
    char credentials[MAX_AUTH_BYTES];
    char verifier[MAX_AUTH_BYTES];
    rpc_msg msg{};
    msg.rm_call.cb_cred.oa_base = credentials;
    msg.rm_call.cb_verf.oa_base = verifier;
    xdrmem_create(&xdrs, data, static_cast<u_int>(record.size()), XDR_DECODE);
    const bool ok = xdr_callmsg(&xdrs, &msg);
    // The arguments start where the header ends: at byte 40 with empty credentials and verifier,
    // ten words of 4 bytes.
    const u_int at = xdr_getpos(&xdrs);
    xdr_destroy(&xdrs);
    if (!ok) return ERpcHeader::BadAuth;
    call.Program = static_cast<std::uint32_t>(msg.rm_call.cb_prog);
    call.Version = static_cast<std::uint32_t>(msg.rm_call.cb_vers);
    call.Procedure = static_cast<std::uint32_t>(msg.rm_call.cb_proc);
    // A view, not a copy: the bytes passed in must outlive `call` for DecodeArgs.
    call.Record = record;
    call.ArgsAt = at;
    return ERpcHeader::Call;
}

bool DecodeArgs(const TRpcCall& call, xdrproc_t proc, void* args) {
    const std::string_view bytes = call.Record.substr(call.ArgsAt);
    XDR xdrs;
    xdrmem_create(&xdrs, const_cast<char*>(bytes.data()), static_cast<u_int>(bytes.size()), XDR_DECODE);
    const bool ok = proc(&xdrs, args);
    xdr_destroy(&xdrs);
    return ok;
}

namespace {

rpc_msg Accepted(std::uint32_t xid, accept_stat status) {
    rpc_msg msg{};
    msg.rm_xid = xid;
    msg.rm_direction = REPLY;
    msg.rm_reply.rp_stat = MSG_ACCEPTED;
    msg.acpted_rply.ar_verf = _null_auth;
    msg.acpted_rply.ar_stat = status;
    // A routine that writes nothing, until RpcSuccess puts the result's own in its place.
    msg.acpted_rply.ar_results.proc = XdrRoutine(xdr_void);
    return msg;
}

rpc_msg Denied(std::uint32_t xid, reject_stat status) {
    rpc_msg msg{};
    msg.rm_xid = xid;
    msg.rm_direction = REPLY;
    msg.rm_reply.rp_stat = MSG_DENIED;
    msg.rjcted_rply.rj_stat = status;
    return msg;
}

// `results`: the encoded size of what follows the reply's header.
std::string EncodedReply(rpc_msg& msg, std::size_t results = 0) {
    return Encoded(kReplyHeader + results, [&](XDR* x) { return xdr_replymsg(x, &msg); });
}

} // namespace

std::string RpcSuccess(std::uint32_t xid, xdrproc_t proc, const void* result) {
    rpc_msg msg = Accepted(xid, SUCCESS);
    // XDR routines take non-const pointers as they serve both directions; encoding only reads the
    // result.
    msg.acpted_rply.ar_results.where = static_cast<caddr_t>(const_cast<void*>(result));
    msg.acpted_rply.ar_results.proc = proc;
    return EncodedReply(msg, xdr_sizeof(proc, const_cast<void*>(result)));
}

std::string RpcAcceptError(std::uint32_t xid, accept_stat status, std::uint32_t low, std::uint32_t high) {
    rpc_msg msg = Accepted(xid, status);
    // The encoder writes the two versions for PROG_MISMATCH alone; with other statuses they stay
    // out of the reply.
    msg.acpted_rply.ar_vers.low = low;
    msg.acpted_rply.ar_vers.high = high;
    return EncodedReply(msg);
}

std::string RpcVersionMismatch(std::uint32_t xid) {
    rpc_msg msg = Denied(xid, RPC_MISMATCH);
    // Lowest and highest are both 2, the one version DecodeCall accepts.
    msg.rjcted_rply.rj_vers.low = RPC_MSG_VERSION;
    msg.rjcted_rply.rj_vers.high = RPC_MSG_VERSION;
    return EncodedReply(msg);
}

std::string RpcAuthError(std::uint32_t xid) {
    rpc_msg msg = Denied(xid, AUTH_ERROR);
    msg.rjcted_rply.rj_why = AUTH_BADCRED;
    return EncodedReply(msg);
}

std::string RpcCallRecord(std::uint32_t xid, std::uint32_t program, std::uint32_t version, std::uint32_t procedure,
                          xdrproc_t proc, const void* args) {
    rpc_msg msg{};
    msg.rm_xid = xid;
    msg.rm_direction = CALL;
    msg.rm_call.cb_rpcvers = RPC_MSG_VERSION;
    msg.rm_call.cb_prog = program;
    msg.rm_call.cb_vers = version;
    msg.rm_call.cb_proc = procedure;
    msg.rm_call.cb_cred = _null_auth;
    msg.rm_call.cb_verf = _null_auth;
    // The 64 bytes cover a call header too: 20 from xid to version, 4 for the procedure and 16 for
    // two empty auth fields, 40 in all.
    const std::size_t size = kReplyHeader + xdr_sizeof(proc, const_cast<void*>(args));
    // xdr_callhdr ends with the version: the procedure and the credentials
    // follow as a client's own call adds them.
    u_int32_t procedureWord = procedure;
    // The steps follow the order on the wire; the first that fails ends the chain, and Encoded
    // then returns an empty string.
    return Encoded(size, [&](XDR* x) {
        return xdr_callhdr(x, &msg) && xdr_u_int32_t(x, &procedureWord) &&
               xdr_opaque_auth(x, &msg.rm_call.cb_cred) && xdr_opaque_auth(x, &msg.rm_call.cb_verf) &&
               proc(x, const_cast<void*>(args));
    });
}
