#include "velloran/trash/trash.h"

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

#include "velloran/erase/erase_names.h"
#include "velloran/storage/mount_table.h"
#include "velloran/target/posix_calls.h"
#include "velloran/text/shown_name.h"

namespace velloran {

namespace {

constexpr const char* kInfoSuffix = ".trashinfo";

// A descriptor closed when it goes.
class Fd {
public:
    explicit Fd(int fd = -1) : fd_(fd) {}
    ~Fd() {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    Fd(Fd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    Fd& operator=(Fd&& other) noexcept {
        std::swap(fd_, other.fd_);
        return *this;
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int Get() const { return fd_; }
    // Hands the descriptor to a new owner (a listing), no longer closed here.
    int Release() { return std::exchange(fd_, -1); }
    bool Valid() const { return fd_ >= 0; }

private:
    int fd_;
};

std::string Joined(const std::string& folder, const std::string& name) {
    return folder == "/" ? "/" + name : folder + "/" + name;
}

// The folder name inside dirFd, opened without following a link in its place (a link there is
// refused by O_NOFOLLOW, not followed), and its facts; nothing when it is not such a folder.
std::optional<std::pair<Fd, struct stat>> OpenFolderNoLink(int dirFd, const std::string& name,
                                                           int access) {
    Fd fd(RetryingOnSignal([&] {
        return ::openat(dirFd, name.c_str(), access | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    }));
    struct stat info {};
    if (!fd.Valid() || ::fstat(fd.Get(), &info) != 0 || !S_ISDIR(info.st_mode)) {
        return std::nullopt;
    }
    return std::make_pair(std::move(fd), info);
}

// A trash folder at name inside dirFd when it is one the user may empty: a folder (not a link)
// owned by uid, holding a files/ folder that is not a link.
std::optional<TrashFolder> TrashCandidate(int dirFd, const std::string& name,
                                          const std::string& path, uid_t uid, bool home) {
    auto opened = OpenFolderNoLink(dirFd, name, O_PATH);
    if (!opened || opened->second.st_uid != uid) {
        return std::nullopt;
    }
    struct stat files {};
    if (::fstatat(opened->first.Get(), "files", &files, AT_SYMLINK_NOFOLLOW) != 0 ||
        !S_ISDIR(files.st_mode)) {
        return std::nullopt;
    }
    return TrashFolder{path, IdentityOf(opened->second), home};
}

// The percent-encoded name of a directorysizes line decoded; nothing when the encoding is broken.
std::optional<std::string> PercentDecoded(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            out += text[i];
            continue;
        }
        if (i + 2 >= text.size()) {
            return std::nullopt;
        }
        const auto hex = [](char c) -> int {
            if (c >= '0' && c <= '9')
                return c - '0';
            if (c >= 'a' && c <= 'f')
                return c - 'a' + 10;
            if (c >= 'A' && c <= 'F')
                return c - 'A' + 10;
            return -1;
        };
        const int high = hex(text[i + 1]);
        const int low = hex(text[i + 2]);
        if (high < 0 || low < 0) {
            return std::nullopt;
        }
        out += static_cast<char>(high * 16 + low);
        i += 2;
    }
    return out;
}

bool Exists(int dirFd, const std::string& name) {
    struct stat info {};
    return ::fstatat(dirFd, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 || errno != ENOENT;
}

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

SpecialKind SpecialOf(const struct stat& info) {
    if (S_ISLNK(info.st_mode)) {
        return SpecialKind::Link;
    }
    if (S_ISFIFO(info.st_mode)) {
        return SpecialKind::Pipe;
    }
    return S_ISSOCK(info.st_mode) ? SpecialKind::Socket : SpecialKind::Device;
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

}  // namespace

TrashPlaces UserTrashPlaces() {
    TrashPlaces places;
    places.Uid = ::getuid();
    const char* data = std::getenv("XDG_DATA_HOME");
    if (data != nullptr && data[0] == '/') {
        places.HomeTrash = Joined(data, "Trash");
    } else {
        const char* home = std::getenv("HOME");
        std::string homeFolder = home != nullptr && home[0] == '/' ? home : "";
        if (homeFolder.empty()) {
            if (const struct passwd* user = ::getpwuid(places.Uid)) {
                homeFolder = user->pw_dir;
            }
        }
        if (!homeFolder.empty()) {
            places.HomeTrash = Joined(homeFolder, ".local/share/Trash");
        }
    }
    std::set<std::string> seen;
    for (const MountEntry& mount : ReadMountTable()) {
        if (seen.insert(mount.MountPoint).second) {
            places.TopDirs.push_back(mount.MountPoint);
        }
    }
    return places;
}

std::vector<TrashFolder> FindTrashFolders(const TrashPlaces& places) {
    std::vector<TrashFolder> found;
    const auto add = [&](std::optional<TrashFolder> folder) {
        if (folder && std::none_of(found.begin(), found.end(), [&](const TrashFolder& known) {
                return known.Identity == folder->Identity;
            })) {
            found.push_back(std::move(*folder));
        }
    };
    if (!places.HomeTrash.empty()) {
        add(TrashCandidate(AT_FDCWD, places.HomeTrash, places.HomeTrash, places.Uid, true));
    }
    const std::string uid = std::to_string(places.Uid);
    for (const std::string& top : places.TopDirs) {
        // The mount point itself comes from the kernel's table; only the names below it must not
        // be links.
        Fd topFd(RetryingOnSignal(
            [&] { return ::open(top.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC); }));
        if (!topFd.Valid()) {
            continue;
        }
        if (auto shared = OpenFolderNoLink(topFd.Get(), ".Trash", O_PATH);
            shared && (shared->second.st_mode & S_ISVTX) != 0) {
            add(TrashCandidate(shared->first.Get(), uid, Joined(Joined(top, ".Trash"), uid),
                               places.Uid, false));
        }
        add(TrashCandidate(topFd.Get(), ".Trash-" + uid, Joined(top, ".Trash-" + uid), places.Uid,
                           false));
    }
    return found;
}

std::vector<TrashContents> ListTrash(const std::vector<TrashFolder>& folders) {
    std::vector<TrashContents> all;
    for (const TrashFolder& folder : folders) {
        TrashContents contents;
        contents.Folder = folder;
        auto trash = OpenFolderNoLink(AT_FDCWD, folder.Path, O_PATH);
        if (!trash || IdentityOf(trash->second) != folder.Identity) {
            all.push_back(std::move(contents));
            continue;
        }
        std::set<std::string> itemNames;
        if (auto files = OpenFolderNoLink(trash->first.Get(), "files", O_RDONLY)) {
            if (DIR* listing = ::fdopendir(files->first.Get())) {
                // The listing owns the descriptor now.
                (void)files->first.Release();
                while (const struct dirent* entry = ::readdir(listing)) {
                    const std::string name = entry->d_name;
                    struct stat info {};
                    if (name == "." || name == ".." ||
                        ::fstatat(::dirfd(listing), name.c_str(), &info, AT_SYMLINK_NOFOLLOW) !=
                            0) {
                        continue;
                    }
                    TrashItem item;
                    item.Name = name;
                    item.Path = Joined(Joined(folder.Path, "files"), name);
                    item.Identity = IdentityOf(info);
                    item.Type = S_ISREG(info.st_mode)   ? TrashItem::Kind::File
                                : S_ISDIR(info.st_mode) ? TrashItem::Kind::Folder
                                                        : TrashItem::Kind::Other;
                    item.Special = SpecialOf(info);
                    itemNames.insert(name);
                    contents.Items.push_back(std::move(item));
                }
                ::closedir(listing);
            }
        }
        if (auto info = OpenFolderNoLink(trash->first.Get(), "info", O_RDONLY)) {
            if (DIR* listing = ::fdopendir(info->first.Get())) {
                // The listing owns the descriptor now.
                (void)info->first.Release();
                const std::string suffix = kInfoSuffix;
                while (const struct dirent* entry = ::readdir(listing)) {
                    const std::string name = entry->d_name;
                    if (name.size() > suffix.size() &&
                        name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0 &&
                        itemNames.count(name.substr(0, name.size() - suffix.size())) == 0) {
                        contents.LoneInfos.push_back(name);
                    }
                }
                ::closedir(listing);
            }
        }
        std::sort(contents.Items.begin(), contents.Items.end(),
                  [](const TrashItem& a, const TrashItem& b) { return a.Name < b.Name; });
        std::sort(contents.LoneInfos.begin(), contents.LoneInfos.end());
        all.push_back(std::move(contents));
    }
    return all;
}

std::uint64_t TrashItemCount(const std::vector<TrashContents>& trash) {
    std::uint64_t count = 0;
    for (const TrashContents& contents : trash) {
        count += contents.Items.size();
    }
    return count;
}

std::vector<std::string> TrashJobTargets(const std::vector<TrashContents>& trash) {
    std::vector<std::string> targets;
    for (const TrashContents& contents : trash) {
        for (const TrashItem& item : contents.Items) {
            if (item.Type != TrashItem::Kind::Other) {
                targets.push_back(item.Path);
            }
        }
    }
    return targets;
}

std::string EmptyTrashQuestion(const std::vector<TrashContents>& trash, const JobSurvey& survey,
                               const NumberFormat& format) {
    const std::uint64_t count = TrashItemCount(trash);
    std::string text = "Empty the trash for good: " + std::to_string(count) +
                       (count == 1 ? " item" : " items") + " (" + ShortSize(survey.Bytes, format) +
                       " in " + std::to_string(survey.Files) +
                       (survey.Files == 1 ? " file" : " files") + "), in:";
    for (const TrashContents& contents : trash) {
        if (!contents.Items.empty() || !contents.LoneInfos.empty()) {
            text += "\n  " + ShownName(contents.Folder.Path) + " (" +
                    std::to_string(contents.Items.size()) +
                    (contents.Items.size() == 1 ? " item)" : " items)");
        }
    }
    text +=
        "\nEach item is overwritten and deleted; it cannot be restored from the trash "
        "afterwards.";
    return text;
}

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
    std::vector<std::string> targets;
    for (const OpenTrash& folder : open) {
        for (const TrashItem& item : folder.Contents->Items) {
            if (item.Type != TrashItem::Kind::Other) {
                targets.push_back(item.Path);
            }
        }
    }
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
        JobOptions infos = options;
        infos.Delete = true;
        infos.Recursive = false;
        infos.ListRemovable = false;
        const JobSurvey infoSurvey =
            SurveyJob(infoTargets, infos, context.Files, context.Stop,
                      context.Folders != nullptr ? *context.Folders : SystemFolderOperations());
        AddCounts(result.Summary, RunJob(infoTargets, infos, infoSurvey, context));
    }
    for (const OpenTrash& folder : open) {
        KeepDirectorySizesTrue(folder.Trash.Get(), folder.Files.Get());
    }
    return result;
}

std::string TrashResultText(const TrashResult& result) {
    const auto items = [](std::uint64_t count) {
        return std::to_string(count) + (count == 1 ? " item" : " items");
    };
    if (result.Left.empty()) {
        return "Trash emptied: " + items(result.Erased) + " erased.";
    }
    return "Trash not emptied: " + items(result.Erased) + " erased, " + items(result.Left.size()) +
           " left in the trash with " + (result.Left.size() == 1 ? "its" : "their") +
           " .trashinfo.";
}

}  // namespace velloran
