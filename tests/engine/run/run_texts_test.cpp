/*
 * Pins the exact words and numbers that an overwrite run shows: progress, the closing text with
 * its notes, the wording of a failure and the question before a stop. The tests call the text
 * functions with plain values and compare whole strings, so even a changed blank fails here.
 * Grouping and the folding of labels are tested alone and again inside the closing sentence.
 * Failures run from a table in which one failure record must give both the short place and the
 * longer message. No file is opened, and the tests share no changing state.
 */
#include "velloran/run/run_texts.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <limits>
#include <ostream>

#include "velloran/fill/fill_pattern.h"
#include "velloran/run/stop_texts.h"

namespace velloran {
namespace {

TEST(RunTexts, ProgressTextHasTwoBlanksAroundTheHyphenAndNoGrouping) {
    EXPECT_EQ(ProgressText(2, 3, 67), "Pass 2 of 3  -  67%");
    EXPECT_EQ(ProgressText(1000, 2000, 50), "Pass 1000 of 2000  -  50%");
}

// The rows around half a percent settle the rounding rule: 1 of 200 is exactly 0.5 and gives 1,
// while 1 of 201 gives 0. It follows that 65536 of 65537 already reads 100 with one byte still to
// do.
TEST(RunTexts, WholePercentRoundsHalvesUpAndNeverShowsLessThanItShould) {
    struct Row {
        std::uint64_t done, total;
        int percent;
    };
    const Row rows[] = {
        {65536, 100000, 66},   // 65.536
        {65536, 200000, 33},   // 32.768
        {100000, 200000, 50},  //
        {165536, 200000, 83},  // 82.768
        {65536, 65537, 100},   // 99.998
        {1, 8, 13},            // 12.5 rounds up
        {1, 200, 1},           // 0.5 rounds up
        {1, 201, 0},           // 0.497
        {0, 5, 0},
        {5, 5, 100},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(WholePercent(row.done, row.total), row.percent) << row.done << "/" << row.total;
    }
    // Lengths near 2^63 times the largest pass count must not overflow.
    const RunByteCount huge = static_cast<RunByteCount>(std::numeric_limits<std::int64_t>::max()) *
                              std::numeric_limits<std::int32_t>::max();
    // huge is about 2^94, and the factor of 100 for a percentage takes it to about 2^101, far
    // beyond 64 bits. As a product of two odd numbers it is odd, so huge / 2 drops a remainder and
    // the share lies a hair below 50, which must still round to 50.
    EXPECT_EQ(WholePercent(huge / 2, huge), 50);
    EXPECT_EQ(WholePercent(huge, huge), 100);
}

TEST(RunTexts, PatternPhraseFoldsDoubleAmpersandsThenLowersCase) {
    // The index is the pattern's number, so the order must follow the catalogue. If kPatternCount
    // grows without a new phrase here, the last entry is an empty string and the comparison below
    // fails.
    const std::string_view phrases[kPatternCount] = {
        "zeros (0x00)",           "ones (0xff)",
        "random bytes (0-255)",   "random letters & numbers",
        "random numbers (0-9)",   "custom byte value",
        "custom text (repeated)",
    };
    for (std::int32_t pattern = 0; pattern < kPatternCount; ++pattern) {
        EXPECT_EQ(PatternPhrase(PatternCatalogue(pattern).ListLabel), phrases[pattern]);
    }
    // The first two ampersands fold into one and the third is kept, which leaves two. Folding
    // until no pair is left would give one.
    EXPECT_EQ(PatternPhrase("A&&&B"), "a&&b");
    EXPECT_EQ(PatternPhrase(""), "");
}

TEST(RunTexts, ClosingTextGroupsTheLengthWithTheLocaleSeparator) {
    const NumberFormat english{",", "."};
    const NumberFormat german{".", ","};
    EXPECT_EQ(ClosingText(100000, 2, "Zeros (0x00)", english),
              "Done. Overwrote 100,000 bytes x 2 pass(es) with zeros (0x00).");
    EXPECT_EQ(ClosingText(1234567, 3, "Ones (0xFF)", english),
              "Done. Overwrote 1,234,567 bytes x 3 pass(es) with ones (0xff).");
    EXPECT_EQ(ClosingText(1, 1, "Zeros (0x00)", english),
              "Done. Overwrote 1 bytes x 1 pass(es) with zeros (0x00).");
    // 5368709120 is 5 x 2^30 and does not fit 32 bits, so the length must be carried in 64. The
    // pass count 1000 stays ungrouped beside it, and the label must come out folded and lowered as
    // PatternPhrase does it.
    EXPECT_EQ(ClosingText(5368709120, 1000, "Random letters && numbers", german),
              "Done. Overwrote 5.368.709.120 bytes x 1000 pass(es) with random letters & numbers.");
}

TEST(RunTexts, GroupingPlacesSeparatorsEveryThreeDigitsFromTheRight) {
    const NumberFormat english{",", "."};
    EXPECT_EQ(FormatGrouped(0, english), "0");
    EXPECT_EQ(FormatGrouped(999, english), "999");
    EXPECT_EQ(FormatGrouped(1000, english), "1,000");
    EXPECT_EQ(FormatGrouped(65537, english), "65,537");
    EXPECT_EQ(FormatGrouped(std::numeric_limits<std::int64_t>::max(), english),
              "9,223,372,036,854,775,807");
    // The separator is a string, not one character: U+202F takes three bytes in UTF-8, and all
    // three go in at each place.
    EXPECT_EQ(FormatGrouped(1234567, NumberFormat{"\u202f", ","}), "1\u202f234\u202f567");
}

// A failure worded for the command (where and why, after "velloran-cli: FILE: ") and for the
// window's box (the step's first line, then where and why as a sentence, then the advice to close
// another program only where one can be the cause).
struct FailureWordingCase {
    const char* name;
    RunFailure failure;
    std::string place;
    std::string message;
};
// GoogleTest finds this through the type's namespace and prints the row's name in a report instead
// of the record's raw bytes.
void PrintTo(const FailureWordingCase& row, std::ostream* out) {
    *out << row.name;
}

class FailureWordingTest : public ::testing::TestWithParam<FailureWordingCase> {};

TEST_P(FailureWordingTest, SaysTheStepThePlaceAndTheReason) {
    const NumberFormat english{",", "."};
    EXPECT_EQ(FailurePlace(GetParam().failure, english), GetParam().place);
    EXPECT_EQ(FailureMessage(GetParam().failure, english), GetParam().message);
}

// Expected only in rows whose last failure value is true. EngineReasonWithoutACall has errno 0 and
// still ends with it, so the wording goes by that flag and not by the errno.
const std::string kAdvice =
    "\n\nIf the file is open in another program (for example the browser), close it and try "
    "again.";

// The rows show which parts of the place can drop out. Pass 0 drops the pass prefix, an empty call
// name drops the call, and an absent offset drops "at offset". In the Verifying phase "reading
// back" replaces the pass numbers, though the record still carries pass 3 of 3.
INSTANTIATE_TEST_SUITE_P(
    Table, FailureWordingTest,
    ::testing::Values(
        FailureWordingCase{"WriteErrorInAPass",
                           {FailedStep::Overwrite, "f", RunPhase::Writing, 2, 3, "write", 1048576,
                            EIO, "Input/output error", false},
                           "pass 2 of 3: write at offset 1,048,576: Input/output error",
                           "Could not overwrite the file:\nPass 2 of 3: write at offset "
                           "1,048,576: Input/output error"},
        FailureWordingCase{"FlushWithoutAnOffset",
                           {FailedStep::Overwrite, "f", RunPhase::Writing, 1, 1, "fdatasync",
                            std::nullopt, ENOSPC, "No space left on device", false},
                           "pass 1 of 1: fdatasync: No space left on device",
                           "Could not overwrite the file:\nPass 1 of 1: fdatasync: No space left "
                           "on device"},
        FailureWordingCase{"BusyBeforeAnyPass",
                           {FailedStep::Overwrite, "f", RunPhase::Writing, 0, 3, "open",
                            std::nullopt, ETXTBSY, "Text file busy", true},
                           "open: Text file busy",
                           "Could not overwrite the file:\nopen: Text file busy" + kAdvice},
        FailureWordingCase{
            "EngineReasonWithoutACall",
            {FailedStep::Overwrite, "f", RunPhase::Writing, 2, 2, "", std::nullopt, 0,
             "The file changed size.", true},
            "pass 2 of 2: The file changed size.",
            "Could not overwrite the file:\nPass 2 of 2: The file changed size." + kAdvice},
        // After every pass was written, a read-back that cannot be made is not an overwrite that
        // failed.
        FailureWordingCase{"CheckThatCouldNotRead",
                           {FailedStep::Check, "f", RunPhase::Verifying, 3, 3, "read", 65536, EIO,
                            "Input/output error", false},
                           "reading back: read at offset 65,536: Input/output error",
                           "Every pass was written, but the file could not be read back to check "
                           "it:\nReading back: read at offset 65,536: Input/output error"}),
    [](const auto& row) { return std::string(row.param.name); });

TEST(RunTexts, AnotherProgramMayBeTheCauseOnlyOfARefusalOrABusyFile) {
    for (const int error : {EACCES, EBUSY, ETXTBSY}) {
        EXPECT_TRUE(AnotherProgramMayBeTheCause(error)) << error;
    }
    for (const int error : {0, ENOSPC, EROFS, EIO, ENOENT, EPERM}) {
        EXPECT_FALSE(AnotherProgramMayBeTheCause(error)) << error;
    }
}

// What follows the closing text: "Verified." alone only where it says everything.
TEST(RunTexts, ClosingNotesSayWhatTheReadBackProved) {
    EXPECT_EQ(ClosingNotes(ExtentChange::Unchanged, ReadBack::None, false), "");
    EXPECT_EQ(ClosingNotes(ExtentChange::Unchanged, ReadBack::FromDevice, false), " Verified.");
    EXPECT_EQ(ClosingNotes(ExtentChange::Moved, ReadBack::FromDevice, true),
              " The old contents may still be on the disk. Verified: the file reads back as the "
              "last pass wrote it; the old blocks were not checked.");
    // Storage that keeps copies by its kind, with nothing seen moving.
    EXPECT_EQ(ClosingNotes(ExtentChange::Unchanged, ReadBack::FromDevice, true),
              " Verified: the file reads back as the last pass wrote it; the old blocks were not "
              "checked.");
    EXPECT_EQ(ClosingNotes(ExtentChange::Unchanged, ReadBack::MaybeFromMemory, false),
              " Not verified: the file reads back as the last pass wrote it, but perhaps from "
              "memory, not from the disk (its cached pages could not be dropped).");
    // The remark on the old blocks is a sentence of its own here, while in the verified wording it
    // is a clause behind a semicolon.
    EXPECT_EQ(ClosingNotes(ExtentChange::CouldNotCheck, ReadBack::MaybeFromMemory, true),
              " Where the data went could not be checked. Not verified: the file reads back as the "
              "last pass wrote it, but perhaps from memory, not from the disk (its cached pages "
              "could not be dropped). The old blocks were not checked.");
}

}  // namespace

TEST(RunTexts, StopWordsDuringTheCheckCountEveryPassInPlainGrammar) {
    // During the check all passes are written, so both numbers are equal. A run of one pass drops
    // the count, since "All 1 of 1 passes are" would not read well.
    EXPECT_EQ(StopQuestion(1, 1, true),
              "Stop verifying? The pass is complete; the file will not be checked.");
    EXPECT_EQ(StopQuestion(3, 3, true),
              "Stop verifying? All 3 of 3 passes are complete; the file will not be checked.");
    EXPECT_EQ(StoppedOutcome(1, 1),
              "Stopped while verifying: the pass is complete; the file was not checked.");
    EXPECT_EQ(StoppedOutcome(3, 3),
              "Stopped while verifying: all 3 of 3 passes are complete; the file was not checked.");
}

}  // namespace velloran
