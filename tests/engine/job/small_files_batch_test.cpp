// The small files of one folder overwritten together, two passes, on real files: what each file
// is told, recorded and left as when a write, an open, an extent check or the shared flush fails,
// or a stop comes, part way through the batch. Each file answers for itself: one file's fault is
// that file's only, a failed flush is every file's whose pass it was to hold, and a stop leaves
// each file with the passes it has on the device.

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "hooked_file_services.h"
#include "support/engine_test_support.h"
#include "support/failing_folder_operations.h"
#include "velloran/job/job.h"

namespace velloran {
namespace {

namespace fs = std::filesystem;
using testing::FailingFolderOperations;
using testing::HookedFileServices;
using testing::TemporaryFolder;
using O = TargetOutcome;

constexpr const char* kOld = "old contents\n";
// Listed in this order by the folder or not, the batch takes them as the walk meets them; the
// rows name files by their place in that order.
constexpr int kFiles = 4;

enum class BatchFault {
    None,
    // The third file's write of its first pass fails with EIO.
    ThirdWriteFails,
    // The third file cannot be opened: EIO.
    ThirdOpenFails,
    // The second file's data is found elsewhere after its first pass.
    SecondMovesAfterFirstPass,
    // The flush that was to hold the second pass fails with EIO.
    SecondFlushFails,
    // A stop is asked for as the second file's second pass is written.
    StopDuringSecondPass,
    // A stop is asked for as the third file is first opened.
    StopAtThirdFile,
};

// What became of one file, by its place in the walk.
struct FileFate {
    // The record's outcome; nothing: no record (a file the stop left unbegun).
    std::optional<TargetOutcome> Outcome;
    // Of a failed run none, as of any failed run: its message names the pass it failed in.
    std::int64_t PassesComplete = 0;
    // The file is still there; and then whether it still holds its old contents.
    bool Left = false;
    bool Old = false;
    // How its run ended as the view heard it; nothing: the view never heard of it.
    std::optional<RunEnding> Told;
    // The failed call the record names, if any.
    const char* Operation = "";
};

struct BatchCase {
    const char* Name;
    BatchFault Trouble;
    FileFate Fates[kFiles];
    // The place of the file the job's stop names; -1: no stop.
    int StoppedAt = -1;
    // The flushes of the file system the passes took: one for each pass of the batch.
    int SharedFlushes = 2;
};

void PrintTo(const BatchCase& row, std::ostream* out) {
    *out << row.Name;
}

std::string BatchFileContents(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// Hears each file's run as the window does, and checks that every run is told whole between its
// BeginFile and its leaving the busy state.
class RunsView final : public JobView {
public:
    struct Heard {
        std::string Path;
        std::optional<RunEnding> Ending;
        bool Busy = false;
        bool Left = false;
    };
    std::vector<Heard> Runs;
    bool Interleaved = false;

    void BeginFile(const std::string& path, std::uint64_t, std::uint64_t, std::uint64_t,
                   std::uint64_t, std::uint64_t) override {
        Interleaved = Interleaved || (!Runs.empty() && !Runs.back().Left);
        Heard run;
        run.Path = path;
        Runs.push_back(run);
    }
    void SetBusy(bool busy) override {
        if (Outside()) {
            return;
        }
        (busy ? Runs.back().Busy : Runs.back().Left) = true;
    }
    void ShowProgress(const RunProgress&) override { Outside(); }
    void PumpEvents() override {}
    void ShowFailure(const RunFailure&) override {}
    void ShowEnd(const RunEnd& end) override {
        if (Outside() || Runs.back().Ending) {
            Interleaved = true;
            return;
        }
        Runs.back().Ending = end.Ending;
    }
    void Event(const JobEvent&) override {}

    // A run's event told with no run begun, or after the last one left: notes it.
    bool Outside() {
        const bool outside = Runs.empty() || Runs.back().Left;
        Interleaved = Interleaved || outside;
        return outside;
    }

    const Heard* Of(const std::string& path) const {
        for (const Heard& run : Runs) {
            if (run.Path == path) {
                return &run;
            }
        }
        return nullptr;
    }
};

class SmallFilesBatchTest : public ::testing::TestWithParam<BatchCase> {
protected:
    void SetUp() override {
        fs::create_directory(temp_ / "t");
        for (int i = 0; i < kFiles; ++i) {
            std::ofstream(temp_ / "t" / ("f" + std::to_string(i)), std::ios::binary) << kOld;
            fs::create_symlink("f0", temp_ / "t" / ("l" + std::to_string(i)));
        }
        // The walk's order: the folder's own listing.
        for (const auto& entry : fs::directory_iterator(temp_ / "t")) {
            (fs::is_symlink(entry.path()) ? links_ : order_).push_back(entry.path());
            listed_.push_back(entry.path());
        }
        ASSERT_EQ(order_.size(), static_cast<std::size_t>(kFiles));
    }

    void Arrange(BatchFault fault) {
        const std::string third = order_[2].filename().string();
        switch (fault) {
            case BatchFault::ThirdWriteFails:
                // Writes go file by file within a pass, one write for each small file.
                files_.OnWrite = [](int number) {
                    if (number == 3) {
                        throw FileError(EIO, "write", 0);
                    }
                };
                break;
            case BatchFault::ThirdOpenFails:
                files_.OnOpen = [](int number) {
                    if (number == 3) {
                        throw FileError(EIO, "open");
                    }
                };
                break;
            case BatchFault::SecondMovesAfterFirstPass:
                // Read 1 to 4: each file's map before its first pass; 5 to 8: after the first
                // flush, in the same order.
                files_.ExtentsOf = [](int call) {
                    const std::uint64_t physical = call == 6 ? 8192 : 4096;
                    return ExtentMap{true, {}, {{0, physical, 13, 0}}};
                };
                break;
            case BatchFault::SecondFlushFails:
                files_.FailFileSystemFlush = 2;
                break;
            case BatchFault::StopDuringSecondPass:
                files_.OnWrite = [this](int number) {
                    if (number == kFiles + 2) {
                        stop_.Request();
                    }
                };
                break;
            case BatchFault::StopAtThirdFile:
                files_.OnOpen = [this](int number) {
                    if (number == 3) {
                        stop_.Request();
                    }
                };
                break;
            case BatchFault::None:
                break;
        }
    }

    JobSummary Act() {
        JobOptions options;
        options.Passes = 2;
        options.Delete = true;
        options.Recursive = true;
        const std::vector<std::string> targets = {(temp_ / "t").string()};
        JobContext context{view_, files_, random_};
        context.Stop = &stop_;
        context.Records = &records_;
        context.Folders = &folders_;
        return RunJob(targets, options, JobSurvey{}, context);
    }

    const TargetRecord* RecordOf(const fs::path& path) const {
        for (const TargetRecord& record : records_.Records) {
            if (record.Path == path.string()) {
                return &record;
            }
        }
        return nullptr;
    }

    TemporaryFolder temp_;
    // The files, the links among them, and everything, in the walk's order.
    std::vector<fs::path> order_;
    std::vector<fs::path> links_;
    std::vector<fs::path> listed_;
    HookedFileServices files_;
    FailingFolderOperations folders_;
    RandomSource random_{3};
    StopRequest stop_;
    RunsView view_;
    RecordList records_;
};

TEST_P(SmallFilesBatchTest, EachFileIsToldAndLeftAsItsOwnPassesWent) {
    const BatchCase& row = GetParam();
    Arrange(row.Trouble);
    const JobSummary summary = Act();

    EXPECT_FALSE(view_.Interleaved) << "a run was told in pieces";
    for (int i = 0; i < kFiles; ++i) {
        const FileFate& fate = row.Fates[i];
        const fs::path& path = order_[static_cast<std::size_t>(i)];
        SCOPED_TRACE("file " + std::to_string(i + 1) + " of the walk");
        const TargetRecord* record = RecordOf(path);
        ASSERT_EQ(record != nullptr, fate.Outcome.has_value());
        if (record != nullptr) {
            EXPECT_EQ(record->Outcome, *fate.Outcome) << record->Message;
            EXPECT_EQ(record->PassesComplete, fate.PassesComplete) << record->Message;
            EXPECT_EQ(record->Operation, fate.Operation) << record->Message;
        }
        ASSERT_EQ(fs::exists(path), fate.Left);
        if (fate.Left) {
            EXPECT_EQ(BatchFileContents(path) == kOld, fate.Old);
        }
        const RunsView::Heard* heard = view_.Of(path.string());
        ASSERT_EQ(heard != nullptr, fate.Told.has_value());
        if (heard != nullptr) {
            EXPECT_EQ(heard->Ending, fate.Told);
            EXPECT_TRUE(heard->Busy && heard->Left);
        }
    }
    EXPECT_EQ(files_.FileSystemFlushes, row.SharedFlushes);
    EXPECT_EQ(summary.Stopped, row.StoppedAt >= 0);
    if (row.StoppedAt >= 0) {
        const FileFate& stopped = row.Fates[row.StoppedAt];
        EXPECT_EQ(summary.StoppedPath, order_[static_cast<std::size_t>(row.StoppedAt)].string());
        EXPECT_EQ(summary.StoppedPassesComplete, stopped.PassesComplete);
    }
    // The links the walk met before the first file the stop left (or unbegun) go; those after it
    // were met after the stop, as far as the job is concerned, and stay untouched.
    std::size_t firstLeft = listed_.size();
    for (int i = 0; i < kFiles && firstLeft == listed_.size(); ++i) {
        const FileFate& fate = row.Fates[i];
        if (!fate.Outcome || *fate.Outcome == O::Stopped) {
            firstLeft = static_cast<std::size_t>(
                std::find(listed_.begin(), listed_.end(), order_[static_cast<std::size_t>(i)]) -
                listed_.begin());
        }
    }
    for (std::size_t i = 0; i < listed_.size(); ++i) {
        if (std::find(links_.begin(), links_.end(), listed_[i]) != links_.end()) {
            EXPECT_EQ(fs::is_symlink(fs::symlink_status(listed_[i])), i > firstLeft) << listed_[i];
        }
    }
    // The folder goes only when every file in it went.
    bool allGone = true;
    for (const FileFate& fate : row.Fates) {
        allGone = allGone && !fate.Left;
    }
    EXPECT_EQ(fs::exists(temp_ / "t"), !allGone);
}

constexpr RunEnding kDone = RunEnding::Completed;
constexpr RunEnding kFailed = RunEnding::Failed;
constexpr RunEnding kStopped = RunEnding::Stopped;
const FileFate kGone = {O::Complete, 2, false, false, kDone};

const BatchCase kBatchCases[] = {
    {"AllGoTogether", BatchFault::None, {kGone, kGone, kGone, kGone}},
    {"AWriteFailsThatFileOnly",
     BatchFault::ThirdWriteFails,
     {kGone, kGone, {O::Failed, 0, true, true, kFailed, "write"}, kGone}},
    {"AnOpenFailsThatFileOnly",
     BatchFault::ThirdOpenFails,
     {kGone, kGone, {O::Failed, 0, true, true, kFailed, "open"}, kGone}},
    {"DataFoundElsewhereAfterAPassIsThatFilesOnly",
     BatchFault::SecondMovesAfterFirstPass,
     {kGone, {O::MaySurvive, 2, false, false, kDone}, kGone, kGone}},
    {"AFailedFlushFailsEveryFileWhosePassItHeld",
     BatchFault::SecondFlushFails,
     {{O::Failed, 0, true, false, kFailed, "syncfs"},
      {O::Failed, 0, true, false, kFailed, "syncfs"},
      {O::Failed, 0, true, false, kFailed, "syncfs"},
      {O::Failed, 0, true, false, kFailed, "syncfs"}}},
    {"AStopLeavesEachFileWithThePassesOnTheDevice",
     BatchFault::StopDuringSecondPass,
     {kGone, kGone, {O::Stopped, 1, true, false, kStopped}, {O::Stopped, 1, true, false, kStopped}},
     2},
    {"AStopBeforeAFileLeavesItAndTheRestUnbegun",
     BatchFault::StopAtThirdFile,
     {{O::Stopped, 1, true, false, kStopped},
      {O::Stopped, 1, true, false, kStopped},
      {O::Stopped, 0, true, true, kStopped},
      {std::nullopt, 0, true, true, std::nullopt}},
     0,
     1},
};

INSTANTIATE_TEST_SUITE_P(Table, SmallFilesBatchTest, ::testing::ValuesIn(kBatchCases),
                         [](const auto& row) { return std::string(row.param.Name); });

}  // namespace
}  // namespace velloran
