#pragma once

// The job's own parts, shared by the files that carry out RunJob and SurveyJob: the job that
// overwrites and removes, the batches of names waiting to be erased in one folder, and the paths
// of a walk free of links.

#include <sys/stat.h>

#include <cstddef>
#include <cstdint>
#include <limits>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include "velloran/erase/erase_name.h"
#include "velloran/erase/erase_names.h"
#include "velloran/job/job.h"
#include "velloran/job/job_events.h"
#include "velloran/job/job_record.h"
#include "velloran/job/tree_walk.h"
#include "velloran/run/overwrite_request.h"
#include "velloran/run/overwrite_run.h"
#include "velloran/storage/storage_facts.h"
#include "velloran/target/target_file.h"

namespace velloran::job_detail {

// Names gathered in one folder before they are erased together. Bounded, so that a folder of a
// million files costs no more memory than one of a few thousand.
constexpr std::size_t kBatchLimit = 4096;

// Files of at most this many bytes share their flushes (RunSmallFiles): for them the device's
// flush, not the writing, is most of a pass. Larger files keep a run of their own, whose flush
// waits for its own bytes only.
constexpr std::uint64_t kSharedFlushFileBytes = std::uint64_t{256} * 1024;
// A batch that shares its flushes holds at most this many files and bytes: enough that the flush
// is a small share of each file's time, few enough that a stop is answered within a batch's pass
// and that the runs told after the batch are not long behind.
constexpr std::size_t kSharedFlushFiles = 256;
constexpr std::uint64_t kSharedFlushBytes = std::uint64_t{8} * 1024 * 1024;

struct IdentityHash {
    std::size_t operator()(const FileIdentity& id) const noexcept {
        return std::hash<std::uint64_t>()(id.Inode * 1000003u ^ id.Device);
    }
};

bool IdentityBefore(const FileIdentity& a, const FileIdentity& b);

// Maps the paths of one walk to paths free of links, from the root as given to the root resolved.
class WalkPaths {
public:
    void Begin(const std::string& root);
    std::string Final(const std::string& path) const {
        if (path.compare(0, shown_.size(), shown_) != 0) {
            return path;
        }
        return final_ + path.substr(shown_.size());
    }

private:
    std::string shown_;
    std::string final_;
};

// How a name waiting in a batch counts once it is gone.
enum class Counted { Complete, MaySurvive, Nothing };

// No record held (the job keeps none, or the name is not a target of its own).
inline constexpr std::size_t kNoRecord = std::numeric_limits<std::size_t>::max();

struct PendingName {
    NameToErase Name;
    std::string Path;
    // What is told once it is gone: FileDeleted, EmptyFileDeleted, FileErased, OtherNameRemoved,
    // SpecialRemoved (of Special) or FolderRemoved.
    JobEventKind Done = JobEventKind::FileDeleted;
    SpecialKind Special = SpecialKind::Link;
    Counted Count = Counted::Nothing;
    // The key of the target's record, held until it is told how the deletion went.
    std::size_t Record = kNoRecord;
};

// A small file of one folder waiting for the batch that shares its flushes: its target, its name
// in the batch's folder, its length when it was queued, and how many names waited in the batch
// then (those after it were met after it).
struct SmallFile {
    TargetFile Target;
    std::string Name;
    std::uint64_t Length = 0;
    std::size_t NamesBefore = 0;
};

// One small file's way through its batch (job_small_files.cpp).
struct SharedFlushFile;

// The names of one folder waiting to be erased together, and the small files waiting to be
// overwritten together before them.
struct FolderBatch {
    int Fd = -1;
    bool OwnsFd = false;
    std::string FolderPath;
    std::vector<PendingName> Names;
    std::vector<SmallFile> Small;
    std::uint64_t SmallBytes = 0;
    // Something inside was left (kept, failed, refused, stopped): the folder cannot go.
    bool LeftSomething = false;
};

// A file on its way through the job: the target, its name in the folder open on FolderFd (-1:
// none open), and the batch that name joins for its deletion.
struct FileInFolder {
    const TargetFile& Target;
    int FolderFd;
    const std::string& Name;
    FolderBatch& Batch;
};

class Job final : public TreeVisitor {
public:
    // erasing: the plan of a job that only removes (EraseJobTargets); nothing for one that
    // overwrites.
    Job(const JobOptions& options, const JobSurvey& survey, JobContext& context,
        const ErasePlan* erasing = nullptr);
    ~Job() override { CloseDirectBatch(); }
    Job(const Job&) = delete;
    Job& operator=(const Job&) = delete;

    JobSummary Run(const std::vector<std::string>& targets);

    // TreeVisitor
    void File(const TreeEntry& entry) override;

    void Other(const TreeEntry& entry) override;

    void FolderEntered(const TreeEntry& entry, int ownFd) override;

    void FolderDone(const TreeEntry& entry, int ownFd) override;

    void LeftAlone(const std::string& path, const std::string& reason) override;

    bool StopRequested() override { return Stopping(); }

private:
    // The batch of the walk's deepest folder, told the descriptor that folder has now: a deep walk
    // closes its upper folders and reopens them under other numbers.
    FolderBatch& WalkBatch(int folderFd);

    // A stop cuts a deletion short only while it is news: once the job has stopped on a file, the
    // names of the files completed before it are still erased in full, as asked.
    bool StopDeleting() const { return !summary_.Stopped && Stopping(); }

    bool Stopping() const {
        return summary_.Stopped || (context_.Stop && context_.Stop->IsRequested());
    }

    // Tells the view event.
    void Tell(const JobEvent& event);
    // Tells the view kind about path, with words when the event carries another check's words.
    void Tell(JobEventKind kind, const std::string& path, const std::string& words = {});

    // why, and words where another check worded it; identity and storage: what was found of the
    // file before it was refused, when anything.
    void Refuse(const std::string& path, JobRefusal why, const std::string& words = {},
                std::optional<FileIdentity> identity = std::nullopt,
                std::optional<StorageVerdict> storage = std::nullopt);

    // Hands record to the sink when the job keeps records: its target is done with.
    void HandOver(TargetRecord record);

    // Holds record back until RecordDeletion tells it how the deletion went; answers its key, or
    // kNoRecord. At most the names waiting in batches are held.
    std::size_t HoldRecord(TargetRecord record);

    TargetRecord* Record(std::size_t key);

    // The deletion of the target held at index went as outcome says: erased, what it did
    // (nothing: the name stays), or failure, why the name stays; lines are what the user was told.
    void RecordDeletion(std::size_t index, TargetOutcome outcome,
                        const std::vector<std::string>& lines, const ErasedName* erased,
                        const DeletionFailure* failure);

    // Lists a file that was not done for a later EraseJobTargets to spare, when asked to: a job
    // that fails on each of a million files holds no million identities for nothing.
    void ListNotDone(const FileIdentity& identity);

    // Lists identity for a later EraseJobTargets to remove, when asked to.
    void ListRemovable(const FileIdentity& identity);

    // Whether a job that only removes may remove what path names, identity: only what the first
    // half left for it; anything else was put there since and is refused. Always true otherwise.
    bool StillRemovable(const std::string& path, const FileIdentity& identity);

    // The passes each file gets: the chosen ones, and the zeros after them.
    std::int32_t FilePasses() const { return options_.Passes + (options_.FinalZeros ? 1 : 0); }

    void DirectFile(const std::string& path);

    void FlushDirect() { Flush(direct_); }

    void CloseDirectBatch();

    // Overwrites target, whose name in the folder open on folderFd (-1: none open) is name. With
    // Delete a complete file's name is put into batch; a link's target is deleted at once. Returns
    // false when the file stays where it is (refused, failed, stopped, or kept by choice).
    bool OverwriteOne(const TargetFile& target, int folderFd, const std::string& name,
                      FolderBatch& batch);

    // A file already overwritten met again under another name: with Delete that name goes too.
    // Answers as OverwriteOne.
    bool MetAgain(const FileInFolder& file);

    // The job that only removes: the file goes when the plan lists it as removable and not as
    // one to spare. Answers as OverwriteOne.
    bool RemoveOnly(const FileInFolder& file);

    // Before the run: makes the file writable when asked, tells its notes, and judges its
    // storage, warning once per file system and reason. Answers the verdict, when there is one.
    std::optional<StorageVerdict> Prepare(const FileInFolder& file);

    // Target's length as its name in its folder (or its path) shows it now; 0 when it cannot be
    // looked up.
    static std::uint64_t LengthOf(const TargetFile& target);

    // Tells the view that target's run begins; length is target's.
    void BeginRun(const TargetFile& target, std::uint64_t length);

    // What the run ended as result did with file, whose storage was judged as storage and whose
    // length was length: counted, told and recorded, and with Delete its name put into its batch.
    // Answers as OverwriteOne.
    bool AfterRun(const FileInFolder& file, const RunResult& result,
                  const std::optional<StorageVerdict>& storage, std::uint64_t length);

    // Whether file, of length bytes, waits in its batch to share the flushes of its passes with
    // the folder's other small files. Files with other names, reached through a link or outside a
    // folder, and the zeros after the chosen passes keep a run of their own.
    bool SharesFlushes(const FileInFolder& file, std::uint64_t length) const;

    // Overwrites the small files waiting in batch, pass by pass: every file's pass written, then
    // one flush of the file system for them all, then the next pass. Each file is then told,
    // counted and recorded in turn as OverwriteOne tells a file of its own, its run's events
    // included; a stop is told for each file by the passes it has complete, and files not begun
    // as not begun.
    void RunSmallFiles(FolderBatch& batch);

    // Prepares file, judges its storage and opens it; false when it goes no further (refused,
    // empty, failed, stopped before writing).
    bool BeginShared(SharedFlushFile& file, FolderBatch& batch);

    // One flush for each file system under written, whose pass is then held, or lost for them
    // all when that flush failed.
    static void HoldPass(const std::vector<SharedFlushFile*>& written);

    // Tells, counts and records file once its batch is done with it. Answers as OverwriteOne.
    bool TellShared(SharedFlushFile& file, FolderBatch& batch);

    // The request for target's run of the chosen passes.
    OverwriteRequest RequestFor(const TargetFile& target) const;

    // A run that ended stopped, failed or on an empty file (removed with Delete); record is its
    // record. Answers as OverwriteOne.
    bool Unfinished(const FileInFolder& file, const RunResult& result, TargetRecord record,
                    const std::optional<FileState>& lastPass);

    // A run that wrote every pass: counted, and with Delete removed. Answers as OverwriteOne.
    bool Completed(const FileInFolder& file, const RunResult& result, bool keepsOldContents,
                   std::uint64_t length, TargetRecord record,
                   const std::optional<FileState>& lastPass);

    // The state of target as its run left it, looked up by its name in its folder (or by its path
    // without one); nothing when the name no longer leads to it.
    static std::optional<FileState> StateAfterRun(const TargetFile& target, int folderFd,
                                                  const std::string& name);

    // Removes target's name, in batch when its folder is open (folderFd), else at once. Once it
    // is gone, done is told. record is the target's record (kNoRecord: none), told how the
    // deletion went. lastPass, when known, is the file's state after its run: a file found
    // otherwise is left whole.
    bool Remove(const TargetFile& target, int folderFd, const std::string& name, FolderBatch& batch,
                Counted count, JobEventKind done, std::size_t record,
                const std::optional<FileState>& lastPass = std::nullopt);

    // The name at path (of target, when it is an overwritten file) is gone as erased says: told,
    // counted and recorded.
    void Removed(const std::string& path, JobEventKind done, SpecialKind special,
                 const TargetFile* target, const ErasedName& erased, Counted count,
                 std::size_t record);

    // The stop met target at point; the first stop is the job's.
    void RecordStop(const std::string& path, StopPoint point, std::int64_t pass,
                    std::int64_t passesComplete);

    // The stop met the job between targets: path, the next one, was not begun. Its record says so.
    void StoppedBefore(const std::string& path);

    // A file emptied and removed at once, without the rest of its renames, on a stop. The first
    // such file is the job's stop; a later one gets its own line.
    void StoppedDeleting(const std::string& path, std::size_t record, const ErasedName& erased);

    // The name of the file at path stays, for failure's reason. erased, when given, is what was
    // done to the file all the same (emptied): it is told and recorded, never hidden behind the
    // failure.
    void NotDeleted(const std::string& path, const DeletionFailure& failure, std::size_t record,
                    const ErasedName* erased = nullptr);

    void Count(Counted count);

    void FlushIfFull(FolderBatch& batch);

    // One file alone takes the one-file deletion, whose steps (each rename flushed on its own)
    // cost nothing more for one name; more names go in rounds.
    std::vector<NameOutcome> EraseAll(int folderFd, const std::vector<NameToErase>& names);

    void Flush(FolderBatch& batch);

    // What the job erases names through: the context's, or the system's calls.
    FolderOperations& Folders() const {
        return context_.Folders != nullptr ? *context_.Folders : SystemFolderOperations();
    }

    // The one call into the single-file run. The deletion is the job's (batched by folder), not
    // the run's.
    RunResult RunTarget(const TargetFile& target);

    // The file systems' facts, learned once for the whole job.
    StorageFactsMemo storageMemo_;
    const JobOptions& options_;
    const ErasePlan* erasing_;
    const JobSurvey& survey_;
    JobContext& context_;
    JobSummary summary_;
    RandomSource names_;
    std::optional<FileIdentity> workingFolder_;
    // The paths of the walk under way.
    WalkPaths paths_;
    // Files already overwritten that could be met again: those named directly and those with
    // other names. A file with one name met in a walk cannot come again, so it is not kept, and
    // the set stays small in a tree of millions.
    std::unordered_set<FileIdentity, IdentityHash> done_;
    std::set<std::pair<std::uint64_t, int>> warned_;
    // The folders of the walk, innermost last, each with the names waiting to be erased in it.
    std::vector<FolderBatch> folders_;
    // The folder of the files named directly, while consecutive ones share it.
    FolderBatch direct_;
    std::uint64_t number_ = 0;
    std::uint64_t bytesBefore_ = 0;
    // The records of the targets whose names wait in batches, by key, until their deletion is
    // told; every other record goes to the sink at once.
    std::map<std::size_t, TargetRecord> open_;
    std::size_t nextRecord_ = 0;
    // While a small file of a batch is prepared: where its lines wait until its turn is told.
    std::vector<JobEvent>* heldLines_ = nullptr;
    // While a small file whose passes were all written before its batch met a stop is told: it
    // is deleted as a file whose run ended before the stop is.
    bool passesBeforeStop_ = false;
};

}  // namespace velloran::job_detail
