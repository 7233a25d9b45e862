/*
 * Checks how the extent maps of a file from before and after a pass are compared to tell whether
 * new data landed on the blocks that held the old. Each row builds both maps by hand, so no real
 * file or device is needed, and CompareExtents must give the one answer that fits the pair. The
 * last test ties the text from DescribeExtentChange to MayKeepOldContents, so that the two
 * functions cannot drift apart.
 */
#include "velloran/storage/file_extents.h"

#include <gtest/gtest.h>
#include <linux/fiemap.h>

#include <ostream>
#include <string>
#include <vector>

namespace velloran {
namespace {

// Offsets, places and lengths in the rows are bytes. Writing them as multiples of this keeps them
// aligned: 1000 * kBlock is byte 4096000.
constexpr std::uint64_t kBlock = 4096;

// Builds a map that was read successfully, with no error text. Each extent gives its offset in the
// file, its place on the device, its length and its FIEMAP flags. An empty list means a file that
// is all holes, not a failed read, which the rows spell out as ExtentMap{false, ...}.
ExtentMap Map(std::vector<FileExtent> extents) {
    return {true, {}, std::move(extents)};
}

// A file of 4 blocks at device block 1000, in one piece.
const ExtentMap kFourBlocks = Map({{0, 1000 * kBlock, 4 * kBlock, FIEMAP_EXTENT_LAST}});

// The order of the two maps matters: a hole that gains blocks is HolesFilled, but blocks that turn
// into a hole count as Moved.
struct ChangeCase {
    // Becomes part of the test's name, so it must be unique in the table and hold only letters,
    // digits and underscores.
    const char* name;
    ExtentMap before, after;
    ExtentChange change;
};
// A row prints as its name, in failure messages and in the test list that ctest reads.
void PrintTo(const ChangeCase& row, std::ostream* out) {
    *out << row.name;
}

class CompareExtentsTest : public ::testing::TestWithParam<ChangeCase> {};

TEST_P(CompareExtentsTest, FindsWhatThePassDid) {
    EXPECT_EQ(CompareExtents(GetParam().before, GetParam().after), GetParam().change);
}

// What counts is where each block of the file lies, not how extents are cut or ordered: in
// SplitButSamePlaces, file block 1 is at device block 1000 + 1 = 1001 in both maps. In
// OneBlockMoved only file block 2 leaves its place, 1002 for 7, and that is enough for Moved.
// Moved also wins over Shared and HolesFilled when both apply.
INSTANTIATE_TEST_SUITE_P(
    Table, CompareExtentsTest,
    ::testing::Values(
        ChangeCase{"SameMap", kFourBlocks, kFourBlocks, ExtentChange::Unchanged},
        ChangeCase{"SplitButSamePlaces", kFourBlocks,
                   Map({{0, 1000 * kBlock, kBlock, 0},
                        {kBlock, 1001 * kBlock, 3 * kBlock, FIEMAP_EXTENT_LAST}}),
                   ExtentChange::Unchanged},
        ChangeCase{"ListedOutOfOrder",
                   Map({{2 * kBlock, 50 * kBlock, kBlock, 0}, {0, 10 * kBlock, kBlock, 0}}),
                   Map({{0, 10 * kBlock, kBlock, 0}, {2 * kBlock, 50 * kBlock, kBlock, 0}}),
                   ExtentChange::Unchanged},
        ChangeCase{"PreallocatedBlocksWritten",
                   Map({{0, 1000 * kBlock, 4 * kBlock, FIEMAP_EXTENT_UNWRITTEN}}), kFourBlocks,
                   ExtentChange::Unchanged},
        ChangeCase{"WholeFileMoved", kFourBlocks,
                   Map({{0, 2000 * kBlock, 4 * kBlock, FIEMAP_EXTENT_LAST}}), ExtentChange::Moved},
        ChangeCase{"OneBlockMoved", kFourBlocks,
                   Map({{0, 1000 * kBlock, 2 * kBlock, 0},
                        {2 * kBlock, 7 * kBlock, kBlock, 0},
                        {3 * kBlock, 1003 * kBlock, kBlock, FIEMAP_EXTENT_LAST}}),
                   ExtentChange::Moved},
        ChangeCase{"ShiftedByOneBlock", kFourBlocks,
                   Map({{0, 1001 * kBlock, 4 * kBlock, FIEMAP_EXTENT_LAST}}), ExtentChange::Moved},
        ChangeCase{"DataBecameAHole", kFourBlocks, Map({{0, 1000 * kBlock, 3 * kBlock, 0}}),
                   ExtentChange::Moved},
        ChangeCase{"SharedBefore", Map({{0, 1000 * kBlock, 4 * kBlock, FIEMAP_EXTENT_SHARED}}),
                   kFourBlocks, ExtentChange::Shared},
        ChangeCase{"SharedAfter", kFourBlocks,
                   Map({{0, 1000 * kBlock, 4 * kBlock, FIEMAP_EXTENT_SHARED}}),
                   ExtentChange::Shared},
        ChangeCase{"SharedAndMoved", Map({{0, 1000 * kBlock, 4 * kBlock, FIEMAP_EXTENT_SHARED}}),
                   Map({{0, 3000 * kBlock, 4 * kBlock, 0}}), ExtentChange::Moved},
        ChangeCase{"HoleFilled",
                   Map({{0, 1000 * kBlock, kBlock, 0}, {3 * kBlock, 1003 * kBlock, kBlock, 0}}),
                   Map({{0, 1000 * kBlock, kBlock, 0},
                        {kBlock, 5000 * kBlock, 2 * kBlock, 0},
                        {3 * kBlock, 1003 * kBlock, kBlock, 0}}),
                   ExtentChange::HolesFilled},
        ChangeCase{"SparseFileFilled", Map({}), kFourBlocks, ExtentChange::HolesFilled},
        ChangeCase{"HoleFilledButDataMoved", Map({{0, 1000 * kBlock, kBlock, 0}}),
                   Map({{0, 9000 * kBlock, 2 * kBlock, 0}}), ExtentChange::Moved},
        ChangeCase{"InlineData",
                   Map({{0, 0, kBlock, FIEMAP_EXTENT_DATA_INLINE | FIEMAP_EXTENT_NOT_ALIGNED}}),
                   Map({{0, 0, kBlock, FIEMAP_EXTENT_DATA_INLINE | FIEMAP_EXTENT_NOT_ALIGNED}}),
                   ExtentChange::KeptInMetadata},
        ChangeCase{"PlaceNotDecided", kFourBlocks,
                   Map({{0, 0, 4 * kBlock, FIEMAP_EXTENT_UNKNOWN | FIEMAP_EXTENT_DELALLOC}}),
                   ExtentChange::CouldNotCheck},
        ChangeCase{"UnsupportedBefore", ExtentMap{false, "Operation not supported", {}},
                   kFourBlocks, ExtentChange::CouldNotCheck},
        ChangeCase{"UnsupportedAfter", kFourBlocks, ExtentMap{false, "Operation not supported", {}},
                   ExtentChange::CouldNotCheck}),
    [](const auto& row) { return std::string(row.param.name); });

// Comparing the two results as booleans checks both directions: no text without a risk, and no
// risk without a text. A new ExtentChange value must be added to this list by hand to be covered.
TEST(DescribeExtentChange, SaysSomethingExactlyWhenOldContentsMaySurvive) {
    for (const ExtentChange change :
         {ExtentChange::CouldNotCheck, ExtentChange::KeptInMetadata, ExtentChange::Moved,
          ExtentChange::Shared, ExtentChange::HolesFilled, ExtentChange::Unchanged}) {
        EXPECT_EQ(DescribeExtentChange(change).empty(), !MayKeepOldContents(change))
            << static_cast<int>(change);
    }
}

}  // namespace
}  // namespace velloran
