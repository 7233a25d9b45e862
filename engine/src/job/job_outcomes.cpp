#include <algorithm>

#include "job_runner.h"
#include "velloran/run/run_texts.h"

namespace velloran::job_detail {

void Job::Tell(const JobEvent& event) {
    if (heldLines_ != nullptr) {
        heldLines_->push_back(event);
        return;
    }
    context_.View.Event(event);
}

void Job::Tell(JobEventKind kind, const std::string& path, const std::string& words) {
    JobEvent event;
    event.Kind = kind;
    event.Path = path;
    event.Words = words;
    Tell(event);
}

void Job::Refuse(const std::string& path, JobRefusal why, const std::string& words,
                 std::optional<FileIdentity> identity, std::optional<StorageVerdict> storage) {
    JobEvent event;
    event.Kind = JobEventKind::Refused;
    event.Path = path;
    event.Refusal = why;
    event.Words = words;
    Tell(event);
    ++summary_.Refused;
    TargetRecord refused;
    refused.Path = path;
    refused.Identity = identity;
    refused.Storage = std::move(storage);
    refused.Outcome = TargetOutcome::Refused;
    refused.Message = JobEventLines(event).front();
    HandOver(std::move(refused));
}

void Job::HandOver(TargetRecord record) {
    if (context_.Records != nullptr) {
        record.Deletion.Asked = options_.Delete;
        context_.Records->Add(std::move(record));
    }
}

std::size_t Job::HoldRecord(TargetRecord record) {
    if (context_.Records == nullptr) {
        return kNoRecord;
    }
    record.Deletion.Asked = options_.Delete;
    open_.emplace(nextRecord_, std::move(record));
    return nextRecord_++;
}

TargetRecord* Job::Record(std::size_t key) {
    const auto found = open_.find(key);
    return found == open_.end() ? nullptr : &found->second;
}

void Job::RecordDeletion(std::size_t index, TargetOutcome outcome,
                         const std::vector<std::string>& lines, const ErasedName* erased,
                         const DeletionFailure* failure) {
    TargetRecord* record = Record(index);
    if (record == nullptr) {
        return;
    }
    record->Deletion.Asked = true;
    record->Deletion.Removed = erased != nullptr;
    if (erased != nullptr) {
        record->Deletion.Erased = *erased;
    }
    if (failure != nullptr) {
        record->Deletion.Problem = DeletionFailureText(*failure);
        record->Deletion.Operation = failure->Operation;
        record->Deletion.Offset = failure->Offset;
        record->Deletion.Errno = failure->Errno;
    }
    record->Outcome = outcome;
    // What the run said, then what the deletion said.
    for (const std::string& line : lines) {
        record->Message = record->Message.empty() ? line : record->Message + " " + line;
    }
    context_.Records->Add(std::move(*record));
    open_.erase(index);
}

void Job::ListNotDone(const FileIdentity& identity) {
    if (options_.ListRemovable) {
        summary_.NotDone.push_back(identity);
    }
}

void Job::ListRemovable(const FileIdentity& identity) {
    if (options_.ListRemovable) {
        summary_.Removable.push_back(identity);
    }
}

bool Job::StillRemovable(const std::string& path, const FileIdentity& identity) {
    if (erasing_ == nullptr ||
        std::binary_search(erasing_->Removable.begin(), erasing_->Removable.end(), identity,
                           IdentityBefore)) {
        return true;
    }
    Refuse(path, JobRefusal::NotOverwritten);
    return false;
}

void Job::RecordStop(const std::string& path, StopPoint point, std::int64_t pass,
                     std::int64_t passesComplete) {
    if (summary_.Stopped) {
        return;
    }
    summary_.Stopped = true;
    summary_.StoppedPath = path;
    summary_.StoppedAt = point;
    summary_.StoppedPass = pass;
    summary_.StoppedPassesComplete = passesComplete;
    summary_.StoppedPasses = FilePasses();
}

void Job::StoppedBefore(const std::string& path) {
    if (summary_.Stopped) {
        return;
    }
    RecordStop(path, StopPoint::BeforeWriting, 0, 0);
    TargetRecord stopped;
    stopped.Path = path;
    stopped.Outcome = TargetOutcome::Stopped;
    stopped.Message = StoppedText(StopPoint::BeforeWriting, 0, FilePasses());
    HandOver(std::move(stopped));
}

void Job::Count(Counted count) {
    if (count == Counted::Nothing) {
        return;
    }
    ++(count == Counted::Complete ? summary_.Complete : summary_.MaySurvive);
    context_.View.FilesComplete(summary_.Done());
}

}  // namespace velloran::job_detail
