// The free-space wipe as a target of the job: the summary that the front ends turn into an exit
// status, and the one record that goes into the job's report.

#include "velloran/job/free_space_job.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "support/engine_test_support.h"
#include "support/fill_bound.h"
#include "velloran/fill/fill_pattern.h"
#include "velloran/space/free_space_texts.h"
#include "velloran/target/posix_file_services.h"

namespace velloran {
namespace {

namespace fs = std::filesystem;

FreeSpaceFacts MemoryFacts() {
    FreeSpaceFacts facts;
    facts.FileSystem = "tmpfs";
    facts.MountPoint = "/dev/shm";
    facts.BlockSize = 4096;
    facts.TotalBlocks = 1000;
    facts.FreeBlocks = 300;
    facts.AvailableBlocks = 300;
    return facts;
}

struct QuietWipeView final : FreeSpaceView {
    void Progress(const FreeSpaceProgress&) override {}
    void Ended(const FreeSpaceEnd& end) override { Ends.push_back(end.Ending); }
    void PumpEvents() override {}
    std::vector<WipeEnding> Ends;
};

struct FreeSpaceJobCase {
    const char* name;
    // Stop before the first write; else the target's descriptor is a file's, where no fill file
    // can be made.
    bool stopFirst;
    TargetOutcome outcome;
    const char* message;
    const char* operation;
    int error;
};
void PrintTo(const FreeSpaceJobCase& row, std::ostream* out) {
    *out << row.name;
}

class FreeSpaceJobTest : public ::testing::TestWithParam<FreeSpaceJobCase> {
protected:
    // Memory, not a disk: no case below writes a byte of fill, and the bound would hold one that
    // did to a page per file.
    testing::TemporaryFolder temp_{fs::exists("/dev/shm") ? fs::path("/dev/shm") : fs::path()};
    const testing::FillBound bound_{4096, 64};
};

// Neither case writes, and both must still end as one counted target with one record that says
// where it ended, as a file's would.
TEST_P(FreeSpaceJobTest, EndsAsOneTargetWithOneRecord) {
    const FreeSpaceJobCase& row = GetParam();
    std::ofstream(temp_.Path() / "file") << "x";
    const int fd = ::open((row.stopFirst ? temp_.Path() : temp_.Path() / "file").c_str(),
                          O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    FreeSpaceTarget target(fd, temp_.Path().string(), MemoryFacts());
    JobOptions options;
    options.Passes = 2;
    options.Pattern = PatternZeros;
    QuietWipeView view;
    PosixFileServices files;
    RandomSource random;
    StopRequest stop;
    if (row.stopFirst) {
        stop.Request();
    }
    RecordList records;
    FreeSpaceContext context{view, files, random, NumberFormat{}, &stop, &records};

    const FreeSpaceJobResult result = RunFreeSpaceJob(target, options, context);

    const JobSummary& summary = result.Summary;
    EXPECT_EQ(summary.Failed, row.outcome == TargetOutcome::Failed ? 1u : 0u);
    EXPECT_EQ(summary.Stopped, row.outcome == TargetOutcome::Stopped);
    EXPECT_EQ(summary.Done(), 0u);
    if (summary.Stopped) {
        EXPECT_EQ(summary.StoppedPath, temp_.Path().string());
        EXPECT_EQ(summary.StoppedPass, 1);
        EXPECT_EQ(summary.StoppedPasses, 2);
        EXPECT_EQ(summary.StoppedPassesComplete, 0);
    }
    EXPECT_EQ(view.Ends.size(), 1u);

    ASSERT_EQ(records.Records.size(), 1u);
    const TargetRecord& record = records.Records[0];
    EXPECT_EQ(record.Path, temp_.Path().string());
    EXPECT_EQ(record.Outcome, row.outcome);
    EXPECT_EQ(record.Message, row.message);
    EXPECT_EQ(record.Operation, row.operation);
    EXPECT_EQ(record.Errno, row.error);
    EXPECT_EQ(record.PassesComplete, 0);
    ASSERT_TRUE(record.Identity.has_value());
    ASSERT_TRUE(record.FreeSpace.has_value());
    EXPECT_EQ(record.FreeSpace->Result.Ending, result.Wipe.Ending);
    // What the user was told before the wipe is kept with it.
    EXPECT_EQ(record.FreeSpace->Notes.back(), kDiskFullWarning);
}

INSTANTIATE_TEST_SUITE_P(
    Table, FreeSpaceJobTest,
    ::testing::Values(
        FreeSpaceJobCase{
            "StoppedBeforeTheFirstWrite", true, TargetOutcome::Stopped,
            "Stopped during pass 1 of 2: the free space is only partly wiped. The fill files "
            "are gone.",
            "", 0},
        FreeSpaceJobCase{
            "NoFillFileCanBeMade", false, TargetOutcome::Failed,
            "Could not wipe the free space: Could not make the fill file: Not a directory. The "
            "fill files are gone.",
            "openat", ENOTDIR}),
    [](const auto& row) { return std::string(row.param.name); });

struct RecordCase {
    const char* name;
    std::function<void(FreeSpaceResult&, FreeSpaceFacts&)> change;
    TargetOutcome outcome;
    std::int64_t passesComplete;
    // A note the record keeps besides the warning given before the wipe.
    const char* note;
};
void PrintTo(const RecordCase& row, std::ostream* out) {
    *out << row.name;
}

class FreeSpaceRecordTest : public ::testing::TestWithParam<RecordCase> {
protected:
    testing::TemporaryFolder temp_{fs::exists("/dev/shm") ? fs::path("/dev/shm") : fs::path()};
};

// How a wipe that went to its end is counted: complete, or only as far as copies that the wipe
// cannot reach allow.
TEST_P(FreeSpaceRecordTest, CountsTheEndAsAFileWouldBe) {
    const RecordCase& row = GetParam();
    FreeSpaceFacts facts = MemoryFacts();
    FreeSpaceResult result;
    result.Ending = WipeEnding::Completed;
    result.Pass = 3;
    result.FreeBefore = 1000;
    result.Written = 1000;
    row.change(result, facts);
    const int fd = ::open(temp_.Path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    const FreeSpaceTarget target(fd, temp_.Path().string(), facts);
    JobOptions options;
    options.Passes = 3;
    options.Description = "zeros (0x00)";
    options.Trim = true;

    const TargetRecord record = RecordOfFreeSpace(target, options, result, NumberFormat{});

    EXPECT_EQ(record.Outcome, row.outcome);
    EXPECT_EQ(record.PassesComplete, row.passesComplete);
    EXPECT_EQ(record.Message, WipeClosingText(result, 3, "zeros (0x00)", NumberFormat{}));
    ASSERT_TRUE(record.FreeSpace.has_value());
    EXPECT_TRUE(record.FreeSpace->TrimAsked);
    const std::vector<std::string>& notes = record.FreeSpace->Notes;
    EXPECT_NE(std::find(notes.begin(), notes.end(), kDiskFullWarning), notes.end());
    EXPECT_NE(std::find_if(notes.begin(), notes.end(),
                           [&](const std::string& n) { return n.starts_with(row.note); }),
              notes.end())
        << row.note << " not among:\n"
        << ::testing::PrintToString(notes);
}

INSTANTIATE_TEST_SUITE_P(Table, FreeSpaceRecordTest,
                         ::testing::Values(RecordCase{"Trimmed",
                                                      [](FreeSpaceResult& r, FreeSpaceFacts&) {
                                                          r.Trim = TrimOutcome::Trimmed;
                                                          r.TrimmedBytes = 4096;
                                                      },
                                                      TargetOutcome::Complete, 3,
                                                      "Trimmed 4,096 bytes."},
                                           RecordCase{"CopiesInTheImagesOuterStorage",
                                                      [](FreeSpaceResult& r, FreeSpaceFacts& f) {
                                                          r.Trim = TrimOutcome::NeedsRoot;
                                                          f.OuterImage = "/srv/disk.img";
                                                          f.OuterFileSystem = "btrfs";
                                                          f.OuterMountPoint = "/srv";
                                                      },
                                                      TargetOutcome::MaySurvive, 3,
                                                      "This file system lies in an image file"}),
                         [](const auto& row) { return std::string(row.param.name); });

}  // namespace
}  // namespace velloran
