// The SCPI error/event queue of one client: bounded, oldest first, read by
// SYSTem:ERRor? as <code>,"<text>[;<detail>]".
#pragma once

#include <cstddef>
#include <deque>
#include <string>
#include <string_view>

// The standard codes the bridge reports.
namespace ScpiErrors {
inline constexpr int kNoError = 0;
inline constexpr int kInvalidCharacter = -101;
inline constexpr int kSyntaxError = -102;
inline constexpr int kDataTypeError = -104;
inline constexpr int kParameterNotAllowed = -108;
inline constexpr int kMissingParameter = -109;
inline constexpr int kHeaderSeparatorError = -111;
inline constexpr int kMnemonicTooLong = -112;
inline constexpr int kUndefinedHeader = -113;
inline constexpr int kHeaderSuffixOutOfRange = -114;
inline constexpr int kNumericDataError = -120;
inline constexpr int kInvalidCharacterInNumber = -121;
inline constexpr int kExponentTooLarge = -123;
inline constexpr int kTooManyDigits = -124;
inline constexpr int kNumericDataNotAllowed = -128;
inline constexpr int kInvalidSuffix = -131;
inline constexpr int kSuffixTooLong = -134;
inline constexpr int kInvalidCharacterData = -141;
inline constexpr int kCharacterDataTooLong = -144;
inline constexpr int kInvalidStringData = -151;
inline constexpr int kStringDataNotAllowed = -158;
inline constexpr int kTriggerIgnored = -211;
inline constexpr int kInitIgnored = -213;
inline constexpr int kSettingsConflict = -221;
inline constexpr int kDataOutOfRange = -222;
inline constexpr int kIllegalParameterValue = -224;
inline constexpr int kListsNotSameLength = -226;
inline constexpr int kHardwareError = -240;
inline constexpr int kQueueOverflow = -350;
inline constexpr int kInputBufferOverrun = -363;
inline constexpr int kQueryUnterminated = -420;

// The standard description of `code` ("Undefined header"); "Unknown error"
// for a code this table lacks.
const char* Text(int code);

// Command errors (-100..-199) end the processing of their line.
constexpr bool IsCommandError(int code) { return code <= -100 && code > -200; }
} // namespace ScpiErrors

class TScpiErrorQueue {
public:
    // Room for nine errors and the overflow entry that replaces the tenth.
    static constexpr std::size_t kCapacity = 10;

    // Adds `code` with an optional device-specific `detail`. When the
    // queue is full its newest entry becomes -350 "Queue overflow" and later
    // errors are lost until some are read, as SCPI prescribes.
    void Push(int code, std::string_view detail = {});
    // Removes and returns the oldest entry, formatted; 0,"No error" if none.
    std::string Pop();
    void Clear() { fEntries.clear(); }
    std::size_t Size() const { return fEntries.size(); }

    // <code>,"<text>[;<detail>]" with quotes in the text doubled. Answers
    // are 7-bit ASCII, as IEEE 488.2 string data is: any other byte of the
    // detail (a control character, a byte of a UTF-8 sequence) reads "?".
    static std::string Format(int code, std::string_view detail = {});

private:
    struct TEntry {
        int Code;
        std::string Detail;
    };
    std::deque<TEntry> fEntries;
};
