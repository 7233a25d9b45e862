/*
 * Tests the checks on what a user types before a run: the pass count, the custom hex byte, the
 * trimming of spaces and whether a file exists. The two parsers are driven by tables of named
 * rows. A refused pass count comes back as 0, while a refused byte is told by a false result that
 * leaves the output as it was. The file checks work on real files in a temporary folder.
 */
#include "velloran/run/input_checks.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <ostream>
#include <string>

#include "support/engine_test_support.h"
#include "velloran/run/overwrite_request.h"

namespace velloran {
namespace {

namespace fs = std::filesystem;

struct PassCountCase {
    const char* name;
    const char* text;
    // The count expected, where 0 stands for refused text as well as for a number that rounds to
    // 0.
    std::int32_t passes;
};
// A row prints as its name, in failure messages and in the test list that ctest reads.
void PrintTo(const PassCountCase& row, std::ostream* out) {
    *out << row.name;
}

class GetPassCountTest : public ::testing::TestWithParam<PassCountCase> {};

TEST_P(GetPassCountTest, ReadsTheFieldText) {
    // The first NumberFormat string is the grouping separator and the second the decimal
    // separator, so here "2.5" is two and a half.
    EXPECT_EQ(GetPassCount(GetParam().text, NumberFormat{",", "."}), GetParam().passes);
}

// An exact half goes to the even neighbour: 2.5 gives 2 and 3.5 gives 4, while 2.5000001 is past
// the half and gives 3. The range is checked after rounding, so 2147483647.4 still fits but
// 2147483647.5 would become 2147483648 and gives 0.
INSTANTIATE_TEST_SUITE_P(
    Table, GetPassCountTest,
    ::testing::Values(
        PassCountCase{"Three", "3", 3}, PassCountCase{"SpacesAround", " 7 ", 7},
        PassCountCase{"One", "1", 1}, PassCountCase{"HalfToEvenDown", "2.5", 2},
        PassCountCase{"HalfToEvenUp", "3.5", 4}, PassCountCase{"RoundsUp", "1.6", 2},
        PassCountCase{"OneAndAHalf", "1.5", 2}, PassCountCase{"JustAboveHalf", "2.5000001", 3},
        PassCountCase{"HalfWithTrailingZeros", "2.5000", 2}, PassCountCase{"PlusSign", "+7", 7},
        PassCountCase{"TrailingPoint", "7.", 7}, PassCountCase{"LeadingZeros", "0003", 3},
        PassCountCase{"Zero", "0", 0}, PassCountCase{"BelowHalf", "0.4", 0},
        PassCountCase{"HalfToZero", "0.5", 0}, PassCountCase{"LeadingPointOnly", ".5", 0},
        PassCountCase{"LeadingPoint", ".6", 1}, PassCountCase{"Negative", "-3", 0},
        PassCountCase{"NegativeZero", "-0", 0}, PassCountCase{"Empty", "", 0},
        PassCountCase{"SpacesOnly", "   ", 0}, PassCountCase{"Letters", "abc", 0},
        PassCountCase{"TrailingLetter", "3x", 0}, PassCountCase{"PointAlone", ".", 0},
        PassCountCase{"TwoPoints", "1.2.3", 0}, PassCountCase{"SignAlone", "+", 0},
        PassCountCase{"TwoSigns", "+-3", 0}, PassCountCase{"InnerSpace", "1 2", 0},
        PassCountCase{"Tab", "\t3", 0}, PassCountCase{"Largest", "2147483647", 2147483647},
        PassCountCase{"OneTooMany", "2147483648", 0},
        PassCountCase{"RoundsPastLargest", "2147483647.5", 0},
        PassCountCase{"LargestRoundedDown", "2147483647.4", 2147483647},
        PassCountCase{"Huge", "99999999999999999999999999", 0}),
    [](const auto& row) { return std::string(row.param.name); });

TEST(GetPassCount, UsesTheLocalesDecimalSeparator) {
    const NumberFormat german{".", ","};
    EXPECT_EQ(GetPassCount("2,5", german), 2);
    EXPECT_EQ(GetPassCount("3,5", german), 4);
    // A point is the grouping separator here, and the text is refused instead of being read as 25
    // or 2.5.
    EXPECT_EQ(GetPassCount("2.5", german), 0);
}

struct HexCase {
    const char* name;
    const char* text;
    bool valid;
    std::uint8_t value;
};
// A row prints as its name, in failure messages and in the test list that ctest reads.
void PrintTo(const HexCase& row, std::ostream* out) {
    *out << row.name;
}

class ParseHexByteTest : public ::testing::TestWithParam<HexCase> {};

TEST_P(ParseHexByteTest, ReadsTheCustomField) {
    // No row expects 0x99, so a parser that wrote to the output before refusing the text would be
    // caught.
    constexpr std::uint8_t kBefore = 0x99;
    std::uint8_t value = kBefore;
    EXPECT_EQ(ParseHexByte(GetParam().text, value), GetParam().valid);
    EXPECT_EQ(value, GetParam().valid ? GetParam().value : kBefore);
}

// One or two hex digits are taken after at most one prefix, 0x or &H in either case. The prefix
// does not count towards the two digits.
INSTANTIATE_TEST_SUITE_P(
    Table, ParseHexByteTest,
    ::testing::Values(
        HexCase{"UpperCase", "AA", true, 170}, HexCase{"LowerCase", "aa", true, 170},
        HexCase{"ZeroXLower", "0xaa", true, 170}, HexCase{"ZeroXUpper", "0XAA", true, 170},
        HexCase{"AmpersandH", "&hAa", true, 170}, HexCase{"SpacesAround", "  AA  ", true, 170},
        HexCase{"AmpersandH7F", "&H7F", true, 127}, HexCase{"ZeroX55", "0x55", true, 85},
        HexCase{"OneDigit", "F", true, 15}, HexCase{"Zero", "0", true, 0},
        HexCase{"DoubleZero", "00", true, 0}, HexCase{"ZeroThenA", "0A", true, 10},
        HexCase{"Empty", "", false, 0}, HexCase{"SpacesOnly", "   ", false, 0},
        HexCase{"PrefixAlone", "0x", false, 0}, HexCase{"AmpersandPrefixAlone", "&H", false, 0},
        HexCase{"ThreeDigits", "100", false, 0}, HexCase{"ThreeLetters", "FFF", false, 0},
        HexCase{"PrefixedThreeDigits", "0x100", false, 0},
        HexCase{"TwoPrefixes", "0x0x1", false, 0}, HexCase{"NotHex", "G1", false, 0},
        HexCase{"PlusSign", "+5", false, 0}, HexCase{"MinusSign", "-1", false, 0},
        HexCase{"InnerSpace", "A A", false, 0}, HexCase{"SpaceAfterPrefix", "0x 5", false, 0},
        HexCase{"TabBefore", "\tAA", false, 0}),
    [](const auto& row) { return std::string(row.param.name); });

TEST(TrimSpaces, RemovesSpacesOnlyAtTheEnds) {
    EXPECT_EQ(TrimSpaces("  a b  "), "a b");
    EXPECT_EQ(TrimSpaces("   "), "");
    // Tabs are kept, which agrees with the rows above that refuse "\t3" and "\tAA".
    EXPECT_EQ(TrimSpaces("\ta\t"), "\ta\t");
}

class FileExistsTest : public ::testing::Test {
protected:
    // The stream is a temporary that closes at the end of its statement, so the content is in the
    // file before the path is returned.
    std::string MakeFile(const std::string& name, std::string_view content = "x") {
        const fs::path path = dir_ / name;
        std::ofstream(path) << content;
        return path;
    }

    testing::TemporaryFolder temp_;
    // Initialised from temp_, which must therefore be declared first.
    const fs::path dir_ = temp_.Path();
};

TEST_F(FileExistsTest, RegularFilesOfAnyKindExist) {
    EXPECT_TRUE(FileExists(MakeFile("plain.txt")));
    EXPECT_TRUE(FileExists(MakeFile("empty.txt", "")));
    EXPECT_TRUE(FileExists(MakeFile(".hidden")));
    EXPECT_TRUE(FileExists(MakeFile("with spaces .txt")));
    const std::string readOnly = MakeFile("read-only.txt");
    fs::permissions(readOnly, fs::perms::owner_read);
    EXPECT_TRUE(FileExists(readOnly));
    const fs::path link = dir_ / "link";
    // Leads to the plain.txt made by the first check, so the link has a regular file at its end.
    fs::create_symlink(dir_ / "plain.txt", link);
    EXPECT_TRUE(FileExists(link));
}

}  // namespace
}  // namespace velloran
