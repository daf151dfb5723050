#include "instrument/scpi/ScpiErrorQueue.h"

namespace ScpiErrors {
const char* Text(int code) {
    switch (code) {
    case kNoError: return "No error";
    case kInvalidCharacter: return "Invalid character";
    case kSyntaxError: return "Syntax error";
    case kDataTypeError: return "Data type error";
    case kParameterNotAllowed: return "Parameter not allowed";
    case kMissingParameter: return "Missing parameter";
    case kHeaderSeparatorError: return "Header separator error";
    case kMnemonicTooLong: return "Program mnemonic too long";
    case kUndefinedHeader: return "Undefined header";
    case kHeaderSuffixOutOfRange: return "Header suffix out of range";
    case kNumericDataError: return "Numeric data error";
    case kInvalidCharacterInNumber: return "Invalid character in number";
    case kExponentTooLarge: return "Exponent too large";
    case kTooManyDigits: return "Too many digits";
    case kNumericDataNotAllowed: return "Numeric data not allowed";
    case kInvalidSuffix: return "Invalid suffix";
    case kSuffixTooLong: return "Suffix too long";
    case kInvalidCharacterData: return "Invalid character data";
    case kCharacterDataTooLong: return "Character data too long";
    case kInvalidStringData: return "Invalid string data";
    case kStringDataNotAllowed: return "String data not allowed";
    case kTriggerIgnored: return "Trigger ignored";
    case kInitIgnored: return "Init ignored";
    case kSettingsConflict: return "Settings conflict";
    case kDataOutOfRange: return "Data out of range";
    case kIllegalParameterValue: return "Illegal parameter value";
    case kListsNotSameLength: return "Lists not same length";
    case kHardwareError: return "Hardware error";
    case kQueueOverflow: return "Queue overflow";
    case kInputBufferOverrun: return "Input buffer overrun";
    case kQueryUnterminated: return "Query UNTERMINATED";
    default: return "Unknown error";
    }
}
} // namespace ScpiErrors

void TScpiErrorQueue::Push(int code, std::string_view detail) {
    if (fEntries.size() < kCapacity) {
        fEntries.push_back({code, std::string(detail)});
    } else if (fEntries.back().Code != ScpiErrors::kQueueOverflow) {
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
