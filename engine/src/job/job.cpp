#include "velloran/job/job.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <iterator>

#include "job_runner.h"
#include "velloran/job/tree_walk.h"
#include "velloran/target/pinned_open.h"
#include "velloran/target/posix_calls.h"
#include "velloran/text/number_format.h"
#include "velloran/text/translation.h"

namespace velloran::job_detail {

bool IdentityBefore(const FileIdentity& a, const FileIdentity& b) {
    return a.Device != b.Device ? a.Device < b.Device : a.Inode < b.Inode;
}

// The folder root names, resolved so that no symbolic link is left in it: the walked files'
// paths are opened following no link in any component. Falls back to root as given (trimmed) when
// its folder cannot be resolved; the opens then refuse what they cannot reach without links.
static std::string LinkFreeRoot(const std::string& root) {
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

void WalkPaths::Begin(const std::string& root) {
    shown_ = TrimmedRoot(root);
    final_ = LinkFreeRoot(root);
}

namespace {

// What a name that is neither a file nor a folder is.
SpecialKind SpecialOf(const struct stat& info) {
    if (S_ISLNK(info.st_mode)) {
        return SpecialKind::Link;
    }
    if (S_ISFIFO(info.st_mode)) {
        return SpecialKind::Pipe;
    }
    return S_ISSOCK(info.st_mode) ? SpecialKind::Socket : SpecialKind::Device;
}

}  // namespace

Job::Job(const JobOptions& options, const JobSurvey& survey, JobContext& context,
         const ErasePlan* erasing)
    : options_(options), erasing_(erasing), survey_(survey), context_(context) {
    names_.SeedFromSystem();
    struct stat info {};
    if (::stat(".", &info) == 0) {
        workingFolder_ = IdentityOf(info);
    }
}

JobSummary Job::Run(const std::vector<std::string>& targets) {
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
            Refuse(path, JobRefusal::FolderNotFile);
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
        if (!WalkTree(folder, *this, reason, Folders())) {
            Refuse(folder, JobRefusal::Walk, reason);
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

void Job::File(const TreeEntry& entry) {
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

void Job::Other(const TreeEntry& entry) {
    FolderBatch& batch = WalkBatch(entry.FolderFd);
    ListRemovable(IdentityOf(entry.Info));
    if (!StillRemovable(entry.Path, IdentityOf(entry.Info))) {
        batch.LeftSomething = true;
        return;
    }
    if (!options_.Delete) {
        JobEvent event;
        event.Kind = JobEventKind::SpecialLeft;
        event.Path = entry.Path;
        event.Special = SpecialOf(entry.Info);
        Tell(event);
        return;
    }
    batch.Names.push_back({{entry.Name, IdentityOf(entry.Info), NameKind::Other},
                           entry.Path,
                           JobEventKind::SpecialRemoved,
                           SpecialOf(entry.Info),
                           Counted::Nothing,
                           kNoRecord});
    FlushIfFull(batch);
}

void Job::FolderEntered(const TreeEntry& entry, int ownFd) {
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

void Job::FolderDone(const TreeEntry& entry, int ownFd) {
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
    std::optional<JobEventKind> keptBecause;
    if (left) {
        keptBecause = Stopping() ? std::nullopt : std::optional(JobEventKind::FolderStays);
    } else if (workingFolder_ && identity == *workingFolder_) {
        keptBecause = JobEventKind::WorkingFolderStays;
    } else if (!StillRemovable(entry.Path, identity)) {
        left = true;
    }
    if (left || keptBecause) {
        if (keptBecause) {
            Tell(*keptBecause, entry.Path);
        }
        if (!folders_.empty()) {
            folders_.back().LeftSomething = true;
        }
        return;
    }
    PendingName name{{entry.Name, identity, NameKind::Folder},
                     entry.Path,
                     JobEventKind::FolderRemoved,
                     SpecialKind::Link,
                     Counted::Nothing,
                     kNoRecord};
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

void Job::LeftAlone(const std::string& path, const std::string& reason) {
    Refuse(path, JobRefusal::Walk, reason);
    if (!folders_.empty()) {
        folders_.back().LeftSomething = true;
    }
}

FolderBatch& Job::WalkBatch(int folderFd) {
    folders_.back().Fd = folderFd;
    return folders_.back();
}

}  // namespace velloran::job_detail

namespace velloran {

using job_detail::Job;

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

JobSummary EraseJobTargets(const std::vector<std::string>& targets, const JobOptions& options,
                           const ErasePlan& plan, const JobSurvey& survey, JobContext& context) {
    JobOptions removing = options;
    removing.Delete = true;
    removing.ListRemovable = false;
    Job job(removing, survey, context, &plan);
    return job.Run(targets);
}

std::string SummaryText(const JobSummary& summary) {
    // TRANSLATORS: counts of files; English keeps one form for every number.
    std::string text = Args(TrN("%1 complete", "%1 complete", summary.Complete),
                            {std::to_string(summary.Complete)});
    const auto add = [&](std::uint64_t count, const std::string& words) {
        if (count > 0) {
            text = Args(Tr("%1, %2"), {text, Args(words, {std::to_string(count)})});
        }
    };
    add(summary.MaySurvive,
        TrN("%1 complete but the old contents may survive",
            "%1 complete but the old contents may survive", summary.MaySurvive));
    add(summary.Refused, TrN("%1 refused", "%1 refused", summary.Refused));
    add(summary.Failed, TrN("%1 failed", "%1 failed", summary.Failed));
    return text;
}

std::string ShortSize(std::uint64_t bytes, const NumberFormat& format) {
    if (bytes < 1000) {
        return Args(TrN("%1 byte", "%1 bytes", bytes), {std::to_string(bytes)});
    }
    static constexpr const char* kUnits[] = {TrNoop("KB"), TrNoop("MB"), TrNoop("GB"),
                                             TrNoop("TB"), TrNoop("PB"), TrNoop("EB")};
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
    // TRANSLATORS: %1 is a number with one decimal, %2 its unit ("1.5 MB").
    return Args(Tr("%1 %2"), {std::to_string(tenths / 10) + format.DecimalSeparator +
                                  std::to_string(tenths % 10),
                              Tr(kUnits[index])});
}

}  // namespace velloran
