// Emptying the trash folders found: every item through the one job, then its .trashinfo, with
// directorysizes kept true.

#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <optional>
#include <set>
#include <utility>

#include "trash_files.h"
#include "velloran/erase/erase_names.h"
#include "velloran/storage/mount_table.h"
#include "velloran/target/posix_calls.h"
#include "velloran/text/shown_name.h"
#include "velloran/text/translation.h"
#include "velloran/trash/trash.h"
namespace velloran {

namespace {

using namespace trash_files;

// Rewrites trashFd's directorysizes without the lines of folders no longer under files/, so that
// the cache a file manager reads stays true. A line that cannot be read is kept: it is not ours
// to judge. The new text replaces the old in one rename, flushed first.
void KeepDirectorySizesTrue(int trashFd, int filesFd) {
    Fd file(RetryingOnSignal(
        [&] { return ::openat(trashFd, "directorysizes", O_RDONLY | O_NOFOLLOW | O_CLOEXEC); }));
    struct stat info {};
    if (!file.Valid() || ::fstat(file.Get(), &info) != 0 || !S_ISREG(info.st_mode)) {
        return;
    }
    std::string text;
    char buffer[4096];
    for (;;) {
        const ssize_t got =
            RetryingOnSignal([&] { return ::read(file.Get(), buffer, sizeof buffer); });
        if (got < 0) {
            return;
        }
        if (got == 0) {
            break;
        }
        text.append(buffer, static_cast<std::size_t>(got));
    }
    std::string kept;
    bool dropped = false;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        end = end == std::string::npos ? text.size() : end;
        const std::string_view line(text.data() + start, end - start);
        start = end + 1;
        const std::size_t second = line.find(' ', line.find(' ') + 1);
        const auto name = second == std::string_view::npos
                              ? std::nullopt
                              : PercentDecoded(line.substr(second + 1));
        if (line.find(' ') != std::string_view::npos && name && !Exists(filesFd, *name)) {
            dropped = true;
            continue;
        }
        if (!line.empty()) {
            kept.append(line).append("\n");
        }
    }
    if (!dropped) {
        return;
    }
    const std::string temporary = "directorysizes.velloran-" + std::to_string(::getpid());
    Fd out(RetryingOnSignal([&] {
        return ::openat(trashFd, temporary.c_str(),
                        O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, info.st_mode & 07777);
    }));
    if (!out.Valid()) {
        return;
    }
    bool written = true;
    for (std::size_t done = 0; done < kept.size() && written;) {
        const ssize_t put = RetryingOnSignal(
            [&] { return ::write(out.Get(), kept.data() + done, kept.size() - done); });
        written = put > 0;
        done += written ? static_cast<std::size_t>(put) : 0;
    }
    if (!written || ::fsync(out.Get()) != 0 ||
        ::renameat(trashFd, temporary.c_str(), trashFd, "directorysizes") != 0) {
        ::unlinkat(trashFd, temporary.c_str(), 0);
    }
}

// One verified trash folder, open for the emptying.
struct OpenTrash {
    const TrashContents* Contents = nullptr;
    Fd Trash;
    Fd Files;
    Fd Info;
};

// Opens contents' trash folder again and proves it is the one listed, its files/ not a link.
std::optional<OpenTrash> Reopen(const TrashContents& contents) {
    auto trash = OpenFolderNoLink(AT_FDCWD, contents.Folder.Path, O_RDONLY);
    if (!trash || IdentityOf(trash->second) != contents.Folder.Identity) {
        return std::nullopt;
    }
    auto files = OpenFolderNoLink(trash->first.Get(), "files", O_PATH);
    if (!files) {
        return std::nullopt;
    }
    OpenTrash open;
    open.Contents = &contents;
    open.Trash = std::move(trash->first);
    open.Files = std::move(files->first);
    if (auto info = OpenFolderNoLink(open.Trash.Get(), "info", O_PATH)) {
        open.Info = std::move(info->first);
    }
    return open;
}

// Removes the names (links, pipes, sockets, devices; or a .trashinfo that is not a regular file)
// of folderFd by their names alone, nothing opened, and tells the view of each.
struct OnlyName {
    std::string Name;
    FileIdentity Identity;
    SpecialKind Special = SpecialKind::Link;
};

void EraseNamesOnly(int folderFd, const std::string& folderPath, const std::vector<OnlyName>& names,
                    JobSummary& summary, JobContext& context) {
    if (names.empty()) {
        return;
    }
    std::vector<NameToErase> erasing;
    for (const OnlyName& name : names) {
        erasing.push_back({name.Name, name.Identity, NameKind::Other});
    }
    const StopRequest* stop = context.Stop;
    const auto outcomes = EraseNamesInFolder(
        folderFd, erasing, context.Random,
        [stop] { return stop != nullptr && stop->IsRequested(); },
        context.Folders != nullptr ? *context.Folders : SystemFolderOperations());
    for (std::size_t i = 0; i < outcomes.size(); ++i) {
        JobEvent event;
        event.Path = Joined(folderPath, names[i].Name);
        event.Special = names[i].Special;
        event.Erased = outcomes[i].Erased;
        if (outcomes[i].Failure) {
            event.Kind = JobEventKind::NameNotRemoved;
            event.Failure = outcomes[i].Failure;
            ++summary.Failed;
        } else {
            event.Kind = JobEventKind::SpecialRemoved;
            summary.Removed = true;
        }
        context.View.Event(event);
    }
}

// The front end's view, passed through, noting each path the job tells an error of (a file whose
// run failed, a name that could not be removed, a refusal): an item with such a path in it is not
// erased, whether or not its name is still there (a name that could not be removed after its
// renames is left under a random one).
class ErrorNotingView final : public JobView {
public:
    explicit ErrorNotingView(JobView& inner) : inner_(inner) {}

    void SetBusy(bool busy) override { inner_.SetBusy(busy); }
    void ShowProgress(const RunProgress& progress) override { inner_.ShowProgress(progress); }
    void PumpEvents() override { inner_.PumpEvents(); }
    void ShowFailure(const RunFailure& failure) override {
        failed_.push_back(current_);
        inner_.ShowFailure(failure);
    }
    void ShowEnd(const RunEnd& end) override { inner_.ShowEnd(end); }
    void BeginFile(const std::string& path, std::uint64_t number, std::uint64_t count,
                   std::uint64_t bytesBefore, std::uint64_t fileBytes,
                   std::uint64_t totalBytes) override {
        current_ = path;
        inner_.BeginFile(path, number, count, bytesBefore, fileBytes, totalBytes);
    }
    void Event(const JobEvent& event) override {
        if (LineOf(event.Kind) == JobLine::Error) {
            failed_.push_back(event.Path);
        }
        inner_.Event(event);
    }
    void FilesComplete(std::uint64_t done) override { inner_.FilesComplete(done); }

    // Whether an error was told of path or of anything under it.
    bool FailedIn(const std::string& path) const {
        return std::any_of(failed_.begin(), failed_.end(), [&](const std::string& failed) {
            return failed == path ||
                   (failed.size() > path.size() && failed.compare(0, path.size(), path) == 0 &&
                    failed[path.size()] == '/');
        });
    }

private:
    JobView& inner_;
    std::string current_;
    std::vector<std::string> failed_;
};

void AddCounts(JobSummary& into, const JobSummary& from) {
    into.Complete += from.Complete;
    into.MaySurvive += from.MaySurvive;
    into.Refused += from.Refused;
    into.Failed += from.Failed;
    into.Written = into.Written || from.Written;
    into.Removed = into.Removed || from.Removed;
    if (from.Stopped && !into.Stopped) {
        into.Stopped = true;
        into.StoppedPath = from.StoppedPath;
        into.StoppedAt = from.StoppedAt;
        into.StoppedPass = from.StoppedPass;
        into.StoppedPassesComplete = from.StoppedPassesComplete;
        into.StoppedPasses = from.StoppedPasses;
    }
}

// The items the job erases: files and folders; anything else loses only its name.
std::vector<std::string> JobItemPaths(const std::vector<OpenTrash>& open) {
    std::vector<std::string> targets;
    for (const OpenTrash& folder : open) {
        for (const TrashItem& item : folder.Contents->Items) {
            if (item.Type != TrashItem::Kind::Other) {
                targets.push_back(item.Path);
            }
        }
    }
    return targets;
}

// The .trashinfo files, each named on its own, through the job as any file.
void EraseInfoFiles(const std::vector<std::string>& infoTargets, const JobOptions& options,
                    JobContext& context, JobSummary& summary) {
    JobOptions infos = options;
    infos.Delete = true;
    infos.Recursive = false;
    infos.ListRemovable = false;
    const JobSurvey infoSurvey =
        SurveyJob(infoTargets, infos, context.Files, context.Stop,
                  context.Folders != nullptr ? *context.Folders : SystemFolderOperations());
    AddCounts(summary, RunJob(infoTargets, infos, infoSurvey, context));
}

}  // namespace

TrashResult EmptyTrash(const std::vector<TrashContents>& trash, const JobOptions& options,
                       const JobSurvey& survey, JobContext& context) {
    TrashResult result;
    std::vector<OpenTrash> open;
    for (const TrashContents& contents : trash) {
        if (auto reopened = Reopen(contents)) {
            open.push_back(std::move(*reopened));
            continue;
        }
        // Not the folder listed (moved, replaced, made a link): nothing in it is touched.
        for (const TrashItem& item : contents.Items) {
            result.Left.push_back(item.Path);
        }
    }
    const std::vector<std::string> targets = JobItemPaths(open);
    JobOptions items = options;
    items.Delete = true;
    items.Recursive = true;
    items.ListRemovable = false;
    ErrorNotingView noting(context.View);
    JobContext itemContext{noting,       context.Files,   context.Random, context.Numbers,
                           context.Stop, context.Records, context.Folders};
    if (!targets.empty()) {
        AddCounts(result.Summary, RunJob(targets, items, survey, itemContext));
    }
    for (const OpenTrash& folder : open) {
        std::vector<OnlyName> others;
        for (const TrashItem& item : folder.Contents->Items) {
            if (item.Type == TrashItem::Kind::Other) {
                others.push_back({item.Name, item.Identity, item.Special});
            }
        }
        if (!result.Summary.Stopped) {
            EraseNamesOnly(folder.Files.Get(), Joined(folder.Contents->Folder.Path, "files"),
                           others, result.Summary, itemContext);
        }
    }

    // The .trashinfo of each item gone, and those that had no item: through the job as well,
    // since each holds the old path of what was thrown away. One that is not a regular file loses
    // its name only.
    std::vector<std::string> infoTargets;
    for (const OpenTrash& folder : open) {
        const std::string infoPath = Joined(folder.Contents->Folder.Path, "info");
        std::vector<std::string> infos = folder.Contents->LoneInfos;
        for (const TrashItem& item : folder.Contents->Items) {
            if (Exists(folder.Files.Get(), item.Name) || noting.FailedIn(item.Path)) {
                result.Left.push_back(item.Path);
                continue;
            }
            ++result.Erased;
            infos.push_back(item.Name + kInfoSuffix);
        }
        if (!folder.Info.Valid() || result.Summary.Stopped) {
            continue;
        }
        std::vector<OnlyName> notFiles;
        for (const std::string& name : infos) {
            struct stat info {};
            if (::fstatat(folder.Info.Get(), name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
                continue;
            }
            if (S_ISREG(info.st_mode)) {
                infoTargets.push_back(Joined(infoPath, name));
            } else if (!S_ISDIR(info.st_mode)) {
                notFiles.push_back({name, IdentityOf(info), SpecialOf(info)});
            }
        }
        EraseNamesOnly(folder.Info.Get(), infoPath, notFiles, result.Summary, context);
    }
    if (!infoTargets.empty() && !result.Summary.Stopped) {
        EraseInfoFiles(infoTargets, options, context, result.Summary);
    }
    for (const OpenTrash& folder : open) {
        KeepDirectorySizesTrue(folder.Trash.Get(), folder.Files.Get());
    }
    return result;
}

std::string TrashResultText(const TrashResult& result) {
    const std::string erased = std::to_string(result.Erased);
    if (result.Left.empty()) {
        return Args(
            TrN("Trash emptied: %1 item erased.", "Trash emptied: %1 items erased.", result.Erased),
            {erased});
    }
    const std::uint64_t left = result.Left.size();
    // TRANSLATORS: %1 is the number of items erased, %2 the sentence's second part: "%1 item left
    // in the trash with its .trashinfo." or its plural.
    return Args(TrN("Trash not emptied: %1 item erased, %2",
                    "Trash not emptied: %1 items erased, %2", result.Erased),
                {erased, Args(TrN("%1 item left in the trash with its .trashinfo.",
                                  "%1 items left in the trash with their .trashinfo.", left),
                              {std::to_string(left)})});
}

}  // namespace velloran
