// TScpiInput: a client's bytes into its session, whatever carries them: a
// raw socket's stream, a VXI-11 link's writes, a POSTed body. Every way in
// cuts lines and bounds a client the same way here:
// - lines are cut by the line assembler (LF, or CR LF; `end` ends a message
//   as an LF would: VXI-11's END, the end of a body);
// - a line longer than TScpiLineAssembler::kMaxLine is not run: it puts -363
//   "Input buffer overrun" into the client's error queue instead;
// - a client's lines queued and not yet begun are kept up to
//   kMaxPendingInput bytes, and its answers not yet taken up to
//   kMaxPendingOutput; beyond either its way in takes no more of its bytes
//   for now (TCP then holds the client back).
#pragma once

#include "instrument/session/ScpiLineAssembler.h"
#include "instrument/session/ScpiSession.h"

#include <cstddef>
#include <string_view>

class TScpiInput {
public:
    static constexpr std::size_t kMaxLine = TScpiLineAssembler::kMaxLine;
    static constexpr std::size_t kMaxPendingInput = 64 * 1024;
    static constexpr std::size_t kMaxPendingOutput = 64 * 1024;

    explicit TScpiInput(TScpiSession& session) : fSession(session) {}
    TScpiInput(const TScpiInput&) = delete;
    TScpiInput& operator=(const TScpiInput&) = delete;

    // Queues the lines `bytes` complete, after those before them; the owner
    // pumps the session afterwards.
    void Feed(std::string_view bytes, bool end = false);
    // Forgets the unfinished line (the client sends no more, or is cleared).
    void Drop() { fAssembler.Drop(); }
    // Bytes of the unfinished line.
    std::size_t Buffered() const { return fAssembler.Buffered(); }

    // The client's queued lines or unread answers are at their bound: take
    // no more of its bytes until the session has run on or it has read.
    bool HeldBack() const;
    // A message of `size` bytes may be taken whole now.
    bool Fits(std::size_t size) const;

private:
    void Take(std::vector<TScpiLineAssembler::TLine> lines);

    TScpiSession& fSession;
    TScpiLineAssembler fAssembler;
};
