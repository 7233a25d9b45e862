#pragma once

// What a job keeps of each target for a record of what was erased (report/): the facts the run and
// the deletion found, in plain values, without the words of any front end. A job keeps them only
// when asked (JobContext::Records), so that a tree of millions of files costs nothing extra
// otherwise, and hands each over as soon as its target is done, so that a front end that writes
// them out as they come holds none of them.

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "velloran/run/overwrite_run.h"
#include "velloran/space/free_space_record.h"
#include "velloran/storage/file_extents.h"
#include "velloran/storage/storage_verdict.h"
#include "velloran/target/file_services.h"
#include "velloran/target/target_file.h"

namespace velloran {

// How one target ended, as the job's summary counts it.
enum class TargetOutcome {
    // Overwritten (and removed, when asked); nothing says that the old contents survive.
    Complete,
    // Overwritten (and removed, when asked), but the old contents survive or may survive.
    MaySurvive,
    // Written in part or not at all after an error, or overwritten but not removed.
    Failed,
    // Not written: the input check, the storage refusal, a mount point, a special file.
    Refused,
    // The stop request met this target.
    Stopped,
};

// What the deletion of an overwritten file did.
struct DeletionRecord {
    // The job was asked to remove the file (or the user said yes afterwards).
    bool Asked = false;
    // The name is gone.
    bool Removed = false;
    // Removed: what the removal did besides (renames, emptied, other names left, cut short).
    ErasedName Erased;
    // Not removed while asked: why (the error's description); empty when a stop or an earlier
    // failure left it undone.
    std::string Problem;
    // When a system call kept the name: which ("unlinkat", "syncfs", ...), the file offset it
    // worked at where it had one, and its errno value. Empty, nothing and 0 otherwise.
    std::string Operation;
    std::optional<std::int64_t> Offset;
    int Errno = 0;
};

struct TargetRecord {
    // The path as the job has it (bytes, not necessarily UTF-8).
    std::string Path;
    // The file named, when the job got as far as finding it.
    std::optional<FileIdentity> Identity;
    // The file's length when its run began; nothing when it was not looked at.
    std::optional<std::uint64_t> Size;
    // The storage under the file, as judged before its run.
    std::optional<StorageVerdict> Storage;
    // For each pass written through and flushed: whether its data stayed on the blocks that held
    // the old contents (CompareExtents against the map taken before the first pass).
    std::vector<ExtentChange> PassPlacements;
    // The file system keeps no map of where its data lies (memory): no check was possible, and
    // none is needed.
    bool NoMapToCheck = false;
    // The passes asked for, and those written from the first byte to the last.
    std::int64_t PassesComplete = 0;
    bool VerifyAsked = false;
    ReadBackResult ReadBack = ReadBackResult::NotRun;
    std::optional<std::int64_t> FirstDifference;
    // Why the reading back could not be done, when it could not.
    std::string ReadBackProblem;
    DeletionRecord Deletion;
    TargetOutcome Outcome = TargetOutcome::Failed;
    // What the user was told about the target's end, in the program's words.
    std::string Message;
    // When a system call ended the target's run: which ("write", "fdatasync", ...), the file
    // offset it worked at where it had one, and its errno value. Empty, nothing and 0 otherwise.
    std::string Operation;
    std::optional<std::int64_t> Offset;
    int Errno = 0;

    // A free-space target (RunFreeSpaceJob): Path is the folder given, Identity the folder, and
    // this what the wipe found and did. Nothing for a file, link or folder of a file job.
    std::optional<FreeSpaceRecord> FreeSpace;
};

// Where a job hands the record of each target it is done with, in the order they end.
class RecordSink {
public:
    virtual ~RecordSink() = default;
    // Called once per target, with its final record. May throw only for memory.
    virtual void Add(TargetRecord record) = 0;
    // Called once per folder the job removed (its path as the job has it), after the names it
    // held. Folders are no targets of their own, but a record of what went names them. May throw
    // only for memory.
    virtual void FolderRemoved(const std::string& path) { static_cast<void>(path); }
};

// A sink that keeps every record: for a front end that needs them all at the end (the window's
// report, which the deletion after its question amends).
class RecordList final : public RecordSink {
public:
    void Add(TargetRecord record) override { Records.push_back(std::move(record)); }
    void FolderRemoved(const std::string& path) override { RemovedFolders.push_back(path); }
    std::vector<TargetRecord> Records;
    std::vector<std::string> RemovedFolders;
};

// The record of one run of OverwriteFile on target, whose length was length when it began: its
// storage, passes and reading back (the job adds the deletion). Outcome and Message are set from
// the result (Complete or MaySurvive by result.Old and storage; Failed, Stopped) but the job or
// the front end may sharpen them; a failure's message says where and why (FailurePlace), and its
// system call, offset and errno are kept apart. Pure.
TargetRecord RecordOfRun(const TargetFile& target, std::uint64_t length, bool verifyAsked,
                         const RunResult& result);

}  // namespace velloran
