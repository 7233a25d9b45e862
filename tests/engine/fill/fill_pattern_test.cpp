/*
 * Pins the texts and flags that the catalogue gives for each pattern number, and the wording that
 * describes a custom byte or text. The expected strings are compared in full, so any change of
 * wording has to be made here too.
 */
#include "velloran/fill/fill_pattern.h"

#include <gtest/gtest.h>

namespace velloran {
namespace {

TEST(PatternCatalogue, ListLabelsAndDescriptionsInListOrder) {
    struct Row {
        std::string_view label, description;
        bool same, random;
    };
    // The index is the pattern number, so the rows must keep the catalogue's order. The two custom
    // patterns have an empty description.
    const Row expected[kPatternCount] = {
        {"Zeros (0x00)", "zeros (0x00)", true, false},
        {"Ones (0xFF)", "ones (0xFF)", true, false},
        {"Random bytes (0-255)", "random bytes", false, true},
        {"Random letters && numbers", "random letters and numbers", false, true},
        {"Random numbers (0-9)", "random numbers (0-9)", false, true},
        {"Custom byte value", "", true, false},
        {"Custom text (repeated)", "", false, false},
    };
    for (std::int32_t pattern = 0; pattern < kPatternCount; ++pattern) {
        SCOPED_TRACE(pattern);
        EXPECT_EQ(PatternCatalogue(pattern).ListLabel, expected[pattern].label);
        EXPECT_EQ(PatternCatalogue(pattern).Description, expected[pattern].description);
        EXPECT_EQ(PatternCatalogue(pattern).SameInEveryChunk, expected[pattern].same);
        EXPECT_EQ(PatternCatalogue(pattern).Random, expected[pattern].random);
    }
    // The nearest numbers outside the valid range of 0 to 6.
    EXPECT_FALSE(IsFillPattern(-1));
    EXPECT_FALSE(IsFillPattern(7));
}

// 5 needs a leading zero, and 170 = 10 * 16 + 10 gives two letters.
TEST(PatternCatalogue, CustomByteDescriptionHasTwoUpperCaseDigits) {
    EXPECT_EQ(DescribeCustomByte(0), "the byte 0x00");
    EXPECT_EQ(DescribeCustomByte(5), "the byte 0x05");
    EXPECT_EQ(DescribeCustomByte(10), "the byte 0x0A");
    EXPECT_EQ(DescribeCustomByte(170), "the byte 0xAA");
    EXPECT_EQ(DescribeCustomByte(255), "the byte 0xFF");
}

// Spaces are not trimmed and inner quotes are not escaped.
TEST(PatternCatalogue, CustomTextDescriptionKeepsTheTextAsTyped) {
    EXPECT_EQ(DescribeCustomText("abc"), "the text \"abc\" (repeated)");
    EXPECT_EQ(DescribeCustomText("   "), "the text \"   \" (repeated)");
    EXPECT_EQ(DescribeCustomText("say \"hi\""), "the text \"say \"hi\"\" (repeated)");
}

}  // namespace
}  // namespace velloran
