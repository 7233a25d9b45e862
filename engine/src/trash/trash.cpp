/*
 * Works out where the user's trash folders can be, checks which of them really exist, lists what
 * they hold and words the question asked before emptying them. The data runs one way:
 * UserTrashPlaces gives candidate places, FindTrashFolders turns them into folders with a recorded
 * identity, and ListTrash reads those folders after comparing that identity again. The count, the
 * job's targets and the question are all derived from that listing, which is a snapshot and is not
 * refreshed here. Nothing on disk is changed by this code.
 */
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

#include "trash_files.h"
#include "velloran/erase/erase_names.h"
#include "velloran/storage/mount_table.h"
#include "velloran/target/posix_calls.h"
#include "velloran/text/shown_name.h"
#include "velloran/text/translation.h"
namespace velloran {

namespace {

using namespace trash_files;

// A trash folder at name inside dirFd when it is one the user may empty: a folder (not a link)
// owned by uid, holding a files/ folder that is not a link.
std::optional<TrashFolder> TrashCandidate(int dirFd, const std::string& name,
                                          const std::string& path, uid_t uid, bool home) {
    // O_PATH is enough because the descriptor serves only for fstat and for looking up files/. The
    // owner is read from the opened folder, not from a second lookup of its path, so both checks
    // concern the same folder.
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

}  // namespace

// Only absolute paths are accepted: a relative XDG_DATA_HOME counts as unset, and a relative HOME
// gives way to the password database. XDG_DATA_HOME=/data gives /data/Trash, while HOME=/home/u
// gives /home/u/.local/share/Trash. HomeTrash stays empty when no home folder is known.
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
    // One mount point can stand in the table several times, as when mounts are stacked; the first
    // is kept, in table order.
    std::set<std::string> seen;
    for (const MountEntry& mount : ReadMountTable()) {
        if (seen.insert(mount.MountPoint).second) {
            places.TopDirs.push_back(mount.MountPoint);
        }
    }
    return places;
}

// The home trash is tried first, so if a mount point leads to the same folder, the entry that
// stays is the one marked as home.
std::vector<TrashFolder> FindTrashFolders(const TrashPlaces& places) {
    std::vector<TrashFolder> found;
    // Duplicates are told by identity, not by path, since a bind mount can show one folder under
    // two paths and its items would otherwise be listed twice.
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
        // The shared .Trash counts only with its sticky bit set; without it, anyone who may write
        // there could rename or replace another user's folder. For uid 1000 on /mnt this looks at
        // /mnt/.Trash/1000.
        if (auto shared = OpenFolderNoLink(topFd.Get(), ".Trash", O_PATH);
            shared && (shared->second.st_mode & S_ISVTX) != 0) {
            add(TrashCandidate(shared->first.Get(), uid, Joined(Joined(top, ".Trash"), uid),
                               places.Uid, false));
        }
        // Tried whether or not the shared folder gave a result, so one mount can contribute two
        // trash folders.
        add(TrashCandidate(topFd.Get(), ".Trash-" + uid, Joined(top, ".Trash-" + uid), places.Uid,
                           false));
    }
    return found;
}

// Returns one entry for each folder given, in the same order. A folder whose path no longer leads
// to the recorded identity still gets its entry, with no items.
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
        // O_RDONLY here, as readdir cannot read through an O_PATH descriptor.
        if (auto files = OpenFolderNoLink(trash->first.Get(), "files", O_RDONLY)) {
            if (DIR* listing = ::fdopendir(files->first.Get())) {
                // The listing owns the descriptor now.
                (void)files->first.Release();
                while (const struct dirent* entry = ::readdir(listing)) {
                    const std::string name = entry->d_name;
                    // The facts are those of the entry itself, so a link to a folder becomes
                    // Kind::Other and is never taken for the folder it points to.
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
                    // SpecialOf answers Device for regular files and folders too, so Special has a
                    // meaning only beside Kind::Other.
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
                    // A .trashinfo is lone when no listed item bears its name without the suffix:
                    // "a.txt.trashinfo" is looked up as "a.txt". The name must be longer than the
                    // suffix, or the item's name would be empty.
                    if (name.size() > suffix.size() &&
                        name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0 &&
                        itemNames.count(name.substr(0, name.size() - suffix.size())) == 0) {
                        contents.LoneInfos.push_back(name);
                    }
                }
                ::closedir(listing);
            }
        }
        // readdir promises no order; sorting by name makes the listing, and the targets taken from
        // it, repeatable.
        std::sort(contents.Items.begin(), contents.Items.end(),
                  [](const TrashItem& a, const TrashItem& b) { return a.Name < b.Name; });
        std::sort(contents.LoneInfos.begin(), contents.LoneInfos.end());
        all.push_back(std::move(contents));
    }
    return all;
}

// Counts links, pipes and other special items as well, so it can exceed the number of targets from
// TrashJobTargets. Lone .trashinfo files are not counted.
std::uint64_t TrashItemCount(const std::vector<TrashContents>& trash) {
    std::uint64_t count = 0;
    for (const TrashContents& contents : trash) {
        count += contents.Items.size();
    }
    return count;
}

// EmptyTrash builds its own list with the same filter and order, and runs it with a survey it is
// handed; a change to the filter here belongs there too.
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

// The item count comes from the listing and the file count from the survey, so they can differ:
// one trashed folder holding three files reads as 1 item in 3 files.
std::string EmptyTrashQuestion(const std::vector<TrashContents>& trash, const JobSurvey& survey,
                               const NumberFormat& format) {
    const std::uint64_t count = TrashItemCount(trash);
    // TRANSLATORS: %1 is the size ("1.5 MB"), %2 the number of files it is in.
    const std::string size = Args(TrN("%1 in %2 file", "%1 in %2 files", survey.Files),
                                  {ShortSize(survey.Bytes, format), std::to_string(survey.Files)});
    // TRANSLATORS: %1 is the number of items, %2 their size and files ("1.5 MB in 3 files");
    // the trash folders follow, one a line.
    std::string text = Args(TrN("Empty the trash for good: %1 item (%2), in:",
                                "Empty the trash for good: %1 items (%2), in:", count),
                            {std::to_string(count), size});
    for (const TrashContents& contents : trash) {
        // A folder with nothing but lone .trashinfo files is named too, with 0 items, because
        // emptying erases those files as well.
        if (!contents.Items.empty() || !contents.LoneInfos.empty()) {
            const std::uint64_t items = contents.Items.size();
            // TRANSLATORS: a trash folder and the number of items in it.
            text += "\n  " + Args(TrN("%1 (%2 item)", "%1 (%2 items)", items),
                                  {ShownName(contents.Folder.Path), std::to_string(items)});
        }
    }
    text += "\n" + Tr("Each item is overwritten and deleted; it cannot be restored from the trash "
                      "afterwards.");
    return text;
}

}  // namespace velloran
