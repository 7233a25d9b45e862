/*
 * Checks the parsing of single mountinfo lines, given as literals so that the machine's own mounts
 * play no part. Well-formed lines must yield every field with its escapes undone, and options that
 * OptionValue can look up; malformed ones must yield no entry at all.
 */
#include "velloran/storage/mount_table.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace velloran {
namespace {

TEST(ParseMountInfoLine, ReadsEveryFieldAroundTheOptionalOnes) {
    const auto entry = ParseMountInfoLine(
        "36 35 98:0 /mnt1 /mnt/my\\040disk rw,noatime master:1 shared:7 - ext4 /dev/sda1 "
        "rw,errors=continue,data=journal");
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->Id, 36u);
    EXPECT_EQ(entry->Major, 98u);
    EXPECT_EQ(entry->Minor, 0u);
    EXPECT_EQ(entry->Root, "/mnt1");
    EXPECT_EQ(entry->MountPoint, "/mnt/my disk");
    EXPECT_EQ(entry->Type, "ext4");
    EXPECT_EQ(entry->Source, "/dev/sda1");
    // The mount's own options come first, then those after the source. Duplicates stay, so rw is
    // listed twice.
    EXPECT_EQ(entry->Options,
              (std::vector<std::string>{"rw", "noatime", "rw", "errors=continue", "data=journal"}));
    EXPECT_EQ(OptionValue(entry->Options, "data"), "journal");
    EXPECT_EQ(OptionValue(entry->Options, "errors"), "continue");
    // A name must match in full, so err does not find errors, and an option without an equals sign
    // has no value to give.
    EXPECT_EQ(OptionValue(entry->Options, "err"), std::nullopt);
    EXPECT_EQ(OptionValue(entry->Options, "noatime"), std::nullopt);
}

// Escapes are three octal digits: 054 is a comma, 134 a backslash, 072 a colon. The list has to be
// split at its commas before they are undone, or lowerdir would end at /l.
TEST(ParseMountInfoLine, UndoesEscapesInsideOptionValues) {
    const auto entry = ParseMountInfoLine(
        "90 27 0:52 / /merged rw,relatime - overlay overlay "
        "rw,lowerdir=/l\\054a:/l\\134\\072b,upperdir=/up\\040per,workdir=/work");
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->Major, 0u);
    EXPECT_EQ(OptionValue(entry->Options, "lowerdir"), "/l,a:/l\\:b");
    EXPECT_EQ(OptionValue(entry->Options, "upperdir"), "/up per");
}

struct BadLine {
    const char* name;
    const char* line;
};
// A row prints as its name, in failure messages and in the test list that ctest reads.
void PrintTo(const BadLine& row, std::ostream* out) {
    *out << row.name;
}

class MalformedMountInfoTest : public ::testing::TestWithParam<BadLine> {};

TEST_P(MalformedMountInfoTest, GivesNothing) {
    EXPECT_FALSE(ParseMountInfoLine(GetParam().line));
}

// Each row breaks one rule of the format.
INSTANTIATE_TEST_SUITE_P(
    Table, MalformedMountInfoTest,
    ::testing::Values(BadLine{"Empty", ""},
                      BadLine{"NoSeparator", "36 35 98:0 / /mnt rw ext4 /dev/sda1 rw"},
                      BadLine{"NothingAfterSeparator", "36 35 98:0 / /mnt rw - ext4 /dev/sda1"},
                      BadLine{"DeviceWithoutColon", "36 35 980 / /mnt rw - ext4 /dev/sda1 rw"},
                      BadLine{"IdNotANumber", "x 35 98:0 / /mnt rw - ext4 /dev/sda1 rw"}),
    [](const auto& row) { return std::string(row.param.name); });

}  // namespace
}  // namespace velloran
