/*
 * Passes bytes through the assembler and queues the whole lines in the session, which does not run
 * them until it is pumped.
 */
#include "instrument/session/ScpiInput.h"

#include "instrument/scpi/ScpiErrorQueue.h"

void TScpiInput::Feed(std::string_view bytes, bool end) {
    Take(fAssembler.Feed(bytes));
    if (end) Take(fAssembler.End());
}

void TScpiInput::Take(std::vector<TScpiLineAssembler::TLine> lines) {
    for (TScpiLineAssembler::TLine& line : lines) {
        if (line.Overrun)
            fSession.Instrument().ReportError(ScpiErrors::kInputBufferOverrun);
        else
            fSession.Queue(std::move(line.Bytes));
    }
}

bool TScpiInput::HeldBack() const {
    return fSession.Output().size() >= kMaxPendingOutput || fSession.QueuedBytes() >= kMaxPendingInput;
}

bool TScpiInput::Fits(std::size_t size) const {
    // With 65000 bytes queued, 536 more fit and 537 do not; 65536 bytes of answers already refuse.
    return fSession.QueuedBytes() + size <= kMaxPendingInput && fSession.Output().size() < kMaxPendingOutput;
}
