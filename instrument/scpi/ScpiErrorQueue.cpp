/*
 * Looks up error texts and keeps one client's unread errors in a bounded deque; an entry is turned
 * into its answer only when it is popped.
 */
#include "instrument/scpi/ScpiErrorQueue.h"

namespace ScpiErrors {
const char* Text(int code) {
    for (const TError& error : kTable)
        if (error.Code == code) return error.Text;
    return "Unknown error";
}
} // namespace ScpiErrors

void TScpiErrorQueue::Push(int code, std::string_view detail) {
    if (fEntries.size() < kCapacity) {
        fEntries.push_back({code, std::string(detail)});
    } else if (fEntries.back().Code != ScpiErrors::kQueueOverflow) {
        // Replaced in place, so the size stays at kCapacity: an eleventh error overwrites the
        // tenth, and a twelfth changes nothing because the back is already -350.
        fEntries.back() = {ScpiErrors::kQueueOverflow, {}};
    }
}

std::string TScpiErrorQueue::Pop() {
    if (fEntries.empty()) return Format(ScpiErrors::kNoError);
    const TEntry entry = std::move(fEntries.front());
    fEntries.pop_front();
    return Format(entry.Code, entry.Detail);
}

std::string TScpiErrorQueue::Format(int code, std::string_view detail) {
    std::string text = ScpiErrors::Text(code);
    if (!detail.empty()) {
        text += ';';
        text += detail;
    }
    std::string out = std::to_string(code) + ",\"";
    for (char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        // UTF-8 continuation bytes (10xxxxxx) add nothing, so the two bytes C3 A9 give a single
        // "?".
        if (byte < 0x20 || byte >= 0x7F) {
            // One "?" for each UTF-8 sequence, not one per byte.
            if ((byte & 0xC0) != 0x80) out += '?';
            continue;
        }
        if (c == '"') out += '"'; // a string's own quote is doubled
        out += c;
    }
    return out + '"';
}
