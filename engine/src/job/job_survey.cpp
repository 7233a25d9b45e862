/*
 * Counts the files, bytes and folders a job's targets hold and gathers warnings about their
 * storage, without writing to them. Targets named as files are added first, then each folder is
 * walked, and both ways end in AddFile, which does the counting and judging. One visitor serves
 * all targets, so its sets of identities, file systems and warnings carry over from one folder to
 * the next. SetFiles must come before the first AddFile, and BeginWalk before each walk, since
 * File takes its final paths from it.
 */
#include <sys/stat.h>

#include <algorithm>

#include "job_runner.h"
#include "velloran/run/overwrite_request.h"
#include "velloran/storage/storage_facts.h"
#include "velloran/target/posix_calls.h"
#include "velloran/target/target_storage.h"

namespace velloran::job_detail {

namespace {

// The counting walk.
class Survey final : public TreeVisitor {
public:
    // judgeEach: judge the storage of every file, not only the first of each file system, as a
    // refusal before the first write needs: one file system can hold a file whose blocks are its
    // own beside a reflinked copy whose blocks are shared.
    Survey(JobSurvey& survey, const StopRequest* stop, bool judgeEach)
        : survey_(survey), stop_(stop), judgeEach_(judgeEach) {}

    void AddFile(const TargetFile& target, std::uint64_t length, bool track) {
        // With track set, an identity met before returns here, before its bytes or storage count:
        // two hard links to a 10-byte file, both met in a walk, add one file and 10 bytes.
        if (track && !seen_.insert(target.Identity).second) {
            return;
        }
        ++survey_.Files;
        survey_.Bytes += length;
        // Without judgeEach_, three files on one device lead to one judgement, made for the first.
        // The insert stands on the left so that the device is recorded in either mode.
        if (judged_.insert(target.Identity.Device).second || judgeEach_) {
            const auto verdict = JudgeTargetStorage(*files_, target);
            // An empty verdict gives no warning. Any answer but InPlace warns, yet only NotInPlace
            // sets KeepsOldContents below.
            if (verdict && verdict->Answer != StorageAnswer::InPlace) {
                // One warning per file system and reason, however many files share them.
                if (warned_.insert({target.Identity.Device, static_cast<int>(verdict->Reason)})
                        .second) {
                    survey_.Warnings.push_back({target.Path, *verdict});
                }
                // Kept outside the check for repeated warnings, and once true it stays true
                // whatever later files answer.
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
        // Of the walked files, only those with more than one hard link enter seen_, so the set
        // does not grow with every file in a large tree.
        AddFile(target, static_cast<std::uint64_t>(entry.Info.st_size), entry.Info.st_nlink > 1);
    }
    void Other(const TreeEntry&) override {}
    void FolderEntered(const TreeEntry&, int) override { ++survey_.Folders; }
    void FolderDone(const TreeEntry&, int) override {}
    void LeftAlone(const std::string&, const std::string&) override {}
    // A null stop is allowed and means that no stop is ever reported to the walk.
    bool StopRequested() override { return stop_ && stop_->IsRequested(); }

    void SetFiles(FileServices& files) { files_ = &files; }
    void BeginWalk(const std::string& root) { paths_.Begin(root); }

private:
    JobSurvey& survey_;
    const StopRequest* stop_;
    // Null until SetFiles is called; AddFile dereferences it without a check.
    FileServices* files_ = nullptr;
    std::unordered_set<FileIdentity, IdentityHash> seen_;
    bool judgeEach_;
    std::set<std::uint64_t> judged_;
    std::set<std::pair<std::uint64_t, int>> warned_;
    WalkPaths paths_;
};

}  // namespace

}  // namespace velloran::job_detail

namespace velloran {

using job_detail::Survey;

JobSurvey SurveyJob(const std::vector<std::string>& targets, const JobOptions& options,
                    FileServices& files, const StopRequest* stop, FolderOperations& folders) {
    const StorageFactsMemo memo;
    JobSurvey survey;
    Survey walk(survey, stop, options.RefuseUnsafe);
    walk.SetFiles(files);
    std::vector<std::string> roots;
    for (const std::string& path : targets) {
        if (WalkedAsFolder(path, options)) {
            roots.push_back(path);
            continue;
        }
        // A folder that the options do not let the job walk adds nothing to the counts.
        if (KindOfPath(path) == PathKind::Folder) {
            continue;
        }
        const auto checked = CheckTargetFile(path);
        if (const auto* target = std::get_if<TargetFile>(&checked)) {
            struct stat file {};
            // A file whose size cannot be read still counts as a file, with 0 bytes. The clamp
            // keeps a negative size from turning into a huge unsigned one.
            const std::uint64_t length =
                ::stat(target->FinalPath.c_str(), &file) == 0
                    ? static_cast<std::uint64_t>(std::max<off_t>(file.st_size, 0))
                    : 0;
            walk.AddFile(*target, length, true);
        }
    }
    for (const std::string& folder : roots) {
        std::string reason;
        walk.BeginWalk(folder);
        // The reason is not passed on: the survey returned holds whatever was counted, whether or
        // not the walk reached its end.
        WalkTree(folder, walk, reason, folders);
    }
    return survey;
}

}  // namespace velloran
