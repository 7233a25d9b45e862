// The job's deletion of overwritten files, on real files: a file written to after its overwrite is
// not deleted as if it had been overwritten, a file emptied whose name stays is told and recorded
// as emptied, a mount point is not emptied, a name that cannot be removed is a failure, and
// storage nobody can judge counts as "may survive".

#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <ostream>
#include <string>
#include <vector>

#include "hooked_file_services.h"
#include "support/engine_test_support.h"
#include "velloran/job/job.h"
#include "velloran/storage/storage_verdict.h"

namespace velloran {
namespace {

namespace fs = std::filesystem;
using testing::HookedFileServices;
using testing::TemporaryFolder;

std::string Slurp(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

void WriteFile(const fs::path& path, const std::string& content) {
    std::ofstream(path, std::ios::binary) << content;
}

// A JobView that keeps the lines and lets a test act when a file's run begins or ends.
class LinesView final : public JobView {
public:
    struct Said {
        std::string Path;
        JobLine Kind;
        std::string Text;
    };
    std::vector<Said> Lines;
    // Called with the file's number when its run begins.
    std::function<void(std::uint64_t)> OnBeginFile;
    // Called when a file's run leaves its busy state, its passes done.
    std::function<void()> OnRunEnd;

    void SetBusy(bool busy) override {
        if (!busy && OnRunEnd) {
            OnRunEnd();
        }
    }
    void ShowProgress(const RunProgress&) override {}
    void PumpEvents() override {}
    void ShowFailure(const RunFailure&) override {}
    void ShowEnd(const RunEnd&) override {}
    void BeginFile(const std::string&, std::uint64_t number, std::uint64_t, std::uint64_t,
                   std::uint64_t, std::uint64_t) override {
        if (OnBeginFile) {
            OnBeginFile(number);
        }
    }
    void Event(const JobEvent& event) override {
        for (const std::string& text : JobEventLines(event)) {
            Lines.push_back({event.Path, LineOf(event.Kind), text});
        }
    }

    // Whether a line of kind about path holds words.
    bool Says(const fs::path& path, JobLine kind, const std::string& words) const {
        for (const Said& line : Lines) {
            if (line.Path == path.string() && line.Kind == kind &&
                line.Text.find(words) != std::string::npos) {
                return true;
            }
        }
        return false;
    }
    std::string All() const {
        std::string text;
        for (const Said& line : Lines) {
            text += line.Path + ": " + line.Text + "\n";
        }
        return text;
    }
};

class JobDeletionTest : public ::testing::Test {
protected:
    JobSummary Run(const std::vector<std::string>& targets, JobOptions options) {
        options.Passes = 1;
        const JobSurvey survey = SurveyJob(targets, options, files_, nullptr);
        JobContext context{view_, files_, random_};
        context.Records = &records_;
        return RunJob(targets, options, survey, context);
    }

    static JobOptions Deleting() {
        JobOptions options;
        options.Delete = true;
        options.Recursive = true;
        return options;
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
    HookedFileServices files_;
    RandomSource random_{7};
    LinesView view_;
    RecordList records_;
};

// The other program's write, made at a moment the job cannot see coming.
enum class Change { Append, RewriteInPlace };
// When: while the next file of the folder is overwritten (the names go together afterwards), or
// as the file's own run ends, before the job looks at what the run left.
enum class When { NextFileBegins, RunEnds };

struct ChangeCase {
    const char* name;
    Change change;
    When when;
};
void PrintTo(const ChangeCase& row, std::ostream* out) {
    *out << row.name;
}

class ChangedFileTest : public JobDeletionTest, public ::testing::WithParamInterface<ChangeCase> {};

// A rewrite in place keeps the size: only the change time tells it, and that time moves on with
// the kernel's coarse clock. Waiting for that clock to tick makes the write's change time later
// than the last pass's, as a write at any later moment would be.
void WaitForTheCoarseClockToTick() {
    timespec start{}, now{};
    ::clock_gettime(CLOCK_REALTIME_COARSE, &start);
    do {
        ::clock_gettime(CLOCK_REALTIME_COARSE, &now);
    } while (now.tv_sec == start.tv_sec && now.tv_nsec == start.tv_nsec);
}

TEST_P(ChangedFileTest, IsLeftWholeAndToldNotDeleted) {
    const ChangeCase& row = GetParam();
    const fs::path a = temp_ / "a", b = temp_ / "b";
    WriteFile(a, std::string(20000, 'o'));
    WriteFile(b, std::string(20000, 'o'));
    const std::string added(14000, 'N');
    bool changed = false;
    const auto change = [&] {
        if (changed) {
            return;
        }
        changed = true;
        if (row.change == Change::Append) {
            std::ofstream(a, std::ios::binary | std::ios::app) << added;
        } else {
            WaitForTheCoarseClockToTick();
            std::fstream(a, std::ios::binary | std::ios::in | std::ios::out) << added;
        }
    };
    std::vector<std::string> targets{a.string()};
    if (row.when == When::NextFileBegins) {
        targets.push_back(b.string());
        view_.OnBeginFile = [&](std::uint64_t number) {
            if (number == 2) {
                change();
            }
        };
    } else {
        view_.OnRunEnd = change;
    }

    const JobSummary summary = Run(targets, Deleting());

    ASSERT_TRUE(changed);
    EXPECT_NE(Slurp(a).find(added), std::string::npos) << "what was written since is gone";
    EXPECT_EQ(summary.Failed, 1u) << view_.All();
    EXPECT_EQ(summary.Done(), targets.size() - 1) << view_.All();
    EXPECT_TRUE(view_.Says(a, JobLine::Error, "changed after its overwrite")) << view_.All();
    EXPECT_FALSE(view_.Says(a, JobLine::Result, "deleted")) << view_.All();
    const TargetRecord* record = RecordOf(a);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->Outcome, TargetOutcome::Failed);
    EXPECT_FALSE(record->Deletion.Removed);
    EXPECT_FALSE(record->Deletion.Erased.Emptied);
    EXPECT_EQ(fs::exists(b), row.when != When::NextFileBegins);
}

INSTANTIATE_TEST_SUITE_P(
    Table, ChangedFileTest,
    ::testing::Values(
        ChangeCase{"AppendedWhileTheNextFileRuns", Change::Append, When::NextFileBegins},
        ChangeCase{"RewrittenWhileTheNextFileRuns", Change::RewriteInPlace, When::NextFileBegins},
        ChangeCase{"AppendedAsItsOwnRunEnds", Change::Append, When::RunEnds}),
    [](const ::testing::TestParamInfo<ChangeCase>& row) { return std::string(row.param.name); });

// What keeps a name in place after the overwrite: the folder is append-only (the kernel lets the
// file be emptied but not renamed or unlinked), or another file is bind-mounted onto the name.
enum class Keeper { AppendOnlyFolder, BindMount };

struct StayCase {
    const char* name;
    Keeper keeper;
    // Two files take the batched deletion, one the one-file deletion.
    int files;
    bool emptied;
};
void PrintTo(const StayCase& row, std::ostream* out) {
    *out << row.name;
}

// Leaves no flag and no mount behind.
class KeptNameTest : public JobDeletionTest {
protected:
    void TearDown() override {
        for (const fs::path& mount : mounts_) {
            ::umount2(mount.c_str(), MNT_DETACH);
        }
        if (appendOnly_ >= 0) {
            int flags = 0;
            ::ioctl(appendOnly_, FS_IOC_GETFLAGS, &flags);
            flags &= ~FS_APPEND_FL;
            ::ioctl(appendOnly_, FS_IOC_SETFLAGS, &flags);
            ::close(appendOnly_);
        }
    }

    // Makes folder append-only; false when the file system or the user cannot.
    bool MakeAppendOnly(const fs::path& folder) {
        appendOnly_ = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        int flags = 0;
        if (appendOnly_ < 0 || ::ioctl(appendOnly_, FS_IOC_GETFLAGS, &flags) != 0) {
            return false;
        }
        flags |= FS_APPEND_FL;
        return ::ioctl(appendOnly_, FS_IOC_SETFLAGS, &flags) == 0;
    }

    bool BindMount(const fs::path& from, const fs::path& onto) {
        if (::mount(from.c_str(), onto.c_str(), nullptr, MS_BIND, nullptr) != 0) {
            return false;
        }
        mounts_.push_back(onto);
        return true;
    }

    int appendOnly_ = -1;
    std::vector<fs::path> mounts_;
};

class NameThatStaysTest : public KeptNameTest, public ::testing::WithParamInterface<StayCase> {};

TEST_P(NameThatStaysTest, IsAFailureAndWhatWasDoneIsToldAndRecorded) {
    const StayCase& row = GetParam();
    if (::geteuid() != 0) {
        GTEST_SKIP() << "needs root: an append-only folder and a bind mount need it";
    }
    const fs::path folder = temp_ / "kept", source = temp_ / "source";
    fs::create_directory(folder);
    std::vector<std::string> targets;
    for (int i = 0; i < row.files; ++i) {
        const fs::path file = folder / ("f" + std::to_string(i));
        WriteFile(file, std::string(10000, 'o'));
        targets.push_back(file.string());
    }
    const fs::path first = targets.front();
    // What the first name shows: the folder's own file, or the file mounted onto the name.
    fs::path content = first;
    if (row.keeper == Keeper::AppendOnlyFolder) {
        if (!MakeAppendOnly(folder)) {
            GTEST_SKIP() << "the temporary folder's file system has no append-only folders";
        }
    } else {
        WriteFile(source, std::string(10000, 'o'));
        if (!BindMount(source, first)) {
            GTEST_SKIP() << "cannot bind-mount a file here: " << std::strerror(errno);
        }
        content = source;
    }

    const JobSummary summary = Run(targets, Deleting());

    EXPECT_TRUE(fs::exists(first));
    EXPECT_EQ(fs::file_size(content), row.emptied ? 0u : 10000u);
    EXPECT_GE(summary.Failed, 1u) << view_.All();
    EXPECT_EQ(view_.Says(first, JobLine::Error, "emptied (cut to nothing), but its name could not"),
              row.emptied)
        << view_.All();
    const TargetRecord* record = RecordOf(first);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->Outcome, TargetOutcome::Failed);
    EXPECT_FALSE(record->Deletion.Removed);
    EXPECT_EQ(record->Deletion.Erased.Emptied, row.emptied);
    if (row.keeper == Keeper::BindMount) {
        EXPECT_TRUE(view_.Says(first, JobLine::Error, "mount point")) << view_.All();
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, NameThatStaysTest,
    ::testing::Values(StayCase{"AppendOnlyFolderOneFile", Keeper::AppendOnlyFolder, 1, true},
                      StayCase{"AppendOnlyFolderBatch", Keeper::AppendOnlyFolder, 2, true},
                      StayCase{"BindMountedFileOneFile", Keeper::BindMount, 1, false},
                      StayCase{"BindMountedFileBatch", Keeper::BindMount, 2, false}),
    [](const ::testing::TestParamInfo<StayCase>& row) { return std::string(row.param.name); });

// The record of what went names each folder removed, deepest first, and none that stayed: a
// folder is no target of its own, so nothing else would tell a reader of the report it went.
TEST_F(KeptNameTest, RecordNamesTheFoldersRemovedAndNotThoseKept) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "needs root: a bind mount keeps a name in place";
    }
    const fs::path root = temp_ / "root", deeper = root / "gone" / "deeper", kept = root / "kept";
    fs::create_directories(deeper);
    fs::create_directory(kept);
    WriteFile(deeper / "a", std::string(5000, 'a'));
    WriteFile(root / "gone" / "b", std::string(5000, 'b'));
    WriteFile(kept / "c", std::string(5000, 'c'));
    const fs::path source = temp_ / "source";
    WriteFile(source, std::string(5000, 's'));
    if (!BindMount(source, kept / "c")) {
        GTEST_SKIP() << "cannot bind-mount a file here: " << std::strerror(errno);
    }

    Run({root.string()}, Deleting());

    EXPECT_FALSE(fs::exists(root / "gone"));
    EXPECT_TRUE(fs::exists(kept / "c"));
    EXPECT_EQ(records_.RemovedFolders,
              (std::vector<std::string>{deeper.string(), (root / "gone").string()}))
        << view_.All();
}

// A folder or pipe whose own name cannot be removed, everything inside it gone: a failure, named.
enum class Stuck { ImmutableFolder, MountedPipe };
struct StuckNameCase {
    const char* name;
    Stuck stuck;
};
void PrintTo(const StuckNameCase& row, std::ostream* out) {
    *out << row.name;
}

class StuckNameTest : public KeptNameTest, public ::testing::WithParamInterface<StuckNameCase> {
protected:
    // An empty folder marked immutable: walked, then refused by rmdir and rename alike.
    bool ImmutableFolder(const fs::path& tree, fs::path& stuck) {
        stuck = tree / "folder";
        fs::create_directory(stuck);
        immutable_ = ::open(stuck.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        int flags = 0;
        if (immutable_ < 0 || ::ioctl(immutable_, FS_IOC_GETFLAGS, &flags) != 0) {
            return false;
        }
        flags |= FS_IMMUTABLE_FL;
        return ::ioctl(immutable_, FS_IOC_SETFLAGS, &flags) == 0;
    }
    // A named pipe with another one bind-mounted onto it.
    bool MountedPipe(const fs::path& tree, fs::path& stuck) {
        stuck = tree / "pipe";
        const fs::path other = temp_ / "other-pipe";
        return ::mkfifo(stuck.c_str(), 0600) == 0 && ::mkfifo(other.c_str(), 0600) == 0 &&
               BindMount(other, stuck);
    }

    void TearDown() override {
        if (immutable_ >= 0) {
            int flags = 0;
            ::ioctl(immutable_, FS_IOC_GETFLAGS, &flags);
            flags &= ~FS_IMMUTABLE_FL;
            ::ioctl(immutable_, FS_IOC_SETFLAGS, &flags);
            ::close(immutable_);
        }
        KeptNameTest::TearDown();
    }

    int immutable_ = -1;
};

TEST_P(StuckNameTest, IsCountedFailedAndNamed) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "needs root: an immutable folder and a bind mount need it";
    }
    const fs::path tree = temp_ / "tree";
    fs::create_directory(tree);
    WriteFile(tree / "file", std::string(5000, 'o'));
    fs::path stuck;
    if (!(GetParam().stuck == Stuck::ImmutableFolder ? ImmutableFolder(tree, stuck)
                                                     : MountedPipe(tree, stuck))) {
        GTEST_SKIP() << "this machine cannot make " << GetParam().name;
    }

    const JobSummary summary = Run({tree.string()}, Deleting());

    EXPECT_FALSE(fs::exists(tree / "file"));
    EXPECT_TRUE(fs::exists(fs::symlink_status(stuck)));
    EXPECT_EQ(summary.Failed, 1u) << view_.All();
    EXPECT_EQ(summary.Done(), 1u) << view_.All();
    EXPECT_TRUE(view_.Says(stuck, JobLine::Error, "")) << view_.All();
}

INSTANTIATE_TEST_SUITE_P(
    Table, StuckNameTest,
    ::testing::Values(StuckNameCase{"ImmutableEmptyFolder", Stuck::ImmutableFolder},
                      StuckNameCase{"BindMountedPipe", Stuck::MountedPipe}),
    [](const ::testing::TestParamInfo<StuckNameCase>& row) { return std::string(row.param.name); });

// Storage whose answer is "cannot tell" keeps no promise: a complete file there counts as "may
// survive", like one on storage known to keep old copies; only "in place" counts as complete.
struct StorageCase {
    const char* name;
    const char* fileSystem;
    bool onFlash;
    StorageAnswer answer;
};
void PrintTo(const StorageCase& row, std::ostream* out) {
    *out << row.name;
}

class JobStorageTest : public JobDeletionTest, public ::testing::WithParamInterface<StorageCase> {};

TEST_P(JobStorageTest, CountsAFileAsCompleteOnlyWhereTheStorageWritesInPlace) {
    const StorageCase& row = GetParam();
    files_.Facts = testing::InPlaceFacts(row.fileSystem);
    files_.Facts.OnFlash = row.onFlash;
    ASSERT_EQ(ClassifyStorage(files_.Facts).Answer, row.answer);
    const fs::path a = temp_ / "a", b = temp_ / "b";
    WriteFile(a, std::string(3000, 'o'));
    WriteFile(b, std::string(3000, 'o'));

    const JobSummary summary = Run({a.string(), b.string()}, JobOptions{});

    const bool inPlace = row.answer == StorageAnswer::InPlace;
    EXPECT_EQ(summary.Complete, inPlace ? 2u : 0u) << view_.All();
    EXPECT_EQ(summary.MaySurvive, inPlace ? 0u : 2u) << view_.All();
    for (const TargetRecord& record : records_.Records) {
        EXPECT_EQ(record.Outcome, inPlace ? TargetOutcome::Complete : TargetOutcome::MaySurvive)
            << record.Path;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, JobStorageTest,
    ::testing::Values(StorageCase{"Ext4OnADisk", "ext4", false, StorageAnswer::InPlace},
                      StorageCase{"Ext4OnFlash", "ext4", true, StorageAnswer::CannotTell},
                      StorageCase{"Network", "nfs4", false, StorageAnswer::CannotTell},
                      StorageCase{"Fuse", "fuse.sshfs", false, StorageAnswer::CannotTell},
                      StorageCase{"CopyOnWrite", "btrfs", false, StorageAnswer::NotInPlace}),
    [](const ::testing::TestParamInfo<StorageCase>& row) { return std::string(row.param.name); });

}  // namespace
}  // namespace velloran
