/*
 * Checks how what a user typed becomes either choices a run can use or a refusal that can be
 * shown. CheckChoices answers with a variant, and two tables cover its two sides: one suite
 * expects a ChoiceRefusal and the other expects Choices. A refusal is also passed on to
 * RefusalText, so its limits and the sentence made from them are tested together.
 */
#include "velloran/run/choices.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <string>
#include <variant>

#include "velloran/fill/fill_pattern.h"

namespace velloran {
namespace {

// Every refusal of the choices: the field at fault, why, the limits it must keep, and the words
// the user reads, with the numbers in the user's format. The first fault in the order the user
// meets the fields is the one refused.
struct RefusalCase {
    const char* name;
    // Kept as typed, because reading the number is part of what is tested.
    std::string passes;
    // A plain number and not a named pattern, so that rows can pass -1 or a value past the end of
    // the list.
    std::int32_t pattern;
    std::string custom;
    NumberFormat format;
    RequestField field;
    ChoiceFault fault;
    // The limits the refusal must carry. For an empty custom text they are 1 and 0, so most cannot
    // be read as an upper bound there.
    std::int64_t least;
    std::int64_t most;
    std::string words;
};
void PrintTo(const RefusalCase& row, std::ostream* out) {
    *out << row.name;
}

class ChoiceRefusalTest : public ::testing::TestWithParam<RefusalCase> {};

TEST_P(ChoiceRefusalTest, SaysWhichFieldWhyAndItsLimits) {
    const RefusalCase& row = GetParam();
    // The row's format is used both to read the count here and to write the numbers in the refusal
    // below.
    const auto checked = CheckChoices({row.passes, row.pattern, row.custom}, row.format);
    const auto* refusal = std::get_if<ChoiceRefusal>(&checked);
    // Ends the test if the choices were accepted, since the checks below go through this pointer.
    ASSERT_NE(refusal, nullptr);
    EXPECT_EQ(refusal->Field, row.field);
    EXPECT_EQ(refusal->Fault, row.fault);
    EXPECT_EQ(refusal->Least, row.least);
    EXPECT_EQ(refusal->Most, row.most);
    EXPECT_EQ(RefusalText(*refusal, row.format), row.words);
}

const NumberFormat kEnglish{",", "."};
const NumberFormat kGerman{".", ","};
// The largest std::int32_t, the type that holds a checked number of passes.
constexpr std::int64_t kMost = 2147483647;
// Used for input that gives no count of at least 1; a count that is too large gets a sentence with
// the range instead.
const std::string kOneOrMore = "Enter a number of passes (1 or more).";
const std::string kByteWords =
    "Enter a byte value in hex from 00 to FF (for example AA, 0x55 or &H7F).";

using enum RequestField;
using enum ChoiceFault;
// PassesZeroBadPatternToo has two faults, and the passes are the one refused. In the German format
// the point in 2.5 is the grouping mark, yet the text must not pass as 25. The count 99999999999
// does not fit in 32 bits and must still be called too many, not unreadable. Pattern numbers run
// from 0 to 6, so -1 and kPatternCount fall on either side. The custom byte 100 has three hex
// digits and is refused, not cut to two.
INSTANTIATE_TEST_SUITE_P(
    Table, ChoiceRefusalTest,
    ::testing::Values(
        RefusalCase{"PassesEmpty", "", 0, "", kEnglish, Passes, NoPassCount, 1, kMost, kOneOrMore},
        RefusalCase{"PassesZeroBadPatternToo", "0", 9, "", kEnglish, Passes, NoPassCount, 1, kMost,
                    kOneOrMore},
        RefusalCase{"PassesNegative", "-3", 0, "", kEnglish, Passes, NoPassCount, 1, kMost,
                    kOneOrMore},
        RefusalCase{"PassesNotANumber", "3x", 0, "", kEnglish, Passes, NoPassCount, 1, kMost,
                    kOneOrMore},
        RefusalCase{"PassesOtherLocalesDecimal", "2.5", 0, "", kGerman, Passes, NoPassCount, 1,
                    kMost, kOneOrMore},
        RefusalCase{"PassesOneAboveTheMost", "2147483648", 0, "", kEnglish, Passes, TooManyPasses,
                    1, kMost, "Enter a number of passes from 1 to 2,147,483,647."},
        RefusalCase{"PassesAboveTheMostInGerman", "99999999999", 0, "", kGerman, Passes,
                    TooManyPasses, 1, kMost, "Enter a number of passes from 1 to 2.147.483.647."},
        RefusalCase{"PatternBeyondTheList", "3", kPatternCount, "", kEnglish, Pattern, NoPattern, 0,
                    6, "Choose what to overwrite the file with."},
        RefusalCase{"NoPatternChosen", "3", -1, "", kEnglish, Pattern, NoPattern, 0, 6,
                    "Choose what to overwrite the file with."},
        RefusalCase{"CustomByteEmpty", "3", PatternCustomByte, "", kEnglish, Custom, NoCustomByte,
                    0, 255, kByteWords},
        RefusalCase{"CustomBytePrefixOnly", "3", PatternCustomByte, "0x", kEnglish, Custom,
                    NoCustomByte, 0, 255, kByteWords},
        RefusalCase{"CustomByteThreeDigits", "3", PatternCustomByte, "100", kEnglish, Custom,
                    NoCustomByte, 0, 255, kByteWords},
        RefusalCase{"CustomTextEmpty", "3", PatternCustomText, "", kEnglish, Custom, NoCustomText,
                    1, 0, "Enter the text to overwrite the file with."}),
    [](const auto& row) { return std::string(row.param.name); });

// What comes through is what the run writes and the confirmation names; the custom value of a
// pattern that takes none is ignored, and the switches are the caller's to set.
struct AcceptedCase {
    const char* name;
    std::string passes;
    std::int32_t pattern;
    std::string custom;
    std::int32_t checkedPasses;
    // Stays empty for a pattern that takes no custom value.
    std::vector<std::uint8_t> bytes;
    std::string description;
};
void PrintTo(const AcceptedCase& row, std::ostream* out) {
    *out << row.name;
}

class ChoicesAcceptedTest : public ::testing::TestWithParam<AcceptedCase> {};

TEST_P(ChoicesAcceptedTest, CarryWhatIsWritten) {
    const AcceptedCase& row = GetParam();
    const auto checked = CheckChoices({row.passes, row.pattern, row.custom}, kEnglish);
    const auto* choices = std::get_if<Choices>(&checked);
    // Ends the test on a refusal, before the pointer is used.
    ASSERT_NE(choices, nullptr);
    EXPECT_EQ(choices->Passes, row.checkedPasses);
    EXPECT_EQ(choices->Pattern, row.pattern);
    EXPECT_EQ(choices->CustomBytes, row.bytes);
    EXPECT_EQ(choices->Description, row.description);
    // CheckChoices is given no switches, so all four must come back off.
    EXPECT_FALSE(choices->Delete || choices->Verify || choices->Recursive || choices->Trim);
}

// 2147483647 is accepted, while one more is refused in the table above. Spaces around the count
// are dropped, so " 2 " gives 2, but those in a custom text are data: " a " becomes three bytes.
// The text zz is no hex byte, yet it does no harm with zeros. The prefix and digits of &h7f may be
// in lower case, and the description still says 0x7F. The last row takes its words from
// DescribeCustomText, so it checks that the two agree, not the wording.
INSTANTIATE_TEST_SUITE_P(
    Table, ChoicesAcceptedTest,
    ::testing::Values(
        AcceptedCase{"TheMostPasses", "2147483647", PatternZeros, "", kMost, {}, "zeros (0x00)"},
        AcceptedCase{"CustomIgnoredForZeros", " 2 ", PatternZeros, "zz", 2, {}, "zeros (0x00)"},
        AcceptedCase{"CustomByte", "1", PatternCustomByte, "&h7f", 1, {0x7F}, "the byte 0x7F"},
        AcceptedCase{"CustomTextKeepsItsSpaces",
                     "1",
                     PatternCustomText,
                     " a ",
                     1,
                     {' ', 'a', ' '},
                     DescribeCustomText(" a ")}),
    [](const auto& row) { return std::string(row.param.name); });

}  // namespace
}  // namespace velloran
