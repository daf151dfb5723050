/*
 * Collects bytes in fLine until a line feed arrives, while fOverrun remembers across calls that
 * the current line was already reported as too long and is being skipped.
 */
#include "instrument/session/ScpiLineAssembler.h"

std::vector<TScpiLineAssembler::TLine> TScpiLineAssembler::Feed(std::string_view bytes) {
    std::vector<TLine> out;
    while (!bytes.empty()) {
        const std::size_t lf = bytes.find('\n');
        const std::string_view part = bytes.substr(0, lf);
        if (!fOverrun) {
            // One byte beyond the bound may be the CR of a CR LF.
            if (fLine.size() + part.size() > kMaxLine + 1) {
                fOverrun = true;
                fLine.clear();
                out.push_back({true, {}});
            } else {
                fLine.append(part);
            }
        }
        if (lf == std::string_view::npos) break;
        bytes.remove_prefix(lf + 1);
        std::string line;
        line.swap(fLine);
        // The overrun was reported when the line outgrew the bound, so its line feed only ends the
        // skipping.
        if (fOverrun) {
            fOverrun = false;
            continue;
        }
        if (!line.empty() && line.back() == '\r') line.pop_back();
        // Reached with 4097 bytes and no CR at the end; 4096 bytes and a CR pass.
        if (line.size() > kMaxLine) {
            out.push_back({true, {}});
            continue;
        }
        out.push_back({false, std::move(line)});
    }
    return out;
}

std::vector<TScpiLineAssembler::TLine> TScpiLineAssembler::End() {
    // Without this, a message whose last line already had its LF would yield an extra empty line.
    if (fLine.empty() && !fOverrun) return {};
    return Feed("\n");
}

void TScpiLineAssembler::Drop() {
    fLine.clear();
    fOverrun = false;
}
