#pragma once

// What a job tells its front ends about each target, as data: which target, what happened to it,
// and the facts behind it (the reason kind of a refusal, the system call, errno and offset of a
// failed deletion, what the deletion did). The words are the engine's, in one place
// (JobEventLines), so that no front end takes a sentence apart and a translation has one place to
// go.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "velloran/erase/refusal_reasons.h"
#include "velloran/target/file_services.h"

namespace velloran {

enum class JobLine {
    // Worth knowing, no fault: a link, other names, a file met twice.
    Note,
    // The old contents may survive, or a storage question could not be answered.
    Warning,
    // How a target ended, when it did what was asked.
    Result,
    // Why a target was refused, failed or was left.
    Error,
};

enum class JobEventKind {
    // Notes.
    // A link, named pipe, socket or device met without Delete: left as it is (Special).
    SpecialLeft,
    // A file already overwritten met again: named twice, through a folder or by another name.
    MetAgain,
    // What the check of a file found worth knowing (Words: its other names, the file a link leads
    // to).
    TargetNote,
    // A folder that stays because something inside it was left.
    FolderStays,
    // A folder that stays because it is, or holds, the program's working folder.
    WorkingFolderStays,
    // A link, named pipe, socket or device whose name was removed (Special, Erased).
    SpecialRemoved,
    // An emptied folder removed (Erased).
    FolderRemoved,

    // Warnings (Words: the words of the check that gave them).
    // The file could not be made writable before its overwrite.
    NotMadeWritable,
    // The storage keeps, or may keep, the old contents.
    StorageWarning,
    // The extent check found the passes written elsewhere, or could not tell.
    PlacementWarning,

    // Results (Erased: what the deletion did).
    // An overwritten file deleted (LinkedFile: the file a link named by the user led to).
    FileDeleted,
    // An empty file deleted, with nothing to overwrite.
    EmptyFileDeleted,
    // A file removed by a job that only removes (EraseJobTargets).
    FileErased,
    // Another name of a file already overwritten, removed.
    OtherNameRemoved,

    // Errors.
    // Not written (Refusal; Words where the refusal is worded by the check that made it).
    Refused,
    // An overwritten file whose name stays (Failure; Erased.Emptied when it was emptied first).
    NotDeleted,
    // A folder, link, pipe, socket or device whose name stays (Failure).
    NameNotRemoved,
    // A file whose deletion a stop cut short after the job had already stopped (Passes).
    StoppedDeleting,
};

// Why a target was refused.
enum class JobRefusal {
    // The check of the named file (Words).
    FileCheck,
    // The walk of a folder left it or could not walk it (Words).
    Walk,
    // A folder named without Recursive.
    FolderNotFile,
    // Its storage keeps the old contents and unsafe storage is refused.
    UnsafeStorage,
    // A job that only removes met a name added or replaced since the overwrite.
    NotOverwritten,
};

// What a name that is neither a file nor a folder is.
enum class SpecialKind { Link, Pipe, Socket, Device };

struct JobEvent {
    JobEventKind Kind = JobEventKind::TargetNote;
    // The target as the job has it: show it with ShownName.
    std::string Path;
    JobRefusal Refusal = JobRefusal::FileCheck;
    SpecialKind Special = SpecialKind::Link;
    // Words made by another part of the engine (a check, the walk, the storage verdict), whole.
    std::string Words;
    ErasedName Erased;
    std::optional<DeletionFailure> Failure;
    // FileDeleted through a link the user named: the file it led to; empty otherwise.
    std::string LinkedFile;
    // StoppedDeleting: the passes of each file.
    std::int32_t Passes = 0;
};

// How much event weighs: a note, a warning, a result or an error.
JobLine LineOf(JobEventKind kind);

// The lines a front end shows for event, in order: one, or for a file that could not be deleted
// what became of it and then why. LF-free, names shown safely. Pure.
std::vector<std::string> JobEventLines(const JobEvent& event);

}  // namespace velloran
