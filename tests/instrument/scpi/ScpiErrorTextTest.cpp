// The SCPI errors' codes and standard texts, stated here once more by hand:
// a client reads them, so a wrong row of the error table must fail a test.
#include "instrument/scpi/ScpiErrorQueue.h"

#include <gtest/gtest.h>

#include <string>

namespace {

namespace E = ScpiErrors;

// Holds the error table to a second, handwritten copy in both directions: each row here must match
// the named constant, the text lookup and the formatted queue entry, and each row of the real
// table must appear here. Changing an error therefore means changing both places. Codes that
// neither list holds are checked separately for their fallback text.
struct Expected {
    int Constant;
    int Code;
    std::string Text;
};

const Expected kExpected[] = {
    {E::kNoError, 0, "No error"},
    {E::kInvalidCharacter, -101, "Invalid character"},
    {E::kSyntaxError, -102, "Syntax error"},
    {E::kDataTypeError, -104, "Data type error"},
    {E::kParameterNotAllowed, -108, "Parameter not allowed"},
    {E::kMissingParameter, -109, "Missing parameter"},
    {E::kHeaderSeparatorError, -111, "Header separator error"},
    {E::kMnemonicTooLong, -112, "Program mnemonic too long"},
    {E::kUndefinedHeader, -113, "Undefined header"},
    {E::kHeaderSuffixOutOfRange, -114, "Header suffix out of range"},
    {E::kNumericDataError, -120, "Numeric data error"},
    {E::kInvalidCharacterInNumber, -121, "Invalid character in number"},
    {E::kExponentTooLarge, -123, "Exponent too large"},
    {E::kTooManyDigits, -124, "Too many digits"},
    {E::kNumericDataNotAllowed, -128, "Numeric data not allowed"},
    {E::kInvalidSuffix, -131, "Invalid suffix"},
    {E::kSuffixTooLong, -134, "Suffix too long"},
    {E::kInvalidCharacterData, -141, "Invalid character data"},
    {E::kCharacterDataTooLong, -144, "Character data too long"},
    {E::kInvalidStringData, -151, "Invalid string data"},
    {E::kStringDataNotAllowed, -158, "String data not allowed"},
    {E::kCommandProtected, -203, "Command protected"},
    {E::kTriggerIgnored, -211, "Trigger ignored"},
    {E::kInitIgnored, -213, "Init ignored"},
    {E::kSettingsConflict, -221, "Settings conflict"},
    {E::kDataOutOfRange, -222, "Data out of range"},
    {E::kIllegalParameterValue, -224, "Illegal parameter value"},
    {E::kListsNotSameLength, -226, "Lists not same length"},
    {E::kHardwareError, -240, "Hardware error"},
    {E::kHardwareMissing, -241, "Hardware missing"},
    {E::kQueueOverflow, -350, "Queue overflow"},
    {E::kInputBufferOverrun, -363, "Input buffer overrun"},
    {E::kQueryUnterminated, -420, "Query UNTERMINATED"},
};

// Comparing Constant with Code catches a renumbered constant, which the two lookups by literal
// code would not notice. Without a detail, Format gives the number, a comma and the quoted text,
// as in -113,"Undefined header".
TEST(ScpiErrorText, EachCodeHasItsStandardText) {
    for (const Expected& e : kExpected) {
        SCOPED_TRACE(e.Text);
        EXPECT_EQ(e.Constant, e.Code);
        EXPECT_EQ(E::Text(e.Code), e.Text);
        EXPECT_EQ(TScpiErrorQueue::Format(e.Code), std::to_string(e.Code) + ",\"" + e.Text + "\"");
    }
}

// So that an error added to the table has its text stated above too.
TEST(ScpiErrorText, EveryRowOfTheTableIsStatedHere) {
    // The loop above visits only the rows stated here, so it would pass over an extra row in the
    // table; this one starts from the table instead.
    for (const E::TError& row : E::kTable) {
        bool stated = false;
        // Code and text must match in the same row, so a known code with a different text still
        // counts as unstated.
        for (const Expected& e : kExpected) stated = stated || (e.Code == row.Code && e.Text == row.Text);
        EXPECT_TRUE(stated) << row.Code << " " << row.Text;
    }
}

// The codes include a positive one and a gap between neighbours: -103 lies between -102 and -104.
// The detail follows a semicolon inside the quotes, giving -103,"Unknown error;why".
TEST(ScpiErrorText, ACodeOutsideTheTableIsAnUnknownError) {
    for (int code : {1, -100, -103, -200, -999})
        EXPECT_EQ(TScpiErrorQueue::Format(code, "why"), std::to_string(code) + ",\"Unknown error;why\"");
}

} // namespace
