// The category of NIST SP 800-88 that a report claims for a target: judged from what the run found
// (the storage, where the passes went), and judged again when a deletion after the question did
// not go as asked.

#include "velloran/report/job_report.h"

#include <gtest/gtest.h>
#include <linux/fiemap.h>

#include <chrono>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "support/fake_file_services.h"
#include "support/recording_view.h"
#include "velloran/fill/fill_pattern.h"
#include "velloran/job/job_record.h"
#include "velloran/run/overwrite_run.h"

namespace velloran {
namespace {

using testing::FakeFileServices;
using testing::RecordingView;

constexpr const char* kLedgerPath = "/data/ledger.xls";
constexpr std::size_t kLedgerLength = 150000;
constexpr std::uint64_t kLedgerHome = 1 << 20;

ExtentMap LedgerAt(std::uint64_t physical) {
    return {true, {}, {{0, physical, kLedgerLength, FIEMAP_EXTENT_LAST}}};
}

// A target run for real through OverwriteFile on the fake file services, and its record.
class JudgementTest : public ::testing::Test {
protected:
    JudgementTest() {
        target_ = files_.AddFile(kLedgerPath, std::vector<std::uint8_t>(kLedgerLength, 0x5A));
    }

    TargetRecord RunAndRecord(std::int32_t passes, bool verify = false) {
        const OverwriteRequest request{
            {.Passes = passes, .Pattern = PatternZeros, .Verify = verify}, target_};
        RunContext context{view_, files_, random_, NumberFormat{",", "."}};
        return RecordOfRun(target_, kLedgerLength, verify, OverwriteFile(request, context));
    }

    FakeFileServices files_;
    TargetFile target_;
    RandomSource random_{5};
    RecordingView view_;
};

struct StorageCase {
    const char* name;
    const char* fileSystem;
    bool swapActive;
    // Extents() answers with a map; without one, the file system keeps none (or will not say).
    bool hasMap;
    // The map after the second pass lies elsewhere.
    bool secondPassMoved;
    NistCategory expected;
};
void PrintTo(const StorageCase& row, std::ostream* out) {
    *out << row.name;
}

class NistOfARunTest : public JudgementTest, public ::testing::WithParamInterface<StorageCase> {};

TEST_P(NistOfARunTest, IsClearOnlyWhereEveryPassWasKnownToLandInPlace) {
    const StorageCase& row = GetParam();
    files_.Facts.FileSystem = row.fileSystem;
    files_.Facts.SwapActive = row.swapActive;
    files_.ExtentsOf = [&row](int call) {
        if (!row.hasMap) {
            return ExtentMap{false, "Operation not supported", {}};
        }
        return LedgerAt(row.secondPassMoved && call >= 3 ? 2 * kLedgerHome : kLedgerHome);
    };

    const TargetRecord record = RunAndRecord(3);

    ASSERT_EQ(record.PassesComplete, 3);
    const NistJudgement judgement = JudgeNistCategory(record);
    EXPECT_EQ(judgement.Category, row.expected) << judgement.Why;
    EXPECT_FALSE(judgement.Why.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Table, NistOfARunTest,
    ::testing::Values(
        // Memory keeps no map of where data lies, and needs none: there is nowhere else.
        StorageCase{"TmpfsWithoutSwapIsClear", "tmpfs", false, false, false, NistCategory::Clear},
        StorageCase{"TmpfsWithSwapIsNotClear", "tmpfs", true, false, false, NistCategory::None},
        StorageCase{"Ext4InPlaceIsClear", "ext4", false, true, false, NistCategory::Clear},
        StorageCase{"Ext4WithoutAMapIsNotClear", "ext4", false, false, false, NistCategory::None},
        StorageCase{"Ext4PassMovedIsNotClear", "ext4", false, true, true, NistCategory::None},
        StorageCase{"BtrfsCopyOnWriteIsNotClear", "btrfs", false, true, false, NistCategory::None}),
    [](const auto& row) { return std::string(row.param.name); });

// The window asks after the job whether to delete; the deletion that follows is folded into the
// report, and a file that was not removed after all claims nothing, nor a time of deletion.
struct DeletionCase {
    const char* name;
    TargetOutcome removal;
    NistCategory expected;
    std::uint64_t complete;
    std::uint64_t failed;
    bool stopped;
};
void PrintTo(const DeletionCase& row, std::ostream* out) {
    *out << row.name;
}

class NistAfterTheQuestionTest : public JudgementTest,
                                 public ::testing::WithParamInterface<DeletionCase> {};

TEST_P(NistAfterTheQuestionTest, IsJudgedAgainFromHowTheDeletionWent) {
    const DeletionCase& row = GetParam();
    TargetRecord record = RunAndRecord(1);
    ASSERT_EQ(record.Outcome, TargetOutcome::Complete);
    JobSummary summary;
    summary.Complete = 1;
    const auto now = std::chrono::system_clock::now();
    JobReport report =
        MakeJobReport("velloran", "1.0.0", now, now, {}, {record}, summary, std::nullopt);
    ASSERT_EQ(report.Targets.at(0).Nist.Category, NistCategory::Clear);

    TargetRecord removal;
    removal.Path = kLedgerPath;
    removal.Identity = target_.Identity;
    removal.Outcome = row.removal;
    removal.Deletion.Removed = row.removal == TargetOutcome::Complete;
    const auto deleted = now + std::chrono::minutes(2);
    AddDeletions(report, {removal}, {}, deleted);

    const TargetReport& target = report.Targets.at(0);
    EXPECT_EQ(target.Record.Outcome, row.removal);
    EXPECT_EQ(target.Nist.Category, row.expected) << target.Nist.Why;
    EXPECT_EQ(report.Summary.Complete, row.complete);
    EXPECT_EQ(report.Summary.Failed, row.failed);
    EXPECT_EQ(report.Summary.Stopped, row.stopped);
    EXPECT_TRUE(target.Record.Deletion.Asked);
    // A deletion time only where a name went.
    EXPECT_EQ(report.Deleted,
              target.Record.Deletion.Removed ? std::optional(deleted) : std::nullopt);
}

INSTANTIATE_TEST_SUITE_P(Table, NistAfterTheQuestionTest,
                         ::testing::Values(DeletionCase{"RemovedStaysClear",
                                                        TargetOutcome::Complete,
                                                        NistCategory::Clear, 1, 0, false},
                                           DeletionCase{"FailedIsNotClear", TargetOutcome::Failed,
                                                        NistCategory::None, 0, 1, false},
                                           DeletionCase{"StoppedIsNotClear", TargetOutcome::Stopped,
                                                        NistCategory::None, 0, 0, true}),
                         [](const auto& row) { return std::string(row.param.name); });

}  // namespace
}  // namespace velloran
