// ONC RPC (version 2) as the bridge's network channels speak it: record
// marking on a TCP stream, and calls and replies encoded by the system's RPC
// library (libtirpc's XDR and its message routines).
//
// Record marking: a record is one or more fragments, each a 4-byte header
// (the last-fragment bit and a 31-bit length) and its bytes. Memory is
// bounded: a record longer than kMaxRecord is refused as soon as a header
// says so, before anything of it is kept (the connection is then closed:
// there is no way back into step with the stream).
#pragma once

#include <rpc/rpc.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class TRpcRecordReader {
public:
    // The longest record taken: the largest call the bridge serves (a
    // device write of its receive size) with room for its headers.
    static constexpr std::size_t kMaxRecord = 64 * 1024 + 1024;

    // Whole records completed by `bytes`, in stream order. After a refusal
    // (a record too long, or a zero-length non-final fragment series grown
    // past the bound) Broken() is true and nothing more is taken.
    std::vector<std::string> Feed(std::string_view bytes);
    bool Broken() const { return fBroken; }
    // Bytes held of an unfinished record.
    std::size_t Buffered() const { return fRecord.size() + fHeader.size(); }

private:
    std::string fHeader;     // the bytes of a fragment header not yet whole
    std::string fRecord;     // the record so far
    std::size_t fRemaining = 0; // bytes of the current fragment still to come
    bool fInFragment = false;
    bool fLast = false;
    bool fBroken = false;
};

// `record` with its fragment header: one fragment, the last.
std::string RpcFrame(std::string_view record);

// An XDR routine as the RPC library's tables take it (they call every
// routine with the stream and the object).
template <typename Routine>
xdrproc_t XdrRoutine(Routine routine) {
    return reinterpret_cast<xdrproc_t>(reinterpret_cast<void (*)()>(routine));
}

// A call's header, decoded.
struct TRpcCall {
    std::uint32_t Xid = 0;
    std::uint32_t Program = 0;
    std::uint32_t Version = 0;
    std::uint32_t Procedure = 0;
    std::string_view Record; // the whole record
    std::size_t ArgsAt = 0;  // where the arguments begin in it
};

enum class ERpcHeader {
    Call,       // a call of RPC version 2: `call` is filled in
    NotACall,   // a reply, or too short to say: nothing to answer
    BadVersion, // a call of another RPC version: answer RpcVersionMismatch
    BadAuth,    // its credentials cannot be read: answer RpcAuthError
};
ERpcHeader DecodeCall(std::string_view record, TRpcCall& call);

// Decodes the call's arguments with `proc` into `args` (which the caller
// frees with xdr_free). False when they are not what the procedure takes.
bool DecodeArgs(const TRpcCall& call, xdrproc_t proc, void* args);

// Replies, as records (without the fragment header).
std::string RpcSuccess(std::uint32_t xid, xdrproc_t proc, const void* result);
std::string RpcAcceptError(std::uint32_t xid, accept_stat status, std::uint32_t low = 0, std::uint32_t high = 0);
std::string RpcVersionMismatch(std::uint32_t xid);
std::string RpcAuthError(std::uint32_t xid);

// A call record (without the fragment header), with no credentials.
std::string RpcCallRecord(std::uint32_t xid, std::uint32_t program, std::uint32_t version, std::uint32_t procedure,
                          xdrproc_t proc, const void* args);
