#include "velloran/job/job.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <map>
#include <optional>
#include <set>
#include <string_view>
#include <unordered_set>
#include <utility>

#include "velloran/erase/erase_name.h"
#include "velloran/erase/erase_names.h"
#include "velloran/erase/refusal_reasons.h"
#include "velloran/erase/target_deletion.h"
#include "velloran/fill/fill_pattern.h"
#include "velloran/job/tree_walk.h"
#include "velloran/run/overwrite_request.h"
#include "velloran/run/overwrite_run.h"
#include "velloran/run/run_texts.h"
#include "velloran/target/pinned_open.h"
#include "velloran/target/posix_calls.h"
#include "velloran/target/target_storage.h"

namespace velloran {

namespace {

// Names gathered in one folder before they are erased together. Bounded, so that a folder of a
// million files costs no more memory than one of a few thousand.
constexpr std::size_t kBatchLimit = 4096;

constexpr const char* kNamedTwiceNote =
    "Already overwritten: this file was named more than once (directly, through a folder or by "
    "another name).";
constexpr const char* kUnsafeRefusal =
    "Not overwritten: the old contents would survive on this storage.";
constexpr const char* kFolderKeptNote = "The folder stays: something inside it was left.";
constexpr const char* kWorkingFolderNote =
    "The folder stays: it is the program's working folder or holds it.";
constexpr const char* kEmptyDeletedText = "The empty file was deleted, its name erased.";
constexpr const char* kOtherNameDeletedText =
    "This other name of a file already overwritten was removed.";
constexpr const char* kErasedText = "File deleted, its name erased.";
constexpr const char* kFolderDeletedText = "Folder deleted, its name erased.";
constexpr const char* kNotAFolderWalkNote = "That is a folder, not a file.";
constexpr const char* kLostFolderNote =
    "Not removed: the folder that holds this name was moved away while the walk was deeper.";
constexpr const char* kNotOverwrittenNote =
    "Not deleted: this name was added or replaced after the overwrite, so it stays.";

struct IdentityHash {
    std::size_t operator()(const FileIdentity& id) const noexcept {
        return std::hash<std::uint64_t>()(id.Inode * 1000003u ^ id.Device);
    }
};

bool IdentityBefore(const FileIdentity& a, const FileIdentity& b) {
    return a.Device != b.Device ? a.Device < b.Device : a.Inode < b.Inode;
}

// The folder root names, resolved so that no symbolic link is left in it: the walked files'
// paths are opened following no link in any component. Falls back to root as given (trimmed) when
// its folder cannot be resolved; the opens then refuse what they cannot reach without links.
std::string LinkFreeRoot(const std::string& root) {
    const std::string trimmed = TrimmedRoot(root);
    const auto [folder, name] = SplitPath(trimmed);
    if (FolderHoldsNoLink(folder)) {
        return trimmed;
    }
    char* resolved = ::realpath(folder.c_str(), nullptr);
    if (resolved == nullptr) {
        return trimmed;
    }
    const std::string base(resolved);
    std::free(resolved);
    return base == "/" ? "/" + name : base + "/" + name;
}

// Maps the paths of one walk to paths free of links, from the root as given to the root resolved.
class WalkPaths {
public:
    void Begin(const std::string& root) {
        shown_ = TrimmedRoot(root);
        final_ = LinkFreeRoot(root);
    }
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

// The words for a name that is neither a file nor a folder.
std::string KindWords(const struct stat& info) {
    if (S_ISLNK(info.st_mode)) {
        return "A symbolic link, not followed";
    }
    if (S_ISFIFO(info.st_mode)) {
        return "A named pipe, not opened";
    }
    if (S_ISSOCK(info.st_mode)) {
        return "A socket, not opened";
    }
    return "A device, not opened";
}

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

// How a name waiting in a batch counts once it is gone.
enum class Counted { Complete, MaySurvive, Nothing };

// No record held (the job keeps none, or the name is not a target of its own).
constexpr std::size_t kNoRecord = std::numeric_limits<std::size_t>::max();

struct PendingName {
    NameToErase Name;
    std::string Path;
    std::string DoneText;
    Counted Count = Counted::Nothing;
    // An overwritten file: its line is DeletedText's, told what its deletion did.
    std::optional<TargetFile> Overwritten;
    // The key of the target's record, held until it is told how the deletion went.
    std::size_t Record = kNoRecord;
};

// The names of one folder waiting to be erased together.
struct FolderBatch {
    int Fd = -1;
    bool OwnsFd = false;
    std::string FolderPath;
    std::vector<PendingName> Names;
    // Something inside was left (kept, failed, refused, stopped): the folder cannot go.
    bool LeftSomething = false;
};

class Job final : public TreeVisitor {
public:
    Job(const JobOptions& options, const JobSurvey& survey, JobContext& context)
        : options_(options), survey_(survey), context_(context) {
        names_.SeedFromSystem();
        struct stat info {};
        if (::stat(".", &info) == 0) {
            workingFolder_ = IdentityOf(info);
        }
    }
    ~Job() override { CloseDirectBatch(); }
    Job(const Job&) = delete;
    Job& operator=(const Job&) = delete;

    JobSummary Run(const std::vector<std::string>& targets) {
        std::vector<std::string> folders;
        for (const std::string& path : targets) {
            if (Stopping()) {
                // A stop between targets, or before the first: this one was not begun.
                StoppedBefore(path);
                break;
            }
            if (WalkedAsFolder(path, options_)) {
                folders.push_back(path);
                continue;
            }
            if (KindOfPath(path) == PathKind::Folder) {
                Refuse(path, kNotAFolderWalkNote);
                continue;
            }
            DirectFile(path);
        }
        FlushDirect();
        for (const std::string& folder : folders) {
            if (Stopping()) {
                StoppedBefore(folder);
                break;
            }
            std::string reason;
            paths_.Begin(folder);
            if (!WalkTree(folder, *this, reason)) {
                Refuse(folder, reason);
            }
            // The walk ends early on a stop met between its files.
            if (Stopping()) {
                StoppedBefore(folder);
            }
        }
        // Every batch was flushed above; a record still held would otherwise be lost.
        for (auto& [key, record] : open_) {
            context_.Records->Add(std::move(record));
        }
        open_.clear();
        std::sort(summary_.Removable.begin(), summary_.Removable.end(), IdentityBefore);
        summary_.Removable.erase(std::unique(summary_.Removable.begin(), summary_.Removable.end()),
                                 summary_.Removable.end());
        return summary_;
    }

    // TreeVisitor
    void File(const TreeEntry& entry) override {
        TargetFile target;
        target.Path = entry.Path;
        target.FinalPath = paths_.Final(entry.Path);
        target.Identity = IdentityOf(entry.Info);
        target.OtherNames = entry.Info.st_nlink > 1 ? entry.Info.st_nlink - 1 : 0;
        target.FolderFd = entry.FolderFd;
        target.Name = entry.Name;
        FolderBatch& batch = WalkBatch(entry.FolderFd);
        if (!OverwriteOne(target, entry.FolderFd, entry.Name, batch)) {
            batch.LeftSomething = true;
        }
        FlushIfFull(batch);
    }

    void Other(const TreeEntry& entry) override {
        FolderBatch& batch = WalkBatch(entry.FolderFd);
        ListRemovable(IdentityOf(entry.Info));
        if (!StillRemovable(entry.Path, IdentityOf(entry.Info))) {
            batch.LeftSomething = true;
            return;
        }
        if (!options_.Delete) {
            Note(entry.Path, KindWords(entry.Info) + ", left as it is.");
            return;
        }
        batch.Names.push_back({{entry.Name, IdentityOf(entry.Info), NameKind::Other},
                               entry.Path,
                               KindWords(entry.Info) + "; its name was erased and removed.",
                               Counted::Nothing,
                               std::nullopt});
        FlushIfFull(batch);
    }

    void FolderEntered(const TreeEntry& entry, int ownFd) override {
        // The names waiting above go before the walk goes down: each holds its path, and a chain
        // of folders thousands deep would otherwise hold the squares of its paths. No path is
        // kept per folder either.
        if (!folders_.empty()) {
            Flush(WalkBatch(entry.FolderFd));
        }
        FolderBatch batch;
        batch.Fd = ownFd;
        folders_.push_back(std::move(batch));
    }

    void FolderDone(const TreeEntry& entry, int ownFd) override {
        Flush(WalkBatch(ownFd));
        bool left = folders_.back().LeftSomething || Stopping() || ownFd < 0;
        folders_.pop_back();
        if (!folders_.empty() && WalkBatch(entry.FolderFd).Fd < 0) {
            // The walk lost its way back to the folder above: this name cannot be removed there.
            folders_.back().LeftSomething = true;
            return;
        }
        const FileIdentity identity = IdentityOf(entry.Info);
        ListRemovable(identity);
        if (!options_.Delete) {
            return;
        }
        std::string keptBecause;
        if (left) {
            keptBecause = Stopping() ? "" : kFolderKeptNote;
        } else if (workingFolder_ && identity == *workingFolder_) {
            keptBecause = kWorkingFolderNote;
        } else if (!StillRemovable(entry.Path, identity)) {
            left = true;
        }
        if (left || !keptBecause.empty()) {
            if (!keptBecause.empty()) {
                Note(entry.Path, keptBecause);
            }
            if (!folders_.empty()) {
                folders_.back().LeftSomething = true;
            }
            return;
        }
        PendingName name{{entry.Name, identity, NameKind::Folder},
                         entry.Path,
                         kFolderDeletedText,
                         Counted::Nothing,
                         std::nullopt};
        if (folders_.empty()) {
            // The root: its parent is open only for this call, so it goes now.
            FolderBatch root;
            root.Fd = entry.FolderFd;
            root.Names.push_back(std::move(name));
            Flush(root);
        } else {
            folders_.back().Names.push_back(std::move(name));
            FlushIfFull(folders_.back());
        }
    }

    void LeftAlone(const std::string& path, const std::string& reason) override {
        Refuse(path, reason);
        if (!folders_.empty()) {
            folders_.back().LeftSomething = true;
        }
    }

    bool StopRequested() override { return Stopping(); }

private:
    // The batch of the walk's deepest folder, told the descriptor that folder has now: a deep walk
    // closes its upper folders and reopens them under other numbers.
    FolderBatch& WalkBatch(int folderFd) {
        folders_.back().Fd = folderFd;
        return folders_.back();
    }

    // A stop cuts a deletion short only while it is news: once the job has stopped on a file, the
    // names of the files completed before it are still erased in full, as asked.
    bool StopDeleting() const { return !summary_.Stopped && Stopping(); }

    bool Stopping() const {
        return summary_.Stopped || (context_.Stop && context_.Stop->IsRequested());
    }

    void Note(const std::string& path, const std::string& text) {
        context_.View.Line(path, JobLine::Note, text);
    }

    // identity and storage: what was found of the file before it was refused, when anything.
    void Refuse(const std::string& path, const std::string& reason,
                std::optional<FileIdentity> identity = std::nullopt,
                std::optional<StorageVerdict> storage = std::nullopt) {
        context_.View.Line(path, JobLine::Error, reason);
        ++summary_.Refused;
        TargetRecord refused;
        refused.Path = path;
        refused.Identity = identity;
        refused.Storage = std::move(storage);
        refused.Outcome = TargetOutcome::Refused;
        refused.Message = reason;
        Keep(std::move(refused));
    }

    // Hands record over when the job keeps records: its target is done with.
    void Keep(TargetRecord record) {
        if (context_.Records != nullptr) {
            record.Deletion.Asked = options_.Delete;
            context_.Records->Add(std::move(record));
        }
    }

    // Holds record until RecordDeletion tells it how the deletion went; answers its key, or
    // kNoRecord. At most the names waiting in batches are held.
    std::size_t KeepOpen(TargetRecord record) {
        if (context_.Records == nullptr) {
            return kNoRecord;
        }
        record.Deletion.Asked = options_.Delete;
        open_.emplace(nextRecord_, std::move(record));
        return nextRecord_++;
    }

    TargetRecord* Record(std::size_t key) {
        const auto found = open_.find(key);
        return found == open_.end() ? nullptr : &found->second;
    }

    // The deletion of the target kept at index went as outcome says (Failure, or Erased);
    // message is what the user was told.
    void RecordDeletion(std::size_t index, TargetOutcome outcome, const std::string& message,
                        const ErasedName* erased, const std::string& problem) {
        TargetRecord* record = Record(index);
        if (record == nullptr) {
            return;
        }
        record->Deletion.Asked = true;
        record->Deletion.Removed = erased != nullptr;
        if (erased != nullptr) {
            record->Deletion.Erased = *erased;
        }
        record->Deletion.Problem = problem;
        record->Outcome = outcome;
        // What the run said, then what the deletion said.
        record->Message = record->Message.empty() ? message : record->Message + " " + message;
        context_.Records->Add(std::move(*record));
        open_.erase(index);
    }

    // Keeps a file that was not done for a later EraseOnly job, when asked to: a job that fails
    // on each of a million files holds no million identities for nothing.
    void KeepForLater(const FileIdentity& identity) {
        if (options_.ListRemovable) {
            summary_.NotDone.push_back(identity);
        }
    }

    // Keeps identity for a later EraseOnly job, when asked to.
    void ListRemovable(const FileIdentity& identity) {
        if (options_.ListRemovable) {
            summary_.Removable.push_back(identity);
        }
    }

    // Whether an EraseOnly job may remove what path names, identity: only what the first half
    // left for it; anything else was put there since and is refused. Always true otherwise.
    bool StillRemovable(const std::string& path, const FileIdentity& identity) {
        if (!options_.EraseOnly ||
            std::binary_search(options_.Removable.begin(), options_.Removable.end(), identity,
                               IdentityBefore)) {
            return true;
        }
        Refuse(path, kNotOverwrittenNote);
        return false;
    }

    // The passes each file gets: the chosen ones, and the zeros after them.
    std::int32_t FilePasses() const { return options_.Passes + (options_.FinalZeros ? 1 : 0); }

    void DirectFile(const std::string& path) {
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
                direct_.Fd =
                    ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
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

    void FlushDirect() { Flush(direct_); }

    void CloseDirectBatch() {
        if (direct_.OwnsFd) {
            ::close(direct_.Fd);
        }
        direct_ = FolderBatch{};
    }

    // Overwrites target, whose name in the folder open on folderFd (-1: none open) is name. With
    // Delete a complete file's name is put into batch; a link's target is deleted at once. Returns
    // false when the file stays where it is (refused, failed, stopped, or kept by choice).
    bool OverwriteOne(const TargetFile& target, int folderFd, const std::string& name,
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
            if (warned_.insert({target.Identity.Device, static_cast<int>(storage->Reason)})
                    .second) {
                context_.View.Line(target.Path, JobLine::Warning, storage->Explanation);
            }
        }
        if (keepsOldContents && options_.RefuseUnsafe) {
            Refuse(target.Path, kUnsafeRefusal, target.Identity, storage);
            KeepForLater(target.Identity);
            return false;
        }

        struct stat info {};
        const int looked = target.FolderFd >= 0 ? ::fstatat(target.FolderFd, target.Name.c_str(),
                                                            &info, AT_SYMLINK_NOFOLLOW)
                                                : ::stat(target.FinalPath.c_str(), &info);
        const std::uint64_t length =
            looked == 0 && info.st_size > 0 ? static_cast<std::uint64_t>(info.st_size) : 0;
        ++number_;
        context_.View.BeginFile(target.Path, number_, std::max(survey_.Files, number_),
                                bytesBefore_, length,
                                std::max(survey_.Bytes, bytesBefore_ + length));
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
            context_.View.Line(target.Path, JobLine::Warning,
                               std::string(result.PlacementWarning()));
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

    // The state of target as its run left it, looked up by its name in its folder (or by its path
    // without one); nothing when the name no longer leads to it.
    static std::optional<FileState> StateAfterRun(const TargetFile& target, int folderFd,
                                                  const std::string& name) {
        struct stat info {};
        const int looked = folderFd >= 0
                               ? ::fstatat(folderFd, name.c_str(), &info, AT_SYMLINK_NOFOLLOW)
                               : ::stat(target.FinalPath.c_str(), &info);
        if (looked != 0 || !S_ISREG(info.st_mode) || IdentityOf(info) != target.Identity) {
            return std::nullopt;
        }
        return StateOf(info);
    }

    // Removes target's name, in batch when its folder is open (folderFd), else at once. Its line
    // is doneText, or with overwritten DeletedText's words for what the deletion did.
    // record is the target's record (kNoRecord: none), told how the deletion went. lastPass, when
    // known, is the file's state after its run: a file found otherwise is left whole.
    bool Remove(const TargetFile& target, int folderFd, const std::string& name, FolderBatch& batch,
                Counted count, const std::string& doneText, bool overwritten, std::size_t record,
                const std::optional<FileState>& lastPass = std::nullopt) {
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
            erased =
                DeleteOverwrittenTarget(context_.Files, target, [this] { return StopDeleting(); });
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
        if (const TargetRecord* kept = Record(record)) {
            RecordDeletion(record, kept->Outcome, line, &erased, {});
        }
        return true;
    }

    // doneText for a name removed without overwriting, with the truth about its renames: where
    // none was possible, its claim that the name was erased goes.
    static std::string ErasedText(const std::string& doneText, const ErasedName& erased) {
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

    // The stop met target at point; the first stop is the job's.
    void RecordStop(const std::string& path, StopPoint point, std::int64_t pass,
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

    // The stop met the job between targets: path, the next one, was not begun. Its record says so.
    void StoppedBefore(const std::string& path) {
        if (summary_.Stopped) {
            return;
        }
        RecordStop(path, StopPoint::BeforeWriting, 0, 0);
        TargetRecord stopped;
        stopped.Path = path;
        stopped.Outcome = TargetOutcome::Stopped;
        stopped.Message = StoppedText(StopPoint::BeforeWriting, 0, FilePasses());
        Keep(std::move(stopped));
    }

    // A file emptied and removed at once, without the rest of its renames, on a stop. The first
    // such file is the job's stop; a later one gets its own line.
    void StoppedDeleting(const std::string& path, std::size_t record, const ErasedName& erased) {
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

    // The name of the file at path stays, for reason. erased, when given, is what was done to the
    // file all the same (emptied): it is told and recorded, never hidden behind the failure.
    void NotDeleted(const std::string& path, const std::string& reason, std::size_t record,
                    const ErasedName* erased = nullptr) {
        const bool emptied = erased != nullptr && erased->Emptied;
        const char* const text = emptied ? kEmptiedNotDeletedText : kNotDeletedText;
        context_.View.Line(path, JobLine::Error, text);
        context_.View.Line(path, JobLine::Error, reason);
        ++summary_.Failed;
        summary_.Written = summary_.Written || emptied;
        // Before RecordDeletion, which hands the record on.
        if (TargetRecord* kept = Record(record); kept != nullptr && erased != nullptr) {
            kept->Deletion.Erased = *erased;
        }
        RecordDeletion(record, TargetOutcome::Failed, std::string(text) + " " + reason, nullptr,
                       reason);
    }

    void Count(Counted count) {
        if (count == Counted::Nothing) {
            return;
        }
        ++(count == Counted::Complete ? summary_.Complete : summary_.MaySurvive);
        context_.View.FilesComplete(summary_.Done());
    }

    void FlushIfFull(FolderBatch& batch) {
        if (batch.Names.size() >= kBatchLimit) {
            Flush(batch);
        }
    }

    // One file alone takes the one-file deletion, whose steps (each rename flushed on its own)
    // cost nothing more for one name; more names go in rounds.
    std::vector<NameOutcome> EraseAll(int folderFd, const std::vector<NameToErase>& names) {
        if (names.size() != 1 || names[0].Kind != NameKind::File) {
            return EraseNamesInFolder(folderFd, names, names_, [this] { return StopDeleting(); });
        }
        std::vector<NameOutcome> outcome(1);
        try {
            outcome[0].Erased = EraseNameAndDelete(
                folderFd, names[0].Name, names[0].Identity, names_,
                [this] { return StopDeleting(); }, names[0].LastPass);
        } catch (const EmptiedNotRemoved& error) {
            outcome[0].Failure = error.what();
            outcome[0].Erased = error.Erased();
        } catch (const FileError& error) {
            outcome[0].Failure = error.what();
        }
        return outcome;
    }

    void Flush(FolderBatch& batch) {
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
                    NotDeleted(pending.Path, *outcome[i].Failure, pending.Record,
                               &outcome[i].Erased);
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
            context_.View.Line(
                pending.Path, pending.Name.Kind == NameKind::File ? JobLine::Result : JobLine::Note,
                line);
            Count(pending.Count);
            if (const TargetRecord* kept = Record(pending.Record)) {
                RecordDeletion(pending.Record, kept->Outcome, line, &erased, {});
            }
        }
        batch.Names.clear();
    }

    // The one call into the single-file run. The deletion is the job's (batched by folder), not
    // the run's.
    RunResult RunTarget(const TargetFile& target) {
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

    const JobOptions& options_;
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
};

// The counting walk.
class Survey final : public TreeVisitor {
public:
    // judgeEach: judge the storage of every file, not only the first of each file system, as a
    // refusal before the first write needs: one file system can hold a file whose blocks are its
    // own beside a reflinked copy whose blocks are shared.
    Survey(JobSurvey& survey, const StopRequest* stop, bool judgeEach)
        : survey_(survey), stop_(stop), judgeEach_(judgeEach) {}

    void AddFile(const TargetFile& target, std::uint64_t length, bool track) {
        if (track && !seen_.insert(target.Identity).second) {
            return;
        }
        ++survey_.Files;
        survey_.Bytes += length;
        if (judged_.insert(target.Identity.Device).second || judgeEach_) {
            const auto verdict = JudgeTargetStorage(*files_, target);
            if (verdict && verdict->Answer != StorageAnswer::InPlace) {
                // One warning per file system and reason, however many files share them.
                if (warned_.insert({target.Identity.Device, static_cast<int>(verdict->Reason)})
                        .second) {
                    survey_.Warnings.push_back({target.Path, *verdict});
                }
                survey_.KeepsOldContents =
                    survey_.KeepsOldContents || verdict->Answer == StorageAnswer::NotInPlace;
            }
        }
    }

    void File(const TreeEntry& entry) override {
        TargetFile target;
        target.Path = entry.Path;
        target.FinalPath = paths_.Final(entry.Path);
        target.Identity = IdentityOf(entry.Info);
        target.FolderFd = entry.FolderFd;
        target.Name = entry.Name;
        AddFile(target, static_cast<std::uint64_t>(entry.Info.st_size), entry.Info.st_nlink > 1);
    }
    void Other(const TreeEntry&) override {}
    void FolderEntered(const TreeEntry&, int) override { ++survey_.Folders; }
    void FolderDone(const TreeEntry&, int) override {}
    void LeftAlone(const std::string&, const std::string&) override {}
    bool StopRequested() override { return stop_ && stop_->IsRequested(); }

    void SetFiles(FileServices& files) { files_ = &files; }
    void BeginWalk(const std::string& root) { paths_.Begin(root); }

private:
    JobSurvey& survey_;
    const StopRequest* stop_;
    FileServices* files_ = nullptr;
    std::unordered_set<FileIdentity, IdentityHash> seen_;
    bool judgeEach_;
    std::set<std::uint64_t> judged_;
    std::set<std::pair<std::uint64_t, int>> warned_;
    WalkPaths paths_;
};

}  // namespace

JobSurvey SurveyJob(const std::vector<std::string>& targets, const JobOptions& options,
                    FileServices& files, const StopRequest* stop) {
    JobSurvey survey;
    Survey walk(survey, stop, options.RefuseUnsafe);
    walk.SetFiles(files);
    std::vector<std::string> folders;
    for (const std::string& path : targets) {
        if (WalkedAsFolder(path, options)) {
            folders.push_back(path);
            continue;
        }
        if (KindOfPath(path) == PathKind::Folder) {
            continue;
        }
        const auto checked = CheckTargetFile(path);
        if (const auto* target = std::get_if<TargetFile>(&checked)) {
            struct stat file {};
            const std::uint64_t length =
                ::stat(target->FinalPath.c_str(), &file) == 0
                    ? static_cast<std::uint64_t>(std::max<off_t>(file.st_size, 0))
                    : 0;
            walk.AddFile(*target, length, true);
        }
    }
    for (const std::string& folder : folders) {
        std::string reason;
        walk.BeginWalk(folder);
        WalkTree(folder, walk, reason);
    }
    return survey;
}

PathKind KindOfPath(const std::string& path) {
    struct stat info {};
    if (path.empty() || ::lstat(path.c_str(), &info) != 0) {
        return PathKind::Missing;
    }
    if (S_ISREG(info.st_mode)) {
        return PathKind::File;
    }
    return S_ISDIR(info.st_mode) ? PathKind::Folder : PathKind::Other;
}

bool WalkedAsFolder(const std::string& path, const JobOptions& options) {
    struct stat info {};
    if (!options.Recursive || path.empty() || ::lstat(path.c_str(), &info) != 0) {
        return false;
    }
    return S_ISDIR(info.st_mode) ||
           (S_ISLNK(info.st_mode) && ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode));
}

JobSummary RunJob(const std::vector<std::string>& targets, const JobOptions& options,
                  const JobSurvey& survey, JobContext& context) {
    Job job(options, survey, context);
    return job.Run(targets);
}

std::string SummaryText(const JobSummary& summary) {
    std::string text = std::to_string(summary.Complete) + " complete";
    const auto add = [&](std::uint64_t count, const char* words) {
        if (count > 0) {
            text += ", " + std::to_string(count) + words;
        }
    };
    add(summary.MaySurvive, " complete but the old contents may survive");
    add(summary.Refused, " refused");
    add(summary.Failed, " failed");
    return text;
}

std::string ShortSize(std::uint64_t bytes, const NumberFormat& format) {
    if (bytes < 1000) {
        return std::to_string(bytes) + (bytes == 1 ? " byte" : " bytes");
    }
    static constexpr const char* kUnits[] = {"KB", "MB", "GB", "TB", "PB", "EB"};
    // Tenths of the unit, rounded half up, in whole numbers so that no rounding of a double
    // shows 1000.0 KB.
    std::uint64_t unit = 1000;
    std::size_t index = 0;
    while (index + 1 < std::size(kUnits) &&
           (static_cast<RunByteCount>(bytes) * 10 + unit / 2) / unit >= 10000) {
        unit *= 1000;
        ++index;
    }
    const std::uint64_t tenths =
        static_cast<std::uint64_t>((static_cast<RunByteCount>(bytes) * 10 + unit / 2) / unit);
    return std::to_string(tenths / 10) + format.DecimalSeparator + std::to_string(tenths % 10) +
           " " + kUnits[index];
}

}  // namespace velloran
