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
        return std::string(kNameNoLongerBelongs);
    }
    if ((info.st_mode & S_IWUSR) != 0) {
        return std::nullopt;
    }
    if (::geteuid() != 0 && info.st_uid != ::geteuid()) {
        return std::string("The file is read-only and belongs to another user.");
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
        Refuse(path, refusal->Message);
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
    const bool tracked = folderFd < 0 || batch.OwnsFd || target.OtherNames > 0;
    if (done_.count(target.Identity) != 0) {
        Note(target.Path, kNamedTwiceNote);
        if (options_.Delete && folderFd >= 0) {
            batch.Names.push_back({{name, target.Identity, NameKind::File},
                                   target.Path,
                                   kOtherNameDeletedText,
                                   Counted::Nothing,
                                   std::nullopt});
            return true;
        }
        return !options_.Delete;
    }
    if (tracked) {
        done_.insert(target.Identity);
    }
    if (options_.EraseOnly) {
        if (std::find(options_.Keep.begin(), options_.Keep.end(), target.Identity) !=
            options_.Keep.end()) {
            return false;
        }
        if (!StillRemovable(target.Path, target.Identity)) {
            return false;
        }
        TargetRecord erased;
        erased.Path = target.Path;
        erased.Identity = target.Identity;
        erased.Outcome = TargetOutcome::Complete;
        return Remove(target, folderFd, name, batch, Counted::Complete, kErasedText, false,
                      KeepOpen(std::move(erased)));
    }
    if (options_.MakeWritable && folderFd >= 0) {
        if (const auto problem = MakeWritable(folderFd, name, target.Identity)) {
            context_.View.Line(target.Path, JobLine::Warning,
                               "Could not make the file writable: " + *problem);
        }
    }
    for (const std::string& note : TargetNotes(target)) {
        Note(target.Path, note);
    }
    const std::optional<StorageVerdict> storage = JudgeTargetStorage(context_.Files, target);
    const bool keepsOldContents = storage && storage->Answer == StorageAnswer::NotInPlace;
    if (storage && storage->Answer != StorageAnswer::InPlace) {
        // Once per file system and reason: a folder of ten thousand files on one disk needs
        // the warning once.
        if (warned_.insert({target.Identity.Device, static_cast<int>(storage->Reason)}).second) {
            context_.View.Line(target.Path, JobLine::Warning, storage->Explanation);
        }
    }
    if (keepsOldContents && options_.RefuseUnsafe) {
        Refuse(target.Path, kUnsafeRefusal, target.Identity, storage);
        KeepForLater(target.Identity);
        return false;
    }

    struct stat info {};
    const int looked = target.FolderFd >= 0 ? ::fstatat(target.FolderFd, target.Name.c_str(), &info,
                                                        AT_SYMLINK_NOFOLLOW)
                                            : ::stat(target.FinalPath.c_str(), &info);
    const std::uint64_t length =
        looked == 0 && info.st_size > 0 ? static_cast<std::uint64_t>(info.st_size) : 0;
    ++number_;
    context_.View.BeginFile(target.Path, number_, std::max(survey_.Files, number_), bytesBefore_,
                            length, std::max(survey_.Bytes, bytesBefore_ + length));
    bytesBefore_ += length;
    const RunResult result = RunTarget(target);
    // What the last pass left, for the deletion to compare with: in a folder the names go
    // together after every file is overwritten, and another program may write in between.
    // Its passes kept the file at length: more bytes found now were added after them.
    std::optional<FileState> lastPass =
        options_.Delete ? StateAfterRun(target, folderFd, name) : std::nullopt;
    if (lastPass) {
        lastPass->Size = length;
    }
    TargetRecord kept = RecordOfRun(target, length, options_.Verify, result);
    if (!kept.Storage) {
        kept.Storage = storage;
    }
    switch (result.Ending) {
        case RunEnding::Stopped:
            summary_.Written = summary_.Written || result.Stop != StopPoint::BeforeWriting;
            RecordStop(target.Path, result.Stop, result.Pass, result.PassesComplete);
            kept.Message = StoppedText(result.Stop, result.Pass, FilePasses());
            Keep(std::move(kept));
            return false;
        case RunEnding::Failed:
            summary_.Written = summary_.Written || result.Pass > 0;
            ++summary_.Failed;
            KeepForLater(target.Identity);
            Keep(std::move(kept));
            return false;
        case RunEnding::Empty:
            kept.Message = std::string(kEmptyFileStatus);
            if (!options_.Delete) {
                ++summary_.Failed;
                KeepForLater(target.Identity);
                Keep(std::move(kept));
                return false;
            }
            kept.Outcome = TargetOutcome::Complete;
            return Remove(target, folderFd, name, batch, Counted::Complete, kEmptyDeletedText,
                          false, KeepOpen(std::move(kept)), lastPass);
        case RunEnding::Completed:
            break;
    }
    summary_.Written = true;
    if (!result.PlacementWarning().empty()) {
        context_.View.Line(target.Path, JobLine::Warning, std::string(result.PlacementWarning()));
    }
    // Every warning says that old copies survive or may survive, whether the storage keeps
    // them for sure or nobody can tell: such a file is not a plain success.
    const bool mayHaveSurvived = keepsOldContents || result.Old != OldContents::Overwritten;
    const Counted count = mayHaveSurvived ? Counted::MaySurvive : Counted::Complete;
    ListRemovable(target.Identity);
    kept.Outcome = mayHaveSurvived ? TargetOutcome::MaySurvive : TargetOutcome::Complete;
    kept.Message = ClosingText(static_cast<std::int64_t>(length), options_.Passes,
                               PatternCatalogue(options_.Pattern).ListLabel, context_.Numbers) +
                   ClosingNotes(result.ToldPlacement(), result.ToldReadBack(), mayHaveSurvived);
    if (!options_.Delete) {
        Count(count);
        Keep(std::move(kept));
        return true;
    }
    // A stop asked for once the passes were done leaves the file where it is.
    if (Stopping()) {
        RecordStop(target.Path, StopPoint::BeforeDeleting, result.Pass, FilePasses());
        kept.Outcome = TargetOutcome::Stopped;
        kept.Message = StoppedText(StopPoint::BeforeDeleting, result.Pass, FilePasses());
        Keep(std::move(kept));
        return false;
    }
    return Remove(target, folderFd, name, batch, count, {}, true, KeepOpen(std::move(kept)),
                  lastPass);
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

RunResult Job::RunTarget(const TargetFile& target) {
    OverwriteRequest request;
    request.File = target;
    request.Passes = options_.Passes;
    request.Pattern = options_.Pattern;
    request.CustomBytes = options_.CustomBytes;
    request.Verify = options_.Verify && !options_.FinalZeros;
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
