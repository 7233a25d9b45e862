// A job over small trees of real files, run in-process: what it tells (typed events), what it
// counts, what it records and what it leaves on disk, for files and folders, links, a file met
// twice, refusals, a failing write, a stop, deletion on and off, the deletion at the user's word,
// and each folder operation of a deletion failing.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "hooked_file_services.h"
#include "support/engine_test_support.h"
#include "support/failing_folder_operations.h"
#include "support/recording_job_view.h"
#include "velloran/job/job.h"

namespace velloran {
namespace {

namespace fs = std::filesystem;
using testing::FailingFolderOperations;
using testing::FolderCall;
using testing::HookedFileServices;
using testing::RecordingJobView;
using testing::TemporaryFolder;
using K = JobEventKind;
using O = TargetOutcome;

constexpr const char* kOldContents = "old contents\n";

// What goes wrong, or is asked to happen, while the job runs.
enum class Fault {
    None,
    // Every write of the second file's run fails with EIO.
    WriteFailsOnSecondFile,
    // A stop is asked for as the second file's run begins.
    StopAtSecondFile,
    // The second folder opened (the first below the one named) cannot be opened: EACCES.
    SubfolderOpenFails,
    // The folder named cannot be read: EIO.
    ReadingFails,
    // Each rename to a random name fails with EIO.
    RenameFails,
    // Each unlink fails with EBUSY.
    UnlinkFails,
    // The second unlink (a folder's, after its one file) fails with EIO.
    SecondUnlinkFails,
    // syncfs, which puts a folder's emptied files on the device at once, fails with EIO.
    SyncfsFails,
    // Every flush of a folder fails with EIO.
    FolderFlushFails,
};

// A failure whose place the record and the event must keep.
struct Place {
    const char* Path = nullptr;  // nullptr: none expected
    const char* Operation = "";
    int Errno = 0;
    bool InDeletion = false;
};

struct JobCase {
    const char* Name;
    // Made under the temporary folder, each holding kOldContents; folders on the way are made.
    std::vector<std::string> Files = {};
    // Symbolic links: name, and what it points to.
    std::vector<std::pair<std::string, std::string>> Links = {};
    std::vector<std::string> Targets = {};
    bool Delete = false;
    bool Recursive = true;
    Fault Trouble = Fault::None;
    // Runs RunJob with ListRemovable, replaces "t/w" by a new file, then runs EraseJobTargets; what
    // follows is the second half's.
    bool EraseAfter = false;
    std::uint64_t Complete = 0, Refused = 0, Failed = 0;
    bool Stopped = false;
    // Every event, in any order: the path and what happened.
    std::vector<std::pair<std::string, JobEventKind>> Events = {};
    // Every record: the path and its outcome, in any order.
    std::vector<std::pair<std::string, TargetOutcome>> Records = {};
    // What is left under the temporary folder; "*" is a name the deletion made up.
    std::vector<std::string> Remaining = {};
    Place Failure = {};
};

// A failing row is named, not dumped as bytes.
void PrintTo(const JobCase& row, std::ostream* out) {
    *out << row.Name;
}

void Write(const fs::path& path, const char* contents) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << contents;
}

std::string Contents(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

class JobCaseTest : public ::testing::TestWithParam<JobCase> {
protected:
    std::string Relative(const std::string& path) const {
        return fs::path(path).lexically_relative(temp_.Path()).string();
    }

    std::vector<std::string> Left() const {
        std::vector<std::string> left;
        for (const auto& entry : fs::recursive_directory_iterator(temp_.Path())) {
            left.push_back(Relative(entry.path().string()));
        }
        std::sort(left.begin(), left.end());
        return left;
    }

    void Arrange(const JobCase& row) {
        for (const std::string& file : row.Files) {
            Write(temp_ / file, kOldContents);
        }
        for (const auto& [name, to] : row.Links) {
            fs::create_directory_symlink(to, temp_ / name);
        }
        switch (row.Trouble) {
            case Fault::WriteFailsOnSecondFile:
                files_.OnOpen = [this](int number) {
                    if (number == 2) {
                        files_.WriteError = EIO;
                    }
                };
                break;
            case Fault::StopAtSecondFile:
                files_.OnOpen = [this](int number) {
                    if (number == 2) {
                        stop_.Request();
                    }
                };
                break;
            case Fault::SubfolderOpenFails:
                folders_.FailOn(FolderCall::OpenFolder, 2, EACCES);
                break;
            case Fault::ReadingFails:
                folders_.FailOn(FolderCall::ReadEntries, 1, EIO);
                break;
            case Fault::RenameFails:
                folders_.FailOn(FolderCall::Rename, 0, EIO);
                break;
            case Fault::UnlinkFails:
                folders_.FailOn(FolderCall::Unlink, 0, EBUSY);
                break;
            case Fault::SecondUnlinkFails:
                folders_.FailOn(FolderCall::Unlink, 2, EIO);
                break;
            case Fault::SyncfsFails:
                folders_.FailOn(FolderCall::SyncFileSystem, 0, EIO);
                break;
            case Fault::FolderFlushFails:
                folders_.FailOn(FolderCall::SyncFolder, 0, EIO);
                break;
            case Fault::None:
                break;
        }
    }

    JobSummary Act(const JobCase& row) {
        std::vector<std::string> targets;
        for (const std::string& target : row.Targets) {
            targets.push_back((temp_ / target).string());
        }
        JobOptions options;
        options.Passes = 1;
        options.Delete = row.Delete;
        options.Recursive = row.Recursive;
        options.ListRemovable = row.EraseAfter;
        const JobSurvey survey = SurveyJob(targets, options, files_, nullptr);
        JobContext context{view_, files_, random_};
        context.Stop = &stop_;
        context.Records = &records_;
        context.Folders = &folders_;
        const JobSummary first = RunJob(targets, options, survey, context);
        if (!row.EraseAfter) {
            return first;
        }
        // A name replaced while the question was open: a new file, under the old name.
        Write(temp_ / "t/w.new", kOldContents);
        fs::rename(temp_ / "t/w.new", temp_ / "t/w");
        view_.Events.clear();
        records_.Records.clear();
        return EraseJobTargets(targets, options, {first.NotDone, first.Removable}, survey, context);
    }

    TemporaryFolder temp_;
    HookedFileServices files_;
    FailingFolderOperations folders_;
    RandomSource random_{11};
    StopRequest stop_;
    RecordingJobView view_;
    RecordList records_;
};

TEST_P(JobCaseTest, TellsCountsRecordsAndLeavesWhatItShould) {
    const JobCase& row = GetParam();
    Arrange(row);
    const JobSummary summary = Act(row);

    EXPECT_EQ(summary.Complete, row.Complete) << view_.All();
    EXPECT_EQ(summary.Refused, row.Refused) << view_.All();
    EXPECT_EQ(summary.Failed, row.Failed) << view_.All();
    EXPECT_EQ(summary.Stopped, row.Stopped);

    std::vector<std::pair<std::string, JobEventKind>> events;
    for (const JobEvent& event : view_.Events) {
        events.emplace_back(Relative(event.Path), event.Kind);
        for (const std::string& line : JobEventLines(event)) {
            EXPECT_FALSE(line.empty()) << Relative(event.Path);
            EXPECT_EQ(line.find_first_of("\r\n"), std::string::npos) << line;
        }
    }
    auto expectedEvents = row.Events;
    std::sort(events.begin(), events.end());
    std::sort(expectedEvents.begin(), expectedEvents.end());
    EXPECT_EQ(events, expectedEvents) << view_.All();

    std::vector<std::pair<std::string, TargetOutcome>> records;
    for (const TargetRecord& record : records_.Records) {
        records.emplace_back(Relative(record.Path), record.Outcome);
        EXPECT_EQ(record.Message.find_first_of("\r\n"), std::string::npos) << record.Message;
        // What the job says it overwrote holds none of the old contents; what it says it left
        // alone holds them all.
        const fs::path path = record.Path;
        if (fs::exists(path) && !fs::is_directory(path)) {
            if (record.Outcome == O::Complete) {
                EXPECT_NE(Contents(path), kOldContents) << record.Path;
            } else if (record.Outcome == O::Stopped || record.Outcome == O::Refused) {
                EXPECT_EQ(Contents(path), kOldContents) << record.Path;
            }
        }
    }
    auto expectedRecords = row.Records;
    std::sort(records.begin(), records.end());
    std::sort(expectedRecords.begin(), expectedRecords.end());
    EXPECT_EQ(records, expectedRecords) << view_.All();

    const std::vector<std::string> left = Left();
    EXPECT_EQ(left.size(), row.Remaining.size()) << view_.All();
    for (const std::string& name : row.Remaining) {
        if (name != "*") {
            EXPECT_TRUE(std::binary_search(left.begin(), left.end(), name)) << name;
        }
    }

    if (row.Failure.Path == nullptr) {
        return;
    }
    const auto record =
        std::find_if(records_.Records.begin(), records_.Records.end(),
                     [&](const TargetRecord& r) { return Relative(r.Path) == row.Failure.Path; });
    ASSERT_NE(record, records_.Records.end()) << row.Failure.Path;
    if (row.Failure.InDeletion) {
        EXPECT_EQ(record->Deletion.Operation, row.Failure.Operation);
        EXPECT_EQ(record->Deletion.Errno, row.Failure.Errno);
        EXPECT_FALSE(record->Deletion.Removed);
        EXPECT_FALSE(record->Deletion.Problem.empty());
        const auto event =
            std::find_if(view_.Events.begin(), view_.Events.end(), [&](const JobEvent& e) {
                return Relative(e.Path) == row.Failure.Path && e.Kind == K::NotDeleted;
            });
        ASSERT_NE(event, view_.Events.end());
        ASSERT_TRUE(event->Failure.has_value());
        EXPECT_EQ(event->Failure->Operation, row.Failure.Operation);
        EXPECT_EQ(event->Failure->Errno, row.Failure.Errno);
    } else {
        EXPECT_EQ(record->Operation, row.Failure.Operation);
        EXPECT_EQ(record->Errno, row.Failure.Errno);
    }
}

const JobCase kCases[] = {
    {.Name = "FilesAndFoldersKept",
     .Files = {"t/x", "t/s/y"},
     .Targets = {"t"},
     .Complete = 2,
     .Records = {{"t/x", O::Complete}, {"t/s/y", O::Complete}},
     .Remaining = {"t", "t/s", "t/s/y", "t/x"}},
    {.Name = "FilesAndFoldersDeleted",
     .Files = {"t/x", "t/s/y"},
     .Targets = {"t"},
     .Delete = true,
     .Complete = 2,
     .Events = {{"t/x", K::FileDeleted},
                {"t/s/y", K::FileDeleted},
                {"t/s", K::FolderRemoved},
                {"t", K::FolderRemoved}},
     .Records = {{"t/x", O::Complete}, {"t/s/y", O::Complete}},
     .Remaining = {}},
    {.Name = "LinkNotFollowed",
     .Files = {"t/x", "u/z"},
     .Links = {{"t/l", "../u"}},
     .Targets = {"t"},
     .Complete = 1,
     .Events = {{"t/l", K::SpecialLeft}},
     .Records = {{"t/x", O::Complete}},
     .Remaining = {"t", "t/l", "t/x", "u", "u/z"}},
    {.Name = "LinkRemovedNotFollowed",
     .Files = {"t/x", "u/z"},
     .Links = {{"t/l", "../u"}},
     .Targets = {"t"},
     .Delete = true,
     .Complete = 1,
     .Events = {{"t/l", K::SpecialRemoved}, {"t/x", K::FileDeleted}, {"t", K::FolderRemoved}},
     .Records = {{"t/x", O::Complete}},
     .Remaining = {"u", "u/z"}},
    {.Name = "FileMetTwice",
     .Files = {"t/x"},
     .Targets = {"t/x", "t"},
     .Complete = 1,
     .Events = {{"t/x", K::MetAgain}},
     .Records = {{"t/x", O::Complete}},
     .Remaining = {"t", "t/x"}},
    {.Name = "MissingFileRefused",
     .Files = {"t/x"},
     .Targets = {"t/gone", "t/x"},
     .Complete = 1,
     .Refused = 1,
     .Events = {{"t/gone", K::Refused}},
     .Records = {{"t/gone", O::Refused}, {"t/x", O::Complete}},
     .Remaining = {"t", "t/x"}},
    {.Name = "FolderWithoutRecursiveRefused",
     .Files = {"t/x"},
     .Targets = {"t"},
     .Delete = true,
     .Recursive = false,
     .Refused = 1,
     .Events = {{"t", K::Refused}},
     .Records = {{"t", O::Refused}},
     .Remaining = {"t", "t/x"}},
    {.Name = "FailingWriteKeepsTheFile",
     .Files = {"t/x", "t/y"},
     .Targets = {"t/x", "t/y"},
     .Delete = true,
     .Trouble = Fault::WriteFailsOnSecondFile,
     .Complete = 1,
     .Failed = 1,
     .Events = {{"t/x", K::FileDeleted}},
     .Records = {{"t/x", O::Complete}, {"t/y", O::Failed}},
     .Remaining = {"t", "t/y"},
     .Failure = {"t/y", "write", EIO, false}},
    {.Name = "StopLeavesTheNextFileAlone",
     .Files = {"t/x", "t/y"},
     .Targets = {"t/x", "t/y"},
     .Delete = true,
     .Trouble = Fault::StopAtSecondFile,
     .Complete = 1,
     .Stopped = true,
     .Events = {{"t/x", K::FileDeleted}},
     .Records = {{"t/x", O::Complete}, {"t/y", O::Stopped}},
     .Remaining = {"t", "t/y"}},
    {.Name = "EraseOnlySparesWhatWasNotDone",
     .Files = {"t/x", "t/y", "t/w"},
     .Targets = {"t/x", "t/y", "t/w"},
     .Trouble = Fault::WriteFailsOnSecondFile,
     .EraseAfter = true,
     .Complete = 1,
     .Refused = 1,
     .Events = {{"t/x", K::FileErased}, {"t/w", K::Refused}},
     .Records = {{"t/x", O::Complete}, {"t/w", O::Refused}},
     .Remaining = {"t", "t/w", "t/y"}},
    // The window's one file goes through the same deletion at the user's word: its rename reaches
    // the folder operations the job is lent, and the failure keeps its call and errno.
    {.Name = "ErasedAtTheUsersWordOneNamedFileRenameFails",
     .Files = {"t/x"},
     .Targets = {"t/x"},
     .Trouble = Fault::RenameFails,
     .EraseAfter = true,
     .Failed = 1,
     .Events = {{"t/x", K::NotDeleted}},
     .Records = {{"t/x", O::Failed}},
     .Remaining = {"t", "t/w", "t/x"},
     .Failure = {"t/x", "rename", EIO, true}},
    {.Name = "SubfolderThatCannotBeOpenedIsLeft",
     .Files = {"t/x", "t/s/y"},
     .Targets = {"t"},
     .Delete = true,
     .Trouble = Fault::SubfolderOpenFails,
     .Complete = 1,
     .Refused = 1,
     .Events = {{"t/s", K::Refused}, {"t/x", K::FileDeleted}, {"t", K::FolderStays}},
     .Records = {{"t/s", O::Refused}, {"t/x", O::Complete}},
     .Remaining = {"t", "t/s", "t/s/y"}},
    {.Name = "FolderThatCannotBeReadIsLeft",
     .Files = {"t/x"},
     .Targets = {"t"},
     .Delete = true,
     .Trouble = Fault::ReadingFails,
     .Refused = 1,
     .Events = {{"t", K::Refused}, {"t", K::FolderStays}},
     .Records = {{"t", O::Refused}},
     .Remaining = {"t", "t/x"}},
    {.Name = "RenameFailsInABatch",
     .Files = {"t/x", "t/y"},
     .Targets = {"t"},
     .Delete = true,
     .Trouble = Fault::RenameFails,
     .Failed = 2,
     .Events = {{"t/x", K::NotDeleted}, {"t/y", K::NotDeleted}, {"t", K::FolderStays}},
     .Records = {{"t/x", O::Failed}, {"t/y", O::Failed}},
     .Remaining = {"t", "t/x", "t/y"},
     .Failure = {"t/x", "rename", EIO, true}},
    {.Name = "RenameFailsForOneName",
     .Files = {"t/x"},
     .Targets = {"t"},
     .Delete = true,
     .Trouble = Fault::RenameFails,
     .Failed = 1,
     .Events = {{"t/x", K::NotDeleted}, {"t", K::FolderStays}},
     .Records = {{"t/x", O::Failed}},
     .Remaining = {"t", "t/x"},
     .Failure = {"t/x", "rename", EIO, true}},
    {.Name = "UnlinkFailsInABatch",
     .Files = {"t/x", "t/y"},
     .Targets = {"t"},
     .Delete = true,
     .Trouble = Fault::UnlinkFails,
     .Failed = 2,
     .Events = {{"t/x", K::NotDeleted}, {"t/y", K::NotDeleted}, {"t", K::FolderStays}},
     .Records = {{"t/x", O::Failed}, {"t/y", O::Failed}},
     .Remaining = {"t", "*", "*"},
     .Failure = {"t/y", "unlinkat", EBUSY, true}},
    {.Name = "UnlinkFailsForOneName",
     .Files = {"t/x"},
     .Targets = {"t"},
     .Delete = true,
     .Trouble = Fault::UnlinkFails,
     .Failed = 1,
     .Events = {{"t/x", K::NotDeleted}, {"t", K::FolderStays}},
     .Records = {{"t/x", O::Failed}},
     .Remaining = {"t", "*"},
     .Failure = {"t/x", "unlink", EBUSY, true}},
    {.Name = "FolderUnlinkFails",
     .Files = {"t/s/y"},
     .Targets = {"t"},
     .Delete = true,
     .Trouble = Fault::SecondUnlinkFails,
     .Complete = 1,
     .Failed = 1,
     .Events = {{"t/s/y", K::FileDeleted}, {"t/s", K::NameNotRemoved}, {"t", K::FolderStays}},
     .Records = {{"t/s/y", O::Complete}},
     .Remaining = {"t", "*"}},
    // A file named through a link goes alone, not in its folder's batch; its renames and its
    // unlink go through the same folder operations.
    {.Name = "RenameFailsForAFileNamedThroughALink",
     .Files = {"t/x"},
     .Links = {{"t/l", "x"}},
     .Targets = {"t/l"},
     .Delete = true,
     .Trouble = Fault::RenameFails,
     .Failed = 1,
     .Events = {{"t/l", K::TargetNote}, {"t/l", K::NotDeleted}},
     .Records = {{"t/l", O::Failed}},
     .Remaining = {"t", "t/l", "t/x"},
     .Failure = {"t/l", "rename", EIO, true}},
    {.Name = "UnlinkFailsForAFileNamedThroughALink",
     .Files = {"t/x"},
     .Links = {{"t/l", "x"}},
     .Targets = {"t/l"},
     .Delete = true,
     .Trouble = Fault::UnlinkFails,
     .Failed = 1,
     .Events = {{"t/l", K::TargetNote}, {"t/l", K::NotDeleted}},
     .Records = {{"t/l", O::Failed}},
     .Remaining = {"t", "*", "t/l"},
     .Failure = {"t/l", "unlink", EBUSY, true}},
    {.Name = "SyncfsFails",
     .Files = {"t/x", "t/y"},
     .Targets = {"t"},
     .Delete = true,
     .Trouble = Fault::SyncfsFails,
     .Failed = 2,
     .Events = {{"t/x", K::NotDeleted}, {"t/y", K::NotDeleted}, {"t", K::FolderStays}},
     .Records = {{"t/x", O::Failed}, {"t/y", O::Failed}},
     .Remaining = {"t", "t/x", "t/y"},
     .Failure = {"t/x", "syncfs", EIO, true}},
    {.Name = "FolderFlushFailsAndTheDeletionGoesOn",
     .Files = {"t/x", "t/y"},
     .Targets = {"t"},
     .Delete = true,
     .Trouble = Fault::FolderFlushFails,
     .Complete = 2,
     .Events = {{"t/x", K::FileDeleted}, {"t/y", K::FileDeleted}, {"t", K::FolderRemoved}},
     .Records = {{"t/x", O::Complete}, {"t/y", O::Complete}},
     .Remaining = {}},
};

INSTANTIATE_TEST_SUITE_P(Table, JobCaseTest, ::testing::ValuesIn(kCases),
                         [](const auto& row) { return std::string(row.param.Name); });

}  // namespace
}  // namespace velloran
