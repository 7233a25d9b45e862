#pragma once

// A job: many files and whole folders overwritten with one set of choices, target by target.
//
// Each file goes through the single-file run (OverwriteFile) with every proof it makes, so every
// promise made for one file holds for each: the pinned identity, the length checks, the storage
// verdict, the extent check, the read-back, the stop, the name and size erased on deletion. A
// target that fails or is refused is reported and the job goes on. Folders are walked with
// WalkTree. Deletions within one folder are gathered and done together (EraseNamesInFolder), a
// bounded number at a time. The small files of one folder are overwritten together, pass by pass
// (SteppedOverwrite), one flush of the file system holding each pass of them all before the next
// begins; the view hears each of their runs whole, in turn, once their batch is done. The job
// sits above run/ and may use everything in the engine.

#include <cstdint>
#include <string>
#include <vector>

#include "velloran/fill/random_source.h"
#include "velloran/job/job_events.h"
#include "velloran/job/job_record.h"
#include "velloran/run/choices.h"
#include "velloran/run/overwrite_view.h"
#include "velloran/run/run_context.h"
#include "velloran/run/run_texts.h"
#include "velloran/run/stop_request.h"
#include "velloran/storage/storage_verdict.h"
#include "velloran/target/file_services.h"
#include "velloran/target/folder_operations.h"
#include "velloran/text/number_format.h"

namespace velloran {

// The user's choices (CheckChoices), and what the job itself needs for the window's second half.
struct JobOptions : Choices {
    // Fill JobSummary::NotDone and JobSummary::Removable for a later EraseJobTargets. Off for a
    // job that deletes as it goes: a tree of a million files would hold a million identities for
    // nothing.
    bool ListRemovable = false;
};

// What the first half of a job (run with ListRemovable) leaves for its second half, the deletion
// at the user's word (EraseJobTargets).
struct ErasePlan {
    // The files of the first half that were not complete (JobSummary::NotDone): they are spared.
    std::vector<FileIdentity> Spare;
    // What the first half left for removal (JobSummary::Removable), sorted: a name met now whose
    // file, link or folder is in neither list was added or replaced since; it stays, reported.
    std::vector<FileIdentity> Removable;
};

// What the counting walk found before anything is written: for the confirmation and the progress.
struct JobSurvey {
    // Regular files that will be overwritten, and their bytes.
    std::uint64_t Files = 0;
    std::uint64_t Bytes = 0;
    // Folders that will be walked, the roots among them.
    std::uint64_t Folders = 0;
    // One entry per file system and reason where the storage is not judged in place: a path on it
    // and the verdict for the first file found so.
    struct StorageWarning {
        std::string Path;
        StorageVerdict Verdict;
    };
    std::vector<StorageWarning> Warnings;
    // True when some file's storage is known to keep the old contents.
    bool KeepsOldContents = false;
};

// Walks the targets without writing anything, judging the storage of the first file found on each
// file system through files (of every file with RefuseUnsafe, so that the job can be refused
// before its first write). Folders are opened and read through folders, as the job's own walk
// does, so that the count and the job meet the same folders. A target that will be refused is
// not counted; the job says why when it reaches it. Never throws.
JobSurvey SurveyJob(const std::vector<std::string>& targets, const JobOptions& options,
                    FileServices& files, const StopRequest* stop,
                    FolderOperations& folders = SystemFolderOperations());

// What a front end shows of a job. The OverwriteView part shows the run of the current file, as
// it shows a single run.
class JobView : public OverwriteView {
public:
    // A file's run begins: its number in the job (1 to count; count is the survey's and may be
    // passed when files appeared since), the bytes of the files before it, its own length and the
    // bytes of all files, so that the job's share done is (bytesBefore + run's share x fileBytes)
    // / totalBytes.
    virtual void BeginFile(const std::string& path, std::uint64_t number, std::uint64_t count,
                           std::uint64_t bytesBefore, std::uint64_t fileBytes,
                           std::uint64_t totalBytes) = 0;
    // Something happened to one target (a file, a folder, a link): JobEventLines words it,
    // LineOf weighs it.
    virtual void Event(const JobEvent& event) = 0;
    // The count of files complete so far (JobSummary::Done()) has grown to done: a file's run
    // ended complete, or, when the job deletes, its name is gone. For a front end that says how
    // far a job got while it runs.
    virtual void FilesComplete(std::uint64_t done) { (void)done; }
};

// What a job is lent: what a run is, with a view that is told of the job's files and lines too.
using JobContext = EngineContext<JobView>;

struct JobSummary {
    // Overwritten completely (and removed, when asked), old contents out of reach as far as can
    // be told.
    std::uint64_t Complete = 0;
    // Complete, but the old contents may survive (storage verdict or extent check).
    std::uint64_t MaySurvive = 0;
    // Not written: the input check, the storage refusal, a mount point, a special file.
    std::uint64_t Refused = 0;
    // Written in part or not at all after an error, or overwritten but not removed.
    std::uint64_t Failed = 0;
    // The job ended early on a stop request; StoppedPath, StoppedAt, StoppedPass and
    // StoppedPasses describe the file then.
    bool Stopped = false;
    std::string StoppedPath;
    // Where the stop met that file: before its first write, during its passes, during its check,
    // or during the deletion (names removed at once, without the rest of the renames).
    StopPoint StoppedAt = StopPoint::Writing;
    std::int64_t StoppedPass = 0;
    // The passes of that file written from the first byte to the last (RunResult::PassesComplete).
    std::int64_t StoppedPassesComplete = 0;
    std::int32_t StoppedPasses = 0;
    // Whether any byte of any file was written (or any file emptied).
    bool Written = false;
    // Whether any name (of a file, link, pipe or folder) was removed.
    bool Removed = false;
    // With ListRemovable: the files that were refused or failed, for a later EraseJobTargets to
    // spare (ErasePlan::Spare).
    std::vector<FileIdentity> NotDone;
    // With ListRemovable, sorted: what a later EraseJobTargets may remove. The files overwritten
    // completely, the links and special files met, the folders walked; not the files refused,
    // failed or stopped, nor what the job left alone.
    std::vector<FileIdentity> Removable;

    std::uint64_t Done() const { return Complete + MaySurvive; }
};

enum class PathKind { Missing, File, Folder, Other };

// What path names, its last link not followed (a link is Other). For front ends deciding whether
// a dropped or chosen name is a folder. Never throws.
PathKind KindOfPath(const std::string& path);

// Whether the job walks path as a folder: with Recursive, a folder, or a symbolic link to one
// (the walk refuses a link with its own reason, as it refuses ".", ".." and the root folder), so
// that a refused folder is told why by the walk, not as a file would be. Never throws.
bool WalkedAsFolder(const std::string& path, const JobOptions& options);

// Runs the job: the files named directly first, in the order given, then the folders (walked
// when Recursive). A file met twice (named twice, through a link, or as two hard links in the
// walk) is overwritten once; with Delete its other names are removed too. The caller has checked
// the options with CheckChoices. Never throws.
JobSummary RunJob(const std::vector<std::string>& targets, const JobOptions& options,
                  const JobSurvey& survey, JobContext& context);

// The second half of a job whose files were overwritten (RunJob with ListRemovable) and then, at
// the user's word, deleted: walks targets again as RunJob does and only removes, writing nothing,
// the files (their names erased) and the emptied folders that plan lists as removable, sparing
// plan's files to spare. Anything else met was put there since: it stays, refused and reported.
// options are the first half's (Delete and ListRemovable are not looked at). Never throws.
JobSummary EraseJobTargets(const std::vector<std::string>& targets, const JobOptions& options,
                           const ErasePlan& plan, const JobSurvey& survey, JobContext& context);

// "3 complete, 1 refused, 1 failed": the closing line's counts, the zero ones left out but the
// first ("0 complete" for a job that did nothing).
std::string SummaryText(const JobSummary& summary);

// The size in the unit that keeps it short: "4.0 KB", "12.4 MB", "1.2 GB" (powers of 1000, one
// decimal, the format's separator); bytes below 1000 as "512 bytes".
std::string ShortSize(std::uint64_t bytes, const NumberFormat& format);

}  // namespace velloran
