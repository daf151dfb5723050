// The SCPI errors the instrument reports (one table of name, code and
// standard text), and the error/event queue of one client: bounded, oldest
// first, read by SYSTem:ERRor? as <code>,"<text>[;<detail>]".
#pragma once

#include <cstddef>
#include <deque>
#include <iterator>
#include <string>
#include <string_view>

namespace ScpiErrors {

// Every standard error the instrument reports, one row each: the constant's
// name, the code, and the text SYSTem:ERRor? gives. An error is added here
// and nowhere else; the constants and the table below are made from it.
#define FGEN_SCPI_ERRORS(ROW)                                           \
    ROW(kNoError, 0, "No error")                                        \
    ROW(kInvalidCharacter, -101, "Invalid character")                   \
    ROW(kSyntaxError, -102, "Syntax error")                             \
    ROW(kDataTypeError, -104, "Data type error")                        \
    ROW(kParameterNotAllowed, -108, "Parameter not allowed")            \
    ROW(kMissingParameter, -109, "Missing parameter")                   \
    ROW(kHeaderSeparatorError, -111, "Header separator error")          \
    ROW(kMnemonicTooLong, -112, "Program mnemonic too long")            \
    ROW(kUndefinedHeader, -113, "Undefined header")                     \
    ROW(kHeaderSuffixOutOfRange, -114, "Header suffix out of range")    \
    ROW(kNumericDataError, -120, "Numeric data error")                  \
    ROW(kInvalidCharacterInNumber, -121, "Invalid character in number") \
    ROW(kExponentTooLarge, -123, "Exponent too large")                  \
    ROW(kTooManyDigits, -124, "Too many digits")                        \
    ROW(kNumericDataNotAllowed, -128, "Numeric data not allowed")       \
    ROW(kInvalidSuffix, -131, "Invalid suffix")                         \
    ROW(kSuffixTooLong, -134, "Suffix too long")                        \
    ROW(kInvalidCharacterData, -141, "Invalid character data")          \
    ROW(kCharacterDataTooLong, -144, "Character data too long")         \
    ROW(kInvalidStringData, -151, "Invalid string data")                \
    ROW(kStringDataNotAllowed, -158, "String data not allowed")         \
    ROW(kCommandProtected, -203, "Command protected")                   \
    ROW(kTriggerIgnored, -211, "Trigger ignored")                       \
    ROW(kInitIgnored, -213, "Init ignored")                             \
    ROW(kSettingsConflict, -221, "Settings conflict")                   \
    ROW(kDataOutOfRange, -222, "Data out of range")                     \
    ROW(kIllegalParameterValue, -224, "Illegal parameter value")        \
    ROW(kListsNotSameLength, -226, "Lists not same length")             \
    ROW(kHardwareError, -240, "Hardware error")                         \
    ROW(kHardwareMissing, -241, "Hardware missing")                     \
    ROW(kQueueOverflow, -350, "Queue overflow")                         \
    ROW(kInputBufferOverrun, -363, "Input buffer overrun")              \
    ROW(kQueryUnterminated, -420, "Query UNTERMINATED")

#define FGEN_SCPI_ERROR_CONSTANT(name, code, text) inline constexpr int name = code;
FGEN_SCPI_ERRORS(FGEN_SCPI_ERROR_CONSTANT)
#undef FGEN_SCPI_ERROR_CONSTANT

struct TError {
    int Code;
    const char* Text;
};
#define FGEN_SCPI_ERROR_ROW(name, code, text) TError{code, text},
inline constexpr TError kTable[] = {FGEN_SCPI_ERRORS(FGEN_SCPI_ERROR_ROW)};
#undef FGEN_SCPI_ERROR_ROW
#undef FGEN_SCPI_ERRORS

static_assert(
    [] {
        for (std::size_t i = 0; i < std::size(kTable); ++i)
            for (std::size_t j = 0; j < i; ++j)
                if (kTable[i].Code == kTable[j].Code) return false;
        return true;
    }(),
    "two rows of the error table share a code");

// The standard description of `code` ("Undefined header"); "Unknown error"
// for a code the table lacks.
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
