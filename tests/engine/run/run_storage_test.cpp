// What a run finds out about where its passes went, and the read-back check after the last pass.

#include <gtest/gtest.h>
#include <linux/fiemap.h>

#include <algorithm>
#include <cerrno>
#include <ostream>
#include <string>
#include <vector>

#include "support/fake_file_services.h"
#include "support/recording_view.h"
#include "velloran/fill/fill_pattern.h"
#include "velloran/run/overwrite_run.h"
#include "velloran/storage/storage_verdict.h"

namespace velloran {
namespace {

using testing::FakeFileServices;
using testing::FileOp;
using testing::RecordingView;

constexpr const char* kRunPath = "/data/ledger.xls";
// Two chunks and a bit: the check compares more than one chunk's worth.
constexpr std::size_t kRunLength = 150000;
constexpr std::uint64_t kRunHome = 1 << 20;

ExtentMap RunAt(std::uint64_t physical, std::uint32_t flags = 0) {
    return {true, {}, {{0, physical, kRunLength, flags | FIEMAP_EXTENT_LAST}}};
}

class RunStorageTest : public ::testing::Test {
protected:
    RunStorageTest() {
        target_ = files_.AddFile(kRunPath, std::vector<std::uint8_t>(kRunLength, 0x5A));
    }

    RunResult Run(std::int32_t passes, std::int32_t pattern, bool verify = false) {
        const OverwriteRequest request{{.Passes = passes,
                                        .Pattern = pattern,
                                        .CustomBytes = {'x', 'y', 'z'},
                                        .Verify = verify},
                                       target_};
        RunContext context{view_, files_, random_, NumberFormat{",", "."}};
        return OverwriteFile(request, context);
    }

    FakeFileServices files_;
    TargetFile target_;
    RandomSource random_{5};
    RecordingView view_;
};

struct PlacementCase {
    const char* name;
    // The maps Extents gives: before the first pass, after pass 1, after pass 2.
    std::vector<ExtentMap> maps;
    ExtentChange placement;
    const char* note;
};
// A row prints as its name, in failure messages and in the test list that ctest reads.
void PrintTo(const PlacementCase& row, std::ostream* out) {
    *out << row.name;
}

class RunPlacementTest : public RunStorageTest,
                         public ::testing::WithParamInterface<PlacementCase> {};

TEST_P(RunPlacementTest, ComparesEveryPassWithTheStartAndSaysSoAtTheEnd) {
    const std::vector<ExtentMap>& maps = GetParam().maps;
    files_.ExtentsOf = [&](int call) { return maps.at(static_cast<std::size_t>(call - 1)); };

    const RunResult result = Run(2, PatternZeros);

    ASSERT_TRUE(result.Completed());
    EXPECT_EQ(result.Placement, GetParam().placement);
    EXPECT_EQ(files_.ExtentReads(), 3);
    EXPECT_EQ(view_.Statuses.back(),
              std::string("Done. Overwrote 150,000 bytes x 2 pass(es) with zeros (0x00).") +
                  GetParam().note);
}

INSTANTIATE_TEST_SUITE_P(
    Table, RunPlacementTest,
    ::testing::Values(PlacementCase{"StaysInPlace",
                                    {RunAt(kRunHome), RunAt(kRunHome), RunAt(kRunHome)},
                                    ExtentChange::Unchanged,
                                    ""},
                      PlacementCase{"MovedByTheFirstPassOnly",
                                    {RunAt(kRunHome), RunAt(2 * kRunHome), RunAt(kRunHome)},
                                    ExtentChange::Moved,
                                    " The old contents may still be on the disk."},
                      PlacementCase{"MovedByTheLastPass",
                                    {RunAt(kRunHome), RunAt(kRunHome), RunAt(3 * kRunHome)},
                                    ExtentChange::Moved,
                                    " The old contents may still be on the disk."},
                      PlacementCase{
                          "SharedWithASnapshot",
                          {RunAt(kRunHome, FIEMAP_EXTENT_SHARED), RunAt(kRunHome), RunAt(kRunHome)},
                          ExtentChange::Shared,
                          " The old contents may still be on the disk."},
                      PlacementCase{"MoveOutweighsUnknown",
                                    {RunAt(kRunHome), RunAt(2 * kRunHome),
                                     ExtentMap{false, "Input/output error", {}}},
                                    ExtentChange::Moved,
                                    " The old contents may still be on the disk."},
                      PlacementCase{"NoMapAtAll",
                                    {ExtentMap{false, "Operation not supported", {}},
                                     ExtentMap{false, "Operation not supported", {}},
                                     ExtentMap{false, "Operation not supported", {}}},
                                    ExtentChange::CouldNotCheck,
                                    " Where the data went could not be checked."},
                      PlacementCase{"SparseFileFilled",
                                    {ExtentMap{true, {}, {}}, RunAt(kRunHome), RunAt(kRunHome)},
                                    ExtentChange::HolesFilled,
                                    ""}),
    [](const auto& row) { return std::string(row.param.name); });

// The one answer about the old contents: the storage's verdict, judged as the run opens the file,
// together with where the passes went. A memory file system keeps no extent map at all: that is no
// doubt about an in-place overwrite, so nothing is said of it.
struct OldContentsCase {
    const char* name;
    const char* fileSystem;
    bool swapActive;
    // Whether the file system reads out an extent map; with one, the data stays where it was.
    bool hasMap;
    OldContents answer;
    // What the closing text adds, and the warning a front end shows after the run.
    const char* note;
    ExtentChange warned;
};
void PrintTo(const OldContentsCase& row, std::ostream* out) {
    *out << row.name;
}

class RunOldContentsTest : public RunStorageTest,
                           public ::testing::WithParamInterface<OldContentsCase> {};

TEST_P(RunOldContentsTest, ComeFromTheStorageAndThePlacementTogether) {
    const OldContentsCase& row = GetParam();
    files_.Facts.FileSystem = row.fileSystem;
    files_.Facts.SwapActive = row.swapActive;
    if (!row.hasMap) {
        files_.ExtentsOf = [](int) { return ExtentMap{false, "Operation not supported", {}}; };
    }

    const RunResult result = Run(1, PatternZeros);

    ASSERT_TRUE(result.Completed());
    ASSERT_TRUE(result.Storage.has_value());
    EXPECT_EQ(result.Storage->Reason, ClassifyStorage(files_.Facts).Reason);
    EXPECT_EQ(result.Old, row.answer);
    EXPECT_EQ(
        view_.Statuses.back(),
        std::string("Done. Overwrote 150,000 bytes x 1 pass(es) with zeros (0x00).") + row.note);
    EXPECT_EQ(result.PlacementWarning(), DescribeExtentChange(row.warned));
    EXPECT_EQ(result.Placement, row.hasMap ? ExtentChange::Unchanged : ExtentChange::CouldNotCheck);
}

INSTANTIATE_TEST_SUITE_P(
    Table, RunOldContentsTest,
    ::testing::Values(
        OldContentsCase{"Ext4InPlace", "ext4", false, true, OldContents::Overwritten, "",
                        ExtentChange::Unchanged},
        OldContentsCase{"TmpfsHasNoMapAndNeedsNone", "tmpfs", false, false,
                        OldContents::Overwritten, "", ExtentChange::Unchanged},
        OldContentsCase{"RamfsHasNoMapAndNeedsNone", "ramfs", false, false,
                        OldContents::Overwritten, "", ExtentChange::Unchanged},
        OldContentsCase{"Ext4WithoutAMapCannotTell", "ext4", false, false, OldContents::CannotTell,
                        " Where the data went could not be checked.", ExtentChange::CouldNotCheck},
        OldContentsCase{"TmpfsWithSwapKeepsThem", "tmpfs", true, false, OldContents::MaySurvive,
                        " Where the data went could not be checked.", ExtentChange::CouldNotCheck},
        OldContentsCase{"BtrfsCopyOnWriteKeepsThem", "btrfs", false, true, OldContents::MaySurvive,
                        "", ExtentChange::Unchanged},
        OldContentsCase{"NetworkCannotTell", "nfs4", false, true, OldContents::CannotTell, "",
                        ExtentChange::Unchanged}),
    [](const auto& row) { return std::string(row.param.name); });

TEST_F(RunStorageTest, APassSeenElsewhereMeansTheOldContentsMaySurvive) {
    files_.ExtentsOf = [](int call) { return RunAt(call == 1 ? kRunHome : 2 * kRunHome); };
    const RunResult result = Run(1, PatternZeros);
    EXPECT_EQ(result.Old, OldContents::MaySurvive);
    EXPECT_TRUE(result.PlacementSeenElsewhere());
    EXPECT_EQ(result.PlacementWarning(), DescribeExtentChange(ExtentChange::Moved));
}

TEST_F(RunStorageTest, EveryPassLeavesNoPagesInTheCache) {
    ASSERT_TRUE(Run(3, PatternOnes).Completed());
    EXPECT_EQ(files_.CacheDrops(), 3);
}

struct VerifyCase {
    const char* name;
    std::int32_t pattern;
};
// A row prints as its name, in failure messages and in the test list that ctest reads.
void PrintTo(const VerifyCase& row, std::ostream* out) {
    *out << row.name;
}

class RunVerifyTest : public RunStorageTest, public ::testing::WithParamInterface<VerifyCase> {};

TEST_P(RunVerifyTest, ReadsBackWhatTheLastPassWrote) {
    const RunResult result = Run(2, GetParam().pattern, true);

    ASSERT_TRUE(result.Completed()) << ::testing::PrintToString(view_.Failures);
    EXPECT_TRUE(result.Verified);
    EXPECT_TRUE(view_.Statuses.back().ends_with(" Verified.")) << view_.Statuses.back();
    // The bar counts the check as one more pass; this file is read back in one stretch.
    const auto verifying =
        std::find(view_.Statuses.begin(), view_.Statuses.end(), "Verifying  -  100%");
    ASSERT_NE(verifying, view_.Statuses.end());
    EXPECT_EQ(*std::prev(verifying), "Pass 2 of 2  -  67%");
    EXPECT_EQ(files_.CacheDrops(), 3);
}

INSTANTIATE_TEST_SUITE_P(Table, RunVerifyTest,
                         ::testing::Values(VerifyCase{"Zeros", PatternZeros},
                                           VerifyCase{"RandomBytes", PatternRandomBytes},
                                           VerifyCase{"RandomDigits", PatternRandomDigits},
                                           VerifyCase{"CustomText", PatternCustomText}),
                         [](const auto& row) { return std::string(row.param.name); });

TEST_F(RunStorageTest, AByteTheDeviceDidNotKeepFailsTheRunAtItsOffset) {
    // After the last pass's flush the device loses one byte of the second chunk.
    files_.AfterFlush = [&](int flush) {
        if (flush == 2) {
            files_.Poke(kRunPath, 70000, 0x01);
        }
    };

    const RunResult result = Run(2, PatternRandomBytes, true);

    EXPECT_EQ(result.Ending, RunEnding::Failed);
    EXPECT_FALSE(result.Verified);
    EXPECT_NE(result.Error.find("the first byte that differs is at offset 70,000"),
              std::string::npos);
    ASSERT_EQ(view_.Failures.size(), 1u);
    EXPECT_NE(view_.Failures[0].find("the first byte that differs is at offset 70,000"),
              std::string::npos)
        << view_.Failures[0];
    EXPECT_EQ(view_.Statuses.back(), "Failed.");
    EXPECT_EQ(files_.OpenHandles(), 0);
}

// What the check could prove: from memory it proves nothing about the device, except on a file
// system whose storage is memory; and a read-back that could not be made is the check's failure.
TEST_F(RunStorageTest, AReadBackFromMemoryIsNotCalledVerified) {
    files_.ReadsFromMemory = true;
    const RunResult onDisk = Run(1, PatternZeros, true);
    ASSERT_TRUE(onDisk.Completed());
    EXPECT_FALSE(onDisk.Verified);
    EXPECT_TRUE(onDisk.VerifiedFromMemoryOnly);
    EXPECT_EQ(view_.Statuses.back(),
              "Done. Overwrote 150,000 bytes x 1 pass(es) with zeros (0x00). Not verified: the "
              "file reads back as the last pass wrote it, but perhaps from memory, not from the "
              "disk (its cached pages could not be dropped).");

    files_.Facts.FileSystem = "tmpfs";
    const RunResult inMemory = Run(1, PatternZeros, true);
    ASSERT_TRUE(inMemory.Completed());
    EXPECT_TRUE(inMemory.Verified);
    EXPECT_TRUE(view_.Statuses.back().ends_with("(0x00). Verified.")) << view_.Statuses.back();
}

TEST_F(RunStorageTest, AReadBackThatCannotBeMadeFailsTheCheckNotTheOverwrite) {
    // As without /proc, through which the file is opened again for reading.
    files_.FailOn(FileOp::ReadFromDevice, 1, ENOENT);
    const RunResult result = Run(2, PatternOnes, true);
    EXPECT_EQ(result.Ending, RunEnding::Failed);
    EXPECT_EQ(result.PassesComplete, 2);
    EXPECT_FALSE(result.Verified);
    EXPECT_EQ(view_.Failures,
              std::vector<std::string>{
                  "Every pass was written, but the file could not be read back "
                  "to check it:\nReading back: read at offset 0: No such file or directory"});
    EXPECT_EQ(files_.PassSnapshots().size(), 2u);
    EXPECT_EQ(files_.OpenHandles(), 0);
}

TEST_F(RunStorageTest, WithoutVerifyNothingIsReadBack) {
    files_.AfterFlush = [&](int) { files_.Poke(kRunPath, 0, 0x01); };
    const RunResult result = Run(1, PatternZeros);
    EXPECT_TRUE(result.Completed());
    EXPECT_FALSE(result.Verified);
    EXPECT_EQ(view_.Statuses.back(),
              "Done. Overwrote 150,000 bytes x 1 pass(es) with zeros (0x00).");
}

}  // namespace
}  // namespace velloran
