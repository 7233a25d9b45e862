#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "job_runner.h"
#include "velloran/erase/refusal_reasons.h"
#include "velloran/fill/fill_pattern.h"
#include "velloran/run/overwrite_request.h"
#include "velloran/run/run_texts.h"
#include "velloran/target/pinned_open.h"
#include "velloran/target/posix_calls.h"
#include "velloran/target/target_storage.h"
#include "velloran/text/translation.h"

namespace velloran::job_detail {

namespace {

// Adds the owner's write permission to the file name in folderFd when it lacks it and the user
// owns the file or is root. Returns the reason when it could not.
std::optional<std::string> MakeWritable(int folderFd, const std::string& name,
                                        const FileIdentity& expected) {
    struct stat info {};
    if (::fstatat(folderFd, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
        return std::string(std::strerror(errno));
    }
    if (!S_ISREG(info.st_mode) || IdentityOf(info) != expected) {
        return Tr(kNameNoLongerBelongs);
    }
    if ((info.st_mode & S_IWUSR) != 0) {
        return std::nullopt;
    }
    if (::geteuid() != 0 && info.st_uid != ::geteuid()) {
        return Tr("The file is read-only and belongs to another user.");
    }
    if (::fchmodat(folderFd, name.c_str(), (info.st_mode & 07777) | S_IWUSR, AT_SYMLINK_NOFOLLOW) !=
        0) {
        return std::string(std::strerror(errno));
    }
    return std::nullopt;
}

}  // namespace

void Job::DirectFile(const std::string& path) {
    auto checked = CheckTargetFile(path);
    if (const auto* refusal = std::get_if<RequestRefusal>(&checked)) {
        Refuse(path, JobRefusal::FileCheck, refusal->Message);
        return;
    }
    const TargetFile& target = std::get<TargetFile>(checked);
    const auto [folder, name] = SplitPath(target.FinalPath);
    // A link's own name goes with the file: that deletion stays the single-file one.
    if (target.ViaLink) {
        FlushDirect();
        FolderBatch none;
        OverwriteOne(target, -1, name, none);
        return;
    }
    if (direct_.Fd < 0 || direct_.FolderPath != folder) {
        FlushDirect();
        CloseDirectBatch();
        if (options_.Delete || options_.MakeWritable) {
            // Only looked up: removing a name needs no right to read the folder. The folder is
            // the one resolved at the check, free of links.
            direct_.Fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (direct_.Fd < 0) {
                direct_.Fd = OpenFolderPath(folder);
            }
            direct_.OwnsFd = direct_.Fd >= 0;
        }
        direct_.FolderPath = folder;
    }
    OverwriteOne(target, direct_.Fd, name, direct_);
    FlushIfFull(direct_);
}

bool Job::OverwriteOne(const TargetFile& target, int folderFd, const std::string& name,
                       FolderBatch& batch) {
    const FileInFolder file{target, folderFd, name, batch};
    if (done_.count(target.Identity) != 0) {
        return MetAgain(file);
    }
    if (folderFd < 0 || batch.OwnsFd || target.OtherNames > 0) {
        done_.insert(target.Identity);
    }
    if (erasing_ != nullptr) {
        return RemoveOnly(file);
    }
    const std::uint64_t length = LengthOf(target);
    if (SharesFlushes(file, length)) {
        batch.Small.push_back({target, name, length, batch.Names.size()});
        batch.SmallBytes += length;
        return true;
    }
    // The small files met before this one go first: the job keeps the order it meets its files
    // in, and a stop during this file leaves them done, not unbegun.
    RunSmallFiles(batch);
    const std::optional<StorageVerdict> storage = Prepare(file);
    const bool keepsOldContents = storage && storage->Answer == StorageAnswer::NotInPlace;
    if (keepsOldContents && options_.RefuseUnsafe) {
        Refuse(target.Path, JobRefusal::UnsafeStorage, {}, target.Identity, storage);
        ListNotDone(target.Identity);
        return false;
    }
    BeginRun(target, length);
    return AfterRun(file, RunTarget(target), storage, length);
}

bool Job::AfterRun(const FileInFolder& file, const RunResult& result,
                   const std::optional<StorageVerdict>& storage, std::uint64_t length) {
    const TargetFile& target = file.Target;
    const bool keepsOldContents = storage && storage->Answer == StorageAnswer::NotInPlace;
    // What the last pass left, for the deletion to compare with: in a folder the names go
    // together after every file is overwritten, and another program may write in between.
    // Its passes kept the file at length: more bytes found now were added after them.
    std::optional<FileState> lastPass =
        options_.Delete ? StateAfterRun(target, file.FolderFd, file.Name) : std::nullopt;
    if (lastPass) {
        lastPass->Size = length;
    }
    TargetRecord record = RecordOfRun(target, length, options_.Verify, result);
    if (!record.Storage) {
        record.Storage = storage;
    }
    if (result.Ending != RunEnding::Completed) {
        return Unfinished(file, result, std::move(record), lastPass);
    }
    return Completed(file, result, keepsOldContents, length, std::move(record), lastPass);
}

bool Job::MetAgain(const FileInFolder& file) {
    Tell(JobEventKind::MetAgain, file.Target.Path);
    if (options_.Delete && file.FolderFd >= 0) {
        file.Batch.Names.push_back({{file.Name, file.Target.Identity, NameKind::File},
                                    file.Target.Path,
                                    JobEventKind::OtherNameRemoved,
                                    SpecialKind::Link,
                                    Counted::Nothing,
                                    kNoRecord});
        return true;
    }
    return !options_.Delete;
}

bool Job::RemoveOnly(const FileInFolder& file) {
    const TargetFile& target = file.Target;
    if (std::find(erasing_->Spare.begin(), erasing_->Spare.end(), target.Identity) !=
        erasing_->Spare.end()) {
        return false;
    }
    if (!StillRemovable(target.Path, target.Identity)) {
        return false;
    }
    TargetRecord erased;
    erased.Path = target.Path;
    erased.Identity = target.Identity;
    erased.Outcome = TargetOutcome::Complete;
    return Remove(target, file.FolderFd, file.Name, file.Batch, Counted::Complete,
                  JobEventKind::FileErased, HoldRecord(std::move(erased)));
}

std::optional<StorageVerdict> Job::Prepare(const FileInFolder& file) {
    const TargetFile& target = file.Target;
    if (options_.MakeWritable && file.FolderFd >= 0) {
        if (const auto problem = MakeWritable(file.FolderFd, file.Name, target.Identity)) {
            Tell(JobEventKind::NotMadeWritable, target.Path, *problem);
        }
    }
    for (const std::string& note : TargetNotes(target)) {
        Tell(JobEventKind::TargetNote, target.Path, note);
    }
    std::optional<StorageVerdict> storage = JudgeTargetStorage(context_.Files, target);
    if (storage && storage->Answer != StorageAnswer::InPlace) {
        // Once per file system and reason: a folder of ten thousand files on one disk needs
        // the warning once.
        if (warned_.insert({target.Identity.Device, static_cast<int>(storage->Reason)}).second) {
            Tell(JobEventKind::StorageWarning, target.Path, storage->Explanation);
        }
    }
    return storage;
}

std::uint64_t Job::LengthOf(const TargetFile& target) {
    struct stat info {};
    const int looked = target.FolderFd >= 0 ? ::fstatat(target.FolderFd, target.Name.c_str(), &info,
                                                        AT_SYMLINK_NOFOLLOW)
                                            : ::stat(target.FinalPath.c_str(), &info);
    return looked == 0 && info.st_size > 0 ? static_cast<std::uint64_t>(info.st_size) : 0;
}

void Job::BeginRun(const TargetFile& target, std::uint64_t length) {
    ++number_;
    context_.View.BeginFile(target.Path, number_, std::max(survey_.Files, number_), bytesBefore_,
                            length, std::max(survey_.Bytes, bytesBefore_ + length));
    bytesBefore_ += length;
}

bool Job::Unfinished(const FileInFolder& file, const RunResult& result, TargetRecord record,
                     const std::optional<FileState>& lastPass) {
    const TargetFile& target = file.Target;
    switch (result.Ending) {
        case RunEnding::Stopped:
            summary_.Written = summary_.Written || result.Stop != StopPoint::BeforeWriting;
            RecordStop(target.Path, result.Stop, result.Pass, result.PassesComplete);
            record.Message = StoppedText(result.Stop, result.Pass, FilePasses());
            HandOver(std::move(record));
            return false;
        case RunEnding::Failed:
            summary_.Written = summary_.Written || result.Pass > 0;
            ++summary_.Failed;
            ListNotDone(target.Identity);
            HandOver(std::move(record));
            return false;
        case RunEnding::Empty:
            record.Message = std::string(kEmptyFileStatus);
            if (!options_.Delete) {
                ++summary_.Failed;
                ListNotDone(target.Identity);
                HandOver(std::move(record));
                return false;
            }
            record.Outcome = TargetOutcome::Complete;
            return Remove(target, file.FolderFd, file.Name, file.Batch, Counted::Complete,
                          JobEventKind::EmptyFileDeleted, HoldRecord(std::move(record)), lastPass);
        case RunEnding::Completed:
            break;
    }
    return true;
}

bool Job::Completed(const FileInFolder& file, const RunResult& result, bool keepsOldContents,
                    std::uint64_t length, TargetRecord record,
                    const std::optional<FileState>& lastPass) {
    const TargetFile& target = file.Target;
    summary_.Written = true;
    if (!result.PlacementWarning().empty()) {
        Tell(JobEventKind::PlacementWarning, target.Path, Tr(result.PlacementWarning()));
    }
    // Every warning says that old copies survive or may survive, whether the storage keeps
    // them for sure or nobody can tell: such a file is not a plain success.
    const bool mayHaveSurvived = keepsOldContents || result.Old != OldContents::Overwritten;
    const Counted count = mayHaveSurvived ? Counted::MaySurvive : Counted::Complete;
    ListRemovable(target.Identity);
    record.Outcome = mayHaveSurvived ? TargetOutcome::MaySurvive : TargetOutcome::Complete;
    record.Message = ClosingText(static_cast<std::int64_t>(length), options_.Passes,
                                 PatternCatalogue(options_.Pattern).ListLabel, context_.Numbers) +
                     ClosingNotes(result.ToldPlacement(), result.ToldReadBack(), mayHaveSurvived);
    if (!options_.Delete) {
        Count(count);
        HandOver(std::move(record));
        return true;
    }
    // A stop asked for once the passes were done leaves the file where it is.
    if (Stopping() && !passesBeforeStop_) {
        RecordStop(target.Path, StopPoint::BeforeDeleting, result.Pass, FilePasses());
        record.Outcome = TargetOutcome::Stopped;
        record.Message = StoppedText(StopPoint::BeforeDeleting, result.Pass, FilePasses());
        HandOver(std::move(record));
        return false;
    }
    return Remove(target, file.FolderFd, file.Name, file.Batch, count, JobEventKind::FileDeleted,
                  HoldRecord(std::move(record)), lastPass);
}

std::optional<FileState> Job::StateAfterRun(const TargetFile& target, int folderFd,
                                            const std::string& name) {
    struct stat info {};
    const int looked = folderFd >= 0 ? ::fstatat(folderFd, name.c_str(), &info, AT_SYMLINK_NOFOLLOW)
                                     : ::stat(target.FinalPath.c_str(), &info);
    if (looked != 0 || !S_ISREG(info.st_mode) || IdentityOf(info) != target.Identity) {
        return std::nullopt;
    }
    return StateOf(info);
}

OverwriteRequest Job::RequestFor(const TargetFile& target) const {
    OverwriteRequest request;
    request.File = target;
    request.Passes = options_.Passes;
    request.Pattern = options_.Pattern;
    request.CustomBytes = options_.CustomBytes;
    request.Verify = options_.Verify && !options_.FinalZeros;
    return request;
}

RunResult Job::RunTarget(const TargetFile& target) {
    const OverwriteRequest request = RequestFor(target);
    RunContext run = context_.As<OverwriteView>();
    RunResult result = OverwriteFile(request, run);
    if (!options_.FinalZeros || !result.Completed()) {
        return result;
    }
    OverwriteRequest zeros = request;
    zeros.Passes = 1;
    zeros.Pattern = PatternZeros;
    zeros.CustomBytes.clear();
    zeros.Verify = options_.Verify;
    RunResult final = OverwriteFile(zeros, run);
    // The record lists every pass, the chosen ones and then the zeros.
    final.PassPlacements.insert(final.PassPlacements.begin(), result.PassPlacements.begin(),
                                result.PassPlacements.end());
    if (!final.Completed()) {
        // The zeros are the file's last pass, after the chosen ones, which were written
        // before they began.
        final.Pass = options_.Passes + std::max<std::int64_t>(final.Pass, 1);
        final.PassesComplete = options_.Passes + final.PassesComplete;
        if (final.Stop == StopPoint::BeforeWriting) {
            final.Stop = StopPoint::Writing;
        }
        return final;
    }
    final.PassesComplete = options_.Passes + 1;
    if (result.Old == OldContents::MaySurvive) {
        final.Old = result.Old;
        final.Placement = result.Placement;
        final.NoMapToCheck = result.NoMapToCheck;
    }
    return final;
}

}  // namespace velloran::job_detail
