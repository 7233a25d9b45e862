// The folder-level calls of a free-space wipe made to fail, each before the first byte of fill:
// an earlier wipe's leftover cannot be removed (a folder that cannot be listed for leftovers is
// no failure), the counts cannot be read, the fill file cannot be made, its hidden name cannot be
// removed, the file system cannot be flushed before the pass or after the release. The wipe fails,
// says which step and call with which errno, and writes nothing. No fill ever reaches this
// machine's disk: the failing call comes first, and while a row runs this process may not make a
// file longer than zero bytes nor hold more than a few more descriptors, so that even a wipe that
// slipped past the double could not fill anything. Fills themselves are tried on loop images
// only. Then the calls around the wipe: the target's folder cannot be opened or its counts read,
// and the trim after a wipe (in memory, where the bound ends every fill at once) is refused.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <ostream>
#include <string>
#include <variant>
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
    // The pass under way: 0 before the first.
    int Pass = 1;
    // A fill file that an earlier wipe, killed at the wrong moment, left lies in the folder; when
    // the wipe fails it is still there.
    bool Leftover = false;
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

// Leaves a fill file's name with its token, as a wipe killed between the two leaves it.
fs::path LeaveFillFile(const fs::path& folder) {
    const std::string name = std::string(kFillFilePrefix) + "4242-1";
    std::ofstream(folder / name) << FillFileToken(name);
    fs::permissions(folder / name, fs::perms::owner_read | fs::perms::owner_write);
    return folder / name;
}

class WipeFailureTest : public ::testing::TestWithParam<WipeFailureCase> {};

TEST_P(WipeFailureTest, FailsBeforeAnyFillAndSaysWhere) {
    const WipeFailureCase& row = GetParam();
    TemporaryFolder temp;
    const fs::path leftover = row.Leftover ? LeaveFillFile(temp.Path()) : fs::path();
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
    EXPECT_EQ(failure.Pass, row.Pass);
    EXPECT_EQ(failure.Passes, 2);
    ASSERT_EQ(view.Ends.size(), 1u);
    EXPECT_EQ(view.Ends[0].Ending, WipeEnding::Failed);
    EXPECT_EQ(view.Ends[0].Failure.Errno, row.Errno);
    if (row.Leftover) {
        EXPECT_TRUE(fs::exists(leftover));
    }
}

const WipeFailureCase kWipeFailureCases[] = {
    // A folder that cannot be listed shows no leftover, and the wipe goes on to its fill file.
    {.Name = "FolderCannotBeListedForLeftovers",
     .Failures = {{FolderCall::ReadEntries, 1, EIO}, {FolderCall::OpenFile, 0, ENOSPC}},
     .Step = FreeSpaceStep::MakeFillFile,
     .Operation = "openat",
     .Errno = ENOSPC,
     .Leftover = true},
    {.Name = "LeftoverCannotBeRemoved",
     .Failures = {{FolderCall::Unlink, 1, EIO}},
     .Step = FreeSpaceStep::RemoveFillName,
     .Operation = "unlinkat",
     .Errno = EIO,
     .FillFileAsked = false,
     .Pass = 0,
     .Leftover = true},
    {.Name = "CountsCannotBeRead",
     .Failures = {{FolderCall::FileSystemCounts, 1, EIO}},
     .Step = FreeSpaceStep::ReadCounts,
     .Operation = "fstatvfs",
     .Errno = EIO,
     .FillFileAsked = false},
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

// The target's folder cannot be opened, or its counts cannot be read: the path is refused with
// the system's reason, before anything is written.
struct OpenFailureCase {
    const char* Name;
    FolderCall Call;
    int Error;
};

void PrintTo(const OpenFailureCase& row, std::ostream* out) {
    *out << row.Name;
}

class OpenFailureTest : public ::testing::TestWithParam<OpenFailureCase> {};

TEST_P(OpenFailureTest, RefusesThePathWithTheSystemsReason) {
    const OpenFailureCase& row = GetParam();
    TemporaryFolder temp;
    FailingFolderOperations folders;
    folders.FailOn(row.Call, 1, row.Error);

    const auto opened = OpenFreeSpaceTarget(temp.Path().string(), folders);

    ASSERT_TRUE(std::holds_alternative<FreeSpacePathRefusal>(opened));
    EXPECT_EQ(std::get<FreeSpacePathRefusal>(opened).Message,
              "Not wiped: " + temp.Path().string() + ": " + std::strerror(row.Error));
    EXPECT_EQ(folders.Calls(row.Call), 1);
    EXPECT_TRUE(fs::is_empty(temp.Path()));
}

INSTANTIATE_TEST_SUITE_P(
    Table, OpenFailureTest,
    ::testing::Values(OpenFailureCase{"FolderCannotBeOpened", FolderCall::OpenFolder, EACCES},
                      OpenFailureCase{"CountsCannotBeRead", FolderCall::FileSystemCounts, EIO}),
    [](const auto& row) { return std::string(row.param.Name); });

// The trim after the last pass refused in each way the file system can refuse it: the wipe is
// complete, and the trim's outcome says why it did not trim.
struct TrimFailureCase {
    const char* Name;
    int Error;
    TrimOutcome Outcome;
};

void PrintTo(const TrimFailureCase& row, std::ostream* out) {
    *out << row.Name;
}

class TrimFailureTest : public ::testing::TestWithParam<TrimFailureCase> {};

TEST_P(TrimFailureTest, EndsTheWipeCompleteWithTheTrimsOutcome) {
    if (!fs::exists("/dev/shm")) {
        GTEST_SKIP() << "no /dev/shm: a wipe that runs to its end runs in memory only";
    }
    const TrimFailureCase& row = GetParam();
    TemporaryFolder temp("/dev/shm");
    const int folder = ::open(temp.Path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(folder, 0);
    FreeSpaceFacts facts = SmallFacts();
    facts.Root = true;
    FreeSpaceTarget target(folder, temp.Path().string(), facts);
    FailingFolderOperations folders;
    // The first fill file takes no byte (the bound) and no other can be made: the disk counts as
    // full at once, and the pass ends there.
    folders.FailFrom(FolderCall::OpenFile, 2, ENOSPC);
    folders.FailOn(FolderCall::TrimFreeBlocks, 1, row.Error);
    FillSources sources;
    CountingWipeView view;
    FreeSpaceResult result;
    {
        const testing::FillBound guard(0);
        ASSERT_TRUE(guard.Holds());
        result =
            WipeFreeSpace(target, {.Passes = 1, .Trim = true}, sources, view, nullptr, folders);
    }

    ASSERT_EQ(result.Ending, WipeEnding::Completed) << FreeSpaceFailureReason(result.Failure);
    EXPECT_EQ(result.Written, 0u);
    EXPECT_EQ(view.Filled, 0);
    EXPECT_EQ(folders.Calls(FolderCall::TrimFreeBlocks), 1);
    EXPECT_EQ(result.Trim, row.Outcome);
    EXPECT_EQ(result.TrimmedBytes, 0u);
    EXPECT_TRUE(fs::is_empty(temp.Path()));
}

INSTANTIATE_TEST_SUITE_P(
    Table, TrimFailureTest,
    ::testing::Values(TrimFailureCase{"NotPermitted", EPERM, TrimOutcome::NeedsRoot},
                      TrimFailureCase{"NotSupported", EOPNOTSUPP, TrimOutcome::NotSupported},
                      TrimFailureCase{"NoTrimForThisKindOfFile", ENOTTY, TrimOutcome::NotSupported},
                      TrimFailureCase{"DiskFails", EIO, TrimOutcome::Failed}),
    [](const auto& row) { return std::string(row.param.Name); });

}  // namespace
}  // namespace velloran
