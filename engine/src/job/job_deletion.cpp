/*
 * Deletes files once they are overwritten, together with the folders and special names queued
 * beside them, and reports how each one ended. Remove either queues a name in its folder's batch
 * or deletes it at once. Flush later erases a whole batch through EraseAll and hands each outcome
 * to Removed, StoppedDeleting or NotDeleted, which update the events, the summary and the records.
 * A queued name has therefore no outcome until its batch is flushed.
 */
#include <unistd.h>

#include "job_runner.h"
#include "velloran/erase/target_deletion.h"
#include "velloran/run/run_texts.h"

namespace velloran::job_detail {

void Job::CloseDirectBatch() {
    if (direct_.OwnsFd) {
        ::close(direct_.Fd);
    }
    // The fresh batch discards names still waiting in the old one, so flush before calling this.
    direct_ = FolderBatch{};
}

bool Job::Remove(const TargetFile& target, int folderFd, const std::string& name,
                 FolderBatch& batch, Counted count, JobEventKind done, std::size_t record,
                 const std::optional<FileState>& lastPass) {
    // Only a file reached without a link, in a folder that is open, can wait for the batch. True
    // then means queued, not deleted: a later failure shows up in Flush, which marks the batch as
    // having left something.
    if (folderFd >= 0 && !target.ViaLink) {
        batch.Names.push_back({{name, target.Identity, NameKind::File, lastPass},
                               target.Path,
                               done,
                               SpecialKind::Link,
                               count,
                               record});
        return true;
    }
    ErasedName erased;
    try {
        erased = DeleteOverwrittenTarget(
            context_.Files, target, [this] { return StopDeleting(); }, Folders());
    } catch (const NameLeft& failure) {
        // NameLeft also carries how far the erasing had come, which the report keeps.
        NotDeleted(target.Path, failure.Failure(), record, &failure.Erased());
        return false;
    } catch (const FileError& failure) {
        NotDeleted(target.Path, FailureOf(failure), record);
        return false;
    }
    summary_.Removed = true;
    if (erased.Stopped) {
        StoppedDeleting(target.Path, record, erased);
        return false;
    }
    Removed(target.Path, done, SpecialKind::Link, &target, erased, count, record);
    return true;
}

void Job::Removed(const std::string& path, JobEventKind done, SpecialKind special,
                  const TargetFile* target, const ErasedName& erased, Counted count,
                  std::size_t record) {
    JobEvent event;
    event.Kind = done;
    event.Path = path;
    event.Special = special;
    event.Erased = erased;
    if (target != nullptr && target->ViaLink) {
        event.LinkedFile = target->FinalPath;
    }
    Tell(event);
    Count(count);
    if (done == JobEventKind::FolderRemoved && context_.Records != nullptr) {
        context_.Records->FolderRemoved(path);
    }
    // The outcome reached by the overwriting stays as it is; only the deletion is added to the
    // record.
    if (const TargetRecord* held = Record(record)) {
        RecordDeletion(record, held->Outcome, JobEventLines(event), &erased, nullptr);
    }
}

void Job::StoppedDeleting(const std::string& path, std::size_t record, const ErasedName& erased) {
    JobEvent event;
    event.Kind = JobEventKind::StoppedDeleting;
    event.Path = path;
    event.Passes = FilePasses();
    RecordDeletion(record, TargetOutcome::Stopped, JobEventLines(event), &erased, nullptr);
    // The summary keeps the first stop alone. When one stop catches several names of a batch, the
    // later ones each get an event instead.
    if (!summary_.Stopped) {
        summary_.Written = true;
        RecordStop(path, StopPoint::Deleting, FilePasses(), FilePasses());
        return;
    }
    Tell(event);
}

void Job::NotDeleted(const std::string& path, const DeletionFailure& failure, std::size_t record,
                     const ErasedName* erased) {
    JobEvent event;
    event.Kind = JobEventKind::NotDeleted;
    event.Path = path;
    event.Failure = failure;
    if (erased != nullptr) {
        event.Erased = *erased;
    }
    Tell(event);
    ++summary_.Failed;
    // Joined with the earlier value, so a failure that emptied nothing does not clear what an
    // earlier file set.
    summary_.Written = summary_.Written || event.Erased.Emptied;
    // Before RecordDeletion, which hands the record on.
    if (TargetRecord* held = Record(record); held != nullptr && erased != nullptr) {
        // Stored here because the call below passes no erased state.
        held->Deletion.Erased = *erased;
    }
    RecordDeletion(record, TargetOutcome::Failed, JobEventLines(event), nullptr, &failure);
}

void Job::FlushIfFull(FolderBatch& batch) {
    if (batch.Small.size() >= kSharedFlushFiles || batch.SmallBytes >= kSharedFlushBytes) {
        RunSmallFiles(batch);
    }
    // Tested second because running the small files can add their names to this batch.
    if (batch.Names.size() >= kBatchLimit) {
        Flush(batch);
    }
}

// Gives one outcome for each name, in the order of names, which Flush relies on to match them by
// index. A single file takes the direct call, whose exceptions are turned into the same kind of
// outcome; a lone folder or special name still takes the group call.
std::vector<NameOutcome> Job::EraseAll(int folderFd, const std::vector<NameToErase>& names) {
    if (names.size() != 1 || names[0].Kind != NameKind::File) {
        return EraseNamesInFolder(
            folderFd, names, names_, [this] { return StopDeleting(); }, Folders());
    }
    std::vector<NameOutcome> outcome(1);
    try {
        outcome[0].Erased = EraseNameAndDelete(
            folderFd, names[0].Name, names[0].Identity, names_, [this] { return StopDeleting(); },
            names[0].LastPass, Folders());
    } catch (const NameLeft& error) {
        outcome[0].Failure = error.Failure();
        outcome[0].Erased = error.Erased();
    } catch (const FileError& error) {
        outcome[0].Failure = FailureOf(error);
    }
    return outcome;
}

void Job::Flush(FolderBatch& batch) {
    // The small files go first: their names join the batch once they are overwritten.
    RunSmallFiles(batch);
    if (batch.Names.empty()) {
        return;
    }
    std::vector<NameToErase> names;
    names.reserve(batch.Names.size());
    for (const PendingName& pending : batch.Names) {
        names.push_back(pending.Name);
    }
    // With the folder lost, nothing is tried: three waiting names give three FolderLost failures,
    // so each is still reported and counted.
    const auto outcome = batch.Fd >= 0
                             ? EraseAll(batch.Fd, names)
                             : std::vector<NameOutcome>(
                                   names.size(), {LeftFor(LeftReason::FolderLost), ErasedName{}});
    for (std::size_t i = 0; i < outcome.size(); ++i) {
        const PendingName& pending = batch.Names[i];
        if (outcome[i].Failure) {
            // FolderDone reads this mark and then leaves the folder itself in place.
            batch.LeftSomething = true;
            if (pending.Name.Kind == NameKind::File) {
                NotDeleted(pending.Path, *outcome[i].Failure, pending.Record, &outcome[i].Erased);
            } else {
                // Folders and special names are queued without a record, so the event and the
                // count are their whole report.
                JobEvent event;
                event.Kind = JobEventKind::NameNotRemoved;
                event.Path = pending.Path;
                event.Failure = outcome[i].Failure;
                Tell(event);
                ++summary_.Failed;
            }
            continue;
        }
        const ErasedName& erased = outcome[i].Erased;
        summary_.Removed = true;
        if (erased.Stopped && pending.Done == JobEventKind::FileDeleted) {
            StoppedDeleting(pending.Path, pending.Record, erased);
            continue;
        }
        // No target is passed, since files reached through a link are not queued and there is no
        // linked file to name.
        Removed(pending.Path, pending.Done, pending.Special, nullptr, erased, pending.Count,
                pending.Record);
    }
    // The batch lives on while its folder is walked; names kept here would be erased and counted
    // again at the next flush.
    batch.Names.clear();
}

}  // namespace velloran::job_detail
