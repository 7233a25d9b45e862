#include <unistd.h>

#include <string_view>

#include "job_runner.h"
#include "velloran/erase/target_deletion.h"
#include "velloran/run/run_texts.h"

namespace velloran::job_detail {

void Job::CloseDirectBatch() {
    if (direct_.OwnsFd) {
        ::close(direct_.Fd);
    }
    direct_ = FolderBatch{};
}

bool Job::Remove(const TargetFile& target, int folderFd, const std::string& name,
                 FolderBatch& batch, Counted count, const std::string& doneText, bool overwritten,
                 std::size_t record, const std::optional<FileState>& lastPass) {
    if (folderFd >= 0 && !target.ViaLink) {
        batch.Names.push_back({{name, target.Identity, NameKind::File, lastPass},
                               target.Path,
                               doneText,
                               count,
                               overwritten ? std::optional<TargetFile>(target) : std::nullopt,
                               record});
        return true;
    }
    ErasedName erased;
    try {
        erased = DeleteOverwrittenTarget(context_.Files, target, [this] { return StopDeleting(); });
    } catch (const EmptiedNotRemoved& failure) {
        NotDeleted(target.Path, failure.what(), record, &failure.Erased());
        return false;
    } catch (const FileError& failure) {
        NotDeleted(target.Path, failure.what(), record);
        return false;
    }
    summary_.Removed = true;
    if (erased.Stopped) {
        StoppedDeleting(target.Path, record, erased);
        return false;
    }
    const std::string line =
        overwritten ? DeletedText(target, erased) : ErasedText(doneText, erased);
    context_.View.Line(target.Path, JobLine::Result, line);
    Count(count);
    if (const TargetRecord* held = Record(record)) {
        RecordDeletion(record, held->Outcome, line, &erased, {});
    }
    return true;
}

std::string Job::ErasedText(const std::string& doneText, const ErasedName& erased) {
    if (erased.NameErased) {
        return doneText;
    }
    std::string text = doneText;
    for (const auto& [claim, plain] :
         {std::pair<std::string_view, std::string_view>{", its name erased.", "."},
          {"; its name was erased and removed.", "; its name was removed."}}) {
        if (text.ends_with(claim)) {
            text.replace(text.size() - claim.size(), claim.size(), plain);
        }
    }
    return text + " " + kNameNotErasedNote;
}

void Job::StoppedDeleting(const std::string& path, std::size_t record, const ErasedName& erased) {
    RecordDeletion(record, TargetOutcome::Stopped,
                   StoppedText(StopPoint::Deleting, FilePasses(), FilePasses()), &erased, {});
    if (!summary_.Stopped) {
        summary_.Written = true;
        RecordStop(path, StopPoint::Deleting, FilePasses(), FilePasses());
        return;
    }
    context_.View.Line(path, JobLine::Error,
                       StoppedText(StopPoint::Deleting, FilePasses(), FilePasses()));
}

void Job::NotDeleted(const std::string& path, const std::string& reason, std::size_t record,
                     const ErasedName* erased) {
    const bool emptied = erased != nullptr && erased->Emptied;
    const char* const text = emptied ? kEmptiedNotDeletedText : kNotDeletedText;
    context_.View.Line(path, JobLine::Error, text);
    context_.View.Line(path, JobLine::Error, reason);
    ++summary_.Failed;
    summary_.Written = summary_.Written || emptied;
    // Before RecordDeletion, which hands the record on.
    if (TargetRecord* held = Record(record); held != nullptr && erased != nullptr) {
        held->Deletion.Erased = *erased;
    }
    RecordDeletion(record, TargetOutcome::Failed, std::string(text) + " " + reason, nullptr,
                   reason);
}

void Job::FlushIfFull(FolderBatch& batch) {
    if (batch.Names.size() >= kBatchLimit) {
        Flush(batch);
    }
}

std::vector<NameOutcome> Job::EraseAll(int folderFd, const std::vector<NameToErase>& names) {
    if (names.size() != 1 || names[0].Kind != NameKind::File) {
        return EraseNamesInFolder(folderFd, names, names_, [this] { return StopDeleting(); });
    }
    std::vector<NameOutcome> outcome(1);
    try {
        outcome[0].Erased = EraseNameAndDelete(
            folderFd, names[0].Name, names[0].Identity, names_, [this] { return StopDeleting(); },
            names[0].LastPass);
    } catch (const EmptiedNotRemoved& error) {
        outcome[0].Failure = error.what();
        outcome[0].Erased = error.Erased();
    } catch (const FileError& error) {
        outcome[0].Failure = error.what();
    }
    return outcome;
}

void Job::Flush(FolderBatch& batch) {
    if (batch.Names.empty()) {
        return;
    }
    std::vector<NameToErase> names;
    names.reserve(batch.Names.size());
    for (const PendingName& pending : batch.Names) {
        names.push_back(pending.Name);
    }
    const auto outcome = batch.Fd >= 0
                             ? EraseAll(batch.Fd, names)
                             : std::vector<NameOutcome>(names.size(), {kLostFolderNote, {}});
    for (std::size_t i = 0; i < outcome.size(); ++i) {
        const PendingName& pending = batch.Names[i];
        if (outcome[i].Failure) {
            batch.LeftSomething = true;
            if (pending.Name.Kind == NameKind::File) {
                NotDeleted(pending.Path, *outcome[i].Failure, pending.Record, &outcome[i].Erased);
            } else {
                context_.View.Line(pending.Path, JobLine::Error, *outcome[i].Failure);
                ++summary_.Failed;
            }
            continue;
        }
        const ErasedName& erased = outcome[i].Erased;
        summary_.Removed = true;
        if (erased.Stopped && pending.Overwritten) {
            StoppedDeleting(pending.Path, pending.Record, erased);
            continue;
        }
        const std::string line = pending.Overwritten ? DeletedText(*pending.Overwritten, erased)
                                                     : ErasedText(pending.DoneText, erased);
        context_.View.Line(pending.Path,
                           pending.Name.Kind == NameKind::File ? JobLine::Result : JobLine::Note,
                           line);
        Count(pending.Count);
        if (const TargetRecord* held = Record(pending.Record)) {
            RecordDeletion(pending.Record, held->Outcome, line, &erased, {});
        }
    }
    batch.Names.clear();
}

}  // namespace velloran::job_detail
