// The folder-level calls of a free-space wipe made to fail, each before the first byte of fill:
// the fill file cannot be made, its hidden name cannot be removed, the file system cannot be
// flushed before the pass or after the release. The wipe fails, says which step and call with
// which errno, and writes nothing. No fill ever reaches this machine's disk: the failing call
// comes first, and while a row runs this process may not make a file longer than zero bytes nor
// hold more than a few more descriptors, so that even a wipe that slipped past the double could
// not fill anything. Fills themselves are tried on loop images only.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <filesystem>
#include <iterator>
#include <ostream>
#include <string>
#include <vector>

#include "support/engine_test_support.h"
#include "support/failing_folder_operations.h"
#include "support/fill_bound.h"
#include "velloran/space/free_space_target.h"
#include "velloran/space/free_space_texts.h"
#include "velloran/space/free_space_wipe.h"

namespace velloran {
namespace {

namespace fs = std::filesystem;
using testing::FailingFolderOperations;
using testing::FolderCall;
using testing::TemporaryFolder;

// Counts the fill's progress, which a row must never see, and the end it is told.
struct CountingWipeView : FreeSpaceView {
    void Progress(const FreeSpaceProgress& progress) override {
        Filled += progress.Written > 0 ? 1 : 0;
    }
    void Ended(const FreeSpaceEnd& end) override { Ends.push_back(end); }
    void PumpEvents() override {}
    int Filled = 0;
    std::vector<FreeSpaceEnd> Ends;
};

struct Failure {
    FolderCall Call;
    // 1-based; 0 fails every call of that kind.
    int CallNumber;
    int Error;
};

struct WipeFailureCase {
    const char* Name;
    std::vector<Failure> Failures;
    FreeSpaceStep Step;
    const char* Operation;
    int Errno;
    // The flush after the failure's release failed too, with this errno (0: it did not).
    int ReleaseErrno = 0;
    // A fill file was asked for.
    bool FillFileAsked = true;
};

void PrintTo(const WipeFailureCase& row, std::ostream* out) {
    *out << row.Name;
}

FreeSpaceFacts SmallFacts() {
    FreeSpaceFacts facts;
    facts.FileSystem = "ext4";
    facts.BlockSize = 4096;
    facts.TotalBlocks = 64;
    facts.FreeBlocks = 16;
    facts.AvailableBlocks = 16;
    return facts;
}

class WipeFailureTest : public ::testing::TestWithParam<WipeFailureCase> {};

TEST_P(WipeFailureTest, FailsBeforeAnyFillAndSaysWhere) {
    const WipeFailureCase& row = GetParam();
    TemporaryFolder temp;
    const int folder = ::open(temp.Path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(folder, 0);
    FreeSpaceTarget target(folder, temp.Path().string(), SmallFacts());
    FailingFolderOperations folders;
    for (const Failure& failure : row.Failures) {
        folders.FailOn(failure.Call, failure.CallNumber, failure.Error);
    }
    FillSources sources;
    CountingWipeView view;
    FreeSpaceResult result;
    {
        const testing::FillBound guard(0);
        ASSERT_TRUE(guard.Holds());
        result = WipeFreeSpace(target, {.Passes = 2}, sources, view, nullptr, folders);
    }

    ASSERT_EQ(result.Ending, WipeEnding::Failed);
    EXPECT_EQ(result.Written, 0u);
    EXPECT_EQ(view.Filled, 0);
    EXPECT_EQ(folders.Calls(FolderCall::OpenFile) > 0, row.FillFileAsked);
    const FreeSpaceFailure& failure = result.Failure;
    EXPECT_EQ(failure.Step, row.Step) << FreeSpaceFailureReason(failure);
    EXPECT_EQ(failure.Operation, row.Operation);
    EXPECT_EQ(failure.Errno, row.Errno);
    EXPECT_EQ(failure.ReleaseErrno, row.ReleaseErrno);
    EXPECT_EQ(failure.Pass, 1);
    EXPECT_EQ(failure.Passes, 2);
    ASSERT_EQ(view.Ends.size(), 1u);
    EXPECT_EQ(view.Ends[0].Ending, WipeEnding::Failed);
    EXPECT_EQ(view.Ends[0].Failure.Errno, row.Errno);
}

const WipeFailureCase kWipeFailureCases[] = {
    {.Name = "FillFileCannotBeMadeNoSpace",
     .Failures = {{FolderCall::OpenFile, 0, ENOSPC}},
     .Step = FreeSpaceStep::MakeFillFile,
     .Operation = "openat",
     .Errno = ENOSPC},
    {.Name = "FillFileCannotBeMadeTooManyOpen",
     .Failures = {{FolderCall::OpenFile, 1, EMFILE}},
     .Step = FreeSpaceStep::MakeFillFile,
     .Operation = "openat",
     .Errno = EMFILE},
    // Without O_TMPFILE the file gets a hidden name that must go at once.
    {.Name = "HiddenNameCannotBeRemoved",
     .Failures = {{FolderCall::OpenFile, 1, EOPNOTSUPP}, {FolderCall::Unlink, 1, EIO}},
     .Step = FreeSpaceStep::RemoveFillName,
     .Operation = "unlinkat",
     .Errno = EIO},
    {.Name = "FlushBeforeThePassFails",
     .Failures = {{FolderCall::SyncFileSystem, 1, EIO}},
     .Step = FreeSpaceStep::SyncFileSystem,
     .Operation = "syncfs",
     .Errno = EIO,
     .FillFileAsked = false},
    {.Name = "FlushAfterTheReleaseFailsToo",
     .Failures = {{FolderCall::OpenFile, 0, ENOSPC}, {FolderCall::SyncFileSystem, 2, EIO}},
     .Step = FreeSpaceStep::MakeFillFile,
     .Operation = "openat",
     .Errno = ENOSPC,
     .ReleaseErrno = EIO},
};

INSTANTIATE_TEST_SUITE_P(Table, WipeFailureTest, ::testing::ValuesIn(kWipeFailureCases),
                         [](const auto& row) { return std::string(row.param.Name); });

}  // namespace
}  // namespace velloran
