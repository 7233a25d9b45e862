#include "velloran/job/tree_walk.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>

namespace velloran {

namespace {

constexpr const char* kOtherMountReason =
    "This folder is on another file system (a mount point), so it was left alone.";
constexpr const char* kSwappedReason =
    "This folder was replaced while it was being walked, so it was left alone.";

struct DirCloser {
    void operator()(DIR* dir) const { ::closedir(dir); }
};
using OpenFolder = std::unique_ptr<DIR, DirCloser>;

// The mount a name belongs to, its link not followed: tells a bind mount of the same file system
// from the folder it sits in, which the device number alone cannot.
bool MountOf(int folderFd, const char* name, std::uint64_t& mount) {
    struct statx info {};
    if (::statx(folderFd, name, AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT | AT_EMPTY_PATH,
                STATX_TYPE | STATX_MNT_ID, &info) != 0 ||
        (info.stx_mask & STATX_MNT_ID) == 0) {
        return false;
    }
    mount = info.stx_mnt_id;
    return true;
}

class Walk {
public:
    Walk(TreeVisitor& visitor, dev_t device, std::uint64_t mount, bool mountKnown)
        : visitor_(visitor), device_(device), mount_(mount), mountKnown_(mountKnown) {}

    // Walks the folder name in parentFd, which was seen as info a moment ago.
    void Folder(int parentFd, const std::string& name, const std::string& path,
                const struct stat& info) {
        const int fd = ::openat(parentFd, name.c_str(),
                                O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC);
        if (fd < 0) {
            const int error = errno;
            visitor_.LeftAlone(path, error == ELOOP || error == ENOTDIR
                                         ? kSwappedReason
                                         : "This folder cannot be opened: " +
                                               std::string(std::strerror(error)) + ".");
            return;
        }
        OpenFolder folder(::fdopendir(fd));
        if (!folder) {
            ::close(fd);
            visitor_.LeftAlone(path, std::strerror(errno));
            return;
        }
        struct stat opened {};
        if (::fstat(fd, &opened) != 0 || opened.st_dev != info.st_dev ||
            opened.st_ino != info.st_ino) {
            visitor_.LeftAlone(path, kSwappedReason);
            return;
        }
        const TreeEntry self{parentFd, name, path, info};
        visitor_.FolderEntered(self, fd);
        // FolderDone runs whatever happens inside, so that the visitor's state for this folder
        // ends with it; an exception from the visitor still passes on.
        try {
            Entries(folder.get(), fd, path);
        } catch (...) {
            visitor_.FolderDone(self, fd);
            throw;
        }
        visitor_.FolderDone(self, fd);
    }

private:
    void Entries(DIR* folder, int fd, const std::string& path) {
        std::string childPath;
        std::string childName;
        for (;;) {
            if (visitor_.StopRequested()) {
                return;
            }
            errno = 0;
            const dirent* entry = ::readdir(folder);
            if (entry == nullptr) {
                if (errno != 0) {
                    visitor_.LeftAlone(path, "This folder cannot be read to the end: " +
                                                 std::string(std::strerror(errno)) + ".");
                }
                return;
            }
            if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0) {
                continue;
            }
            childName = entry->d_name;
            childPath = path == "/" ? "/" + childName : path + "/" + childName;
            struct stat info {};
            if (::fstatat(fd, childName.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
                // Gone since the folder was read: nothing left to do for it.
                if (errno != ENOENT) {
                    visitor_.LeftAlone(childPath, std::strerror(errno));
                }
                continue;
            }
            const TreeEntry child{fd, childName, childPath, info};
            if (S_ISDIR(info.st_mode)) {
                std::uint64_t mount = 0;
                const bool otherMount =
                    info.st_dev != device_ ||
                    (mountKnown_ && MountOf(fd, childName.c_str(), mount) && mount != mount_);
                if (otherMount) {
                    visitor_.LeftAlone(childPath, kOtherMountReason);
                    continue;
                }
                // The strings are reused by the next entry: the folder below gets its own copies.
                Folder(fd, std::string(childName), std::string(childPath), info);
            } else if (S_ISREG(info.st_mode)) {
                visitor_.File(child);
            } else {
                visitor_.Other(child);
            }
        }
    }

    TreeVisitor& visitor_;
    dev_t device_;
    std::uint64_t mount_;
    bool mountKnown_;
};

}  // namespace

std::string TrimmedRoot(const std::string& rootPath) {
    std::string path = rootPath;
    while (path.size() > 1 && path.back() == '/') {
        path.pop_back();
    }
    return path;
}

bool WalkTree(const std::string& rootPath, TreeVisitor& visitor, std::string& reason) {
    const std::string path = TrimmedRoot(rootPath);
    const std::size_t slash = path.find_last_of('/');
    const std::string parent =
        slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    if (path.empty() || name.empty() || name == "." || name == "..") {
        reason = "Name the folder itself, not \".\", \"..\" or \"/\".";
        return false;
    }
    const int parentFd = ::open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_NOCTTY | O_CLOEXEC);
    if (parentFd < 0) {
        reason = std::strerror(errno);
        return false;
    }
    struct stat info {};
    std::uint64_t mount = 0;
    if (::fstatat(parentFd, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
        reason = std::strerror(errno);
        ::close(parentFd);
        return false;
    }
    if (!S_ISDIR(info.st_mode)) {
        reason = S_ISLNK(info.st_mode)
                     ? "This is a symbolic link; name the folder itself to walk it."
                     : "This is not a folder.";
        ::close(parentFd);
        return false;
    }
    const bool mountKnown = MountOf(parentFd, name.c_str(), mount);
    try {
        Walk(visitor, info.st_dev, mount, mountKnown).Folder(parentFd, name, path, info);
    } catch (...) {
        ::close(parentFd);
        throw;
    }
    ::close(parentFd);
    return true;
}

}  // namespace velloran
