#include "velloran/job/tree_walk.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstring>
#include <vector>

#include "velloran/text/translation.h"

namespace velloran {

namespace {

constexpr const char* kOtherMountReason =
    TrNoop("This folder is on another file system (a mount point), so it was left alone.");
constexpr const char* kSwappedReason =
    TrNoop("This folder was replaced while it was being walked, so it was left alone.");
constexpr const char* kMovedReason = TrNoop(
    "This folder was moved while the walk was inside it, so the walk could not come back to it; "
    "what was left in it stays.");
constexpr const char* kDotReason = TrNoop("Name the folder itself, not \".\" or \"..\".");
constexpr const char* kRootReason =
    TrNoop("This is the root folder (/), under this name or another: it is never walked.");

// Folders held open at once, the deepest ones. A deeper tree closes its upper folders and comes
// back to them through "..", proven by device and inode, as fts does: a chain of folders deeper
// than the descriptor limit is still walked.
constexpr std::size_t kOpenFolders = 64;

// One read of a folder's entries. The buffer belongs to the deepest folder only: a folder below
// it starts with an empty one, and the folder above resumes at its saved position.
constexpr std::size_t kEntryBufferSize = 32 * 1024;

constexpr int kFolderOpenFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC;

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

bool SameFile(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// The walk keeps its own stack of folders, never the call stack, so that a tree of any depth is
// walked in memory that grows with the depth by one small record per level: the folder's name,
// its identity and its descriptor. The path shown to the visitor is one string that grows by a
// name on the way down and shrinks on the way up.
class Walk {
public:
    Walk(TreeVisitor& visitor, FolderOperations& folders, int rootParentFd, dev_t device,
         std::uint64_t mount, bool mountKnown)
        : visitor_(visitor),
          folders_(folders),
          rootParentFd_(rootParentFd),
          device_(device),
          mount_(mount),
          mountKnown_(mountKnown),
          buffer_(kEntryBufferSize) {}
    Walk(const Walk&) = delete;
    Walk& operator=(const Walk&) = delete;
    ~Walk() {
        for (const Level& level : levels_) {
            if (level.Fd >= 0) {
                ::close(level.Fd);
            }
        }
    }

    void Run(const std::string& rootName, const std::string& rootPath, const struct stat& info) {
        path_ = rootPath;
        if (!Enter(rootParentFd_, rootName, info)) {
            return;
        }
        try {
            while (!levels_.empty()) {
                if (visitor_.StopRequested()) {
                    break;
                }
                const dirent64* entry = NextEntry();
                if (entry == nullptr) {
                    Leave();
                    continue;
                }
                Visit(entry->d_name);
            }
        } catch (...) {
            // Every folder still open ends, so that the visitor's state for it ends with it; what
            // the visitor threw passes on.
            while (!levels_.empty()) {
                Leave();
            }
            throw;
        }
        while (!levels_.empty()) {
            Leave();
        }
    }

private:
    struct Level {
        // The folder's name in its parent and what it was seen to be there, link not followed.
        std::string Name;
        struct stat Info {};
        // Open on the folder; -1 while a deeper part of the walk has closed it.
        int Fd = -1;
        // The length of the path up to this folder's name.
        std::size_t PathLength = 0;
        // Where the folder's reading resumes after a folder below it: set on the way down.
        off64_t Resume = 0;
        bool MustResume = false;
    };

    // Looks at the entry name of the deepest folder and visits it.
    void Visit(const char* name) {
        if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) {
            return;
        }
        Level& top = levels_.back();
        const int fd = top.Fd;
        childName_ = name;
        path_.append("/").append(childName_);
        struct stat info {};
        if (::fstatat(fd, name, &info, AT_SYMLINK_NOFOLLOW) != 0) {
            // Gone since the folder was read: nothing left to do for it.
            if (errno != ENOENT) {
                visitor_.LeftAlone(path_, std::strerror(errno));
            }
        } else if (S_ISDIR(info.st_mode)) {
            std::uint64_t mount = 0;
            if (info.st_dev != device_ ||
                (mountKnown_ && MountOf(fd, name, mount) && mount != mount_)) {
                visitor_.LeftAlone(path_, Tr(kOtherMountReason));
            } else if (Enter(fd, childName_, info)) {
                return;
            }
        } else {
            const TreeEntry child{fd, childName_, path_, info};
            if (S_ISREG(info.st_mode)) {
                visitor_.File(child);
            } else {
                visitor_.Other(child);
            }
        }
        path_.resize(top.PathLength);
    }

    // Opens the folder name in parentFd, seen as info a moment ago, proves it is that folder and
    // makes it the deepest. path_ ends with its name. Answers false, having told the visitor and
    // taken the name off path_ again, when it cannot be walked.
    bool Enter(int parentFd, const std::string& name, const struct stat& info) {
        const std::size_t parentLength = levels_.empty() ? path_.size() : levels_.back().PathLength;
        const int fd = folders_.OpenFolder(parentFd, name, kFolderOpenFlags);
        if (fd < 0) {
            const int error = errno;
            visitor_.LeftAlone(
                path_, error == ELOOP || error == ENOTDIR
                           ? Tr(kSwappedReason)
                           : Args(Tr("This folder cannot be opened: %1."), {std::strerror(error)}));
            path_.resize(parentLength);
            return false;
        }
        struct stat opened {};
        if (::fstat(fd, &opened) != 0 || !SameFile(opened, info)) {
            ::close(fd);
            visitor_.LeftAlone(path_, Tr(kSwappedReason));
            path_.resize(parentLength);
            return false;
        }
        Level level;
        level.Name = name;
        level.Info = info;
        level.Fd = fd;
        level.PathLength = path_.size();
        levels_.push_back(std::move(level));
        if (levels_.size() > 1) {
            // The folder above goes on from the entry after this one once this one is done; the
            // buffer becomes this folder's.
            Level& above = levels_[levels_.size() - 2];
            above.Resume = lastOffset_;
            above.MustResume = true;
        }
        bufferUsed_ = bufferFilled_ = 0;
        CloseUpperFolders();
        const Level& self = levels_.back();
        visitor_.FolderEntered(TreeEntry{parentFd, self.Name, path_, self.Info}, self.Fd);
        return true;
    }

    // Every entry of the deepest folder has been visited, or the walk is ending: goes back to the
    // folder above, reopening it when it was closed, and tells the visitor. The folder is off the
    // stack and its descriptor closed afterwards whatever the visitor does.
    void Leave() {
        Level self = std::move(levels_.back());
        path_.resize(self.PathLength);
        const int parentFd =
            levels_.size() > 1 ? Reopen(levels_.size() - 2, self.Fd) : rootParentFd_;
        levels_.pop_back();
        firstOpen_ = std::min(firstOpen_, levels_.size());
        bufferUsed_ = bufferFilled_ = 0;
        const struct Closer {
            int Fd;
            ~Closer() {
                if (Fd >= 0) {
                    ::close(Fd);
                }
            }
        } closer{self.Fd};
        visitor_.FolderDone(TreeEntry{parentFd, self.Name, path_, self.Info}, self.Fd);
        if (!levels_.empty()) {
            path_.resize(levels_.back().PathLength);
        }
    }

    // The descriptor of the folder at index, reopened through ".." of its child (open on
    // childFd) when it was closed. -1 when it cannot be had, or is no longer the folder walked:
    // the walk has lost its way back, so that folder and those above it end here, told as moved.
    int Reopen(std::size_t index, int childFd) {
        Level& level = levels_[index];
        if (level.Fd >= 0 || childFd < 0) {
            return level.Fd;
        }
        const int fd = folders_.OpenFolder(childFd, "..", kFolderOpenFlags);
        struct stat opened {};
        if (fd >= 0 && ::fstat(fd, &opened) == 0 && SameFile(opened, level.Info)) {
            level.Fd = fd;
            firstOpen_ = index;
            return fd;
        }
        if (fd >= 0) {
            ::close(fd);
        }
        visitor_.LeftAlone(path_.substr(0, level.PathLength), Tr(kMovedReason));
        level.MustResume = false;
        lost_ = true;
        return -1;
    }

    // Closes the upper folders beyond the deepest kOpenFolders; Reopen brings them back.
    void CloseUpperFolders() {
        while (levels_.size() - firstOpen_ > kOpenFolders) {
            Level& level = levels_[firstOpen_++];
            ::close(level.Fd);
            level.Fd = -1;
        }
    }

    // The deepest folder's next entry, or null at its end (a folder that cannot be read to the
    // end is told, and ends there).
    const dirent64* NextEntry() {
        Level& level = levels_.back();
        if (level.Fd < 0 || lost_) {
            return nullptr;
        }
        if (bufferUsed_ >= bufferFilled_) {
            if (level.MustResume) {
                level.MustResume = false;
                if (::lseek64(level.Fd, level.Resume, SEEK_SET) < 0) {
                    ReadFailed(errno);
                    return nullptr;
                }
            }
            const ssize_t read = folders_.ReadEntries(level.Fd, buffer_.data(), buffer_.size());
            if (read <= 0) {
                if (read < 0) {
                    ReadFailed(errno);
                }
                return nullptr;
            }
            bufferFilled_ = static_cast<std::size_t>(read);
            bufferUsed_ = 0;
        }
        const auto* entry = reinterpret_cast<const dirent64*>(buffer_.data() + bufferUsed_);
        bufferUsed_ += entry->d_reclen;
        lastOffset_ = entry->d_off;
        return entry;
    }

    void ReadFailed(int error) {
        visitor_.LeftAlone(
            path_, Args(Tr("This folder cannot be read to the end: %1."), {std::strerror(error)}));
    }

    TreeVisitor& visitor_;
    FolderOperations& folders_;
    int rootParentFd_;
    dev_t device_;
    std::uint64_t mount_;
    bool mountKnown_;
    std::vector<Level> levels_;
    // The levels from this one down are open; those above it are closed.
    std::size_t firstOpen_ = 0;
    // The path of what is being visited: the deepest folder's, or an entry's in it.
    std::string path_;
    std::string childName_;
    // The deepest folder's entries as last read, and how far they have been visited.
    std::vector<char> buffer_;
    std::size_t bufferUsed_ = 0;
    std::size_t bufferFilled_ = 0;
    off64_t lastOffset_ = 0;
    // The walk could not come back to a folder above: it only ends from here on.
    bool lost_ = false;
};

}  // namespace

std::string TrimmedRoot(const std::string& rootPath) {
    std::string path = rootPath;
    while (path.size() > 1 && path.back() == '/') {
        path.pop_back();
    }
    return path;
}

bool WalkTree(const std::string& rootPath, TreeVisitor& visitor, std::string& reason,
              FolderOperations& folders) {
    const std::string path = TrimmedRoot(rootPath);
    const std::size_t slash = path.find_last_of('/');
    const std::string parent =
        slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    if (path == "/") {
        reason = Tr(kRootReason);
        return false;
    }
    if (path.empty() || name.empty() || name == "." || name == "..") {
        reason = Tr(kDotReason);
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
    struct stat root {};
    if (!S_ISDIR(info.st_mode)) {
        reason = S_ISLNK(info.st_mode)
                     ? Tr("This is a symbolic link; name the folder itself to walk it.")
                     : Tr("This is not a folder.");
    } else if (::stat("/", &root) == 0 && SameFile(root, info)) {
        // A bind mount of the root folder, or a way to it through /proc, is the whole system.
        reason = Tr(kRootReason);
    }
    if (!reason.empty()) {
        ::close(parentFd);
        return false;
    }
    const bool mountKnown = MountOf(parentFd, name.c_str(), mount);
    try {
        Walk(visitor, folders, parentFd, info.st_dev, mount, mountKnown).Run(name, path, info);
    } catch (...) {
        ::close(parentFd);
        throw;
    }
    ::close(parentFd);
    return true;
}

}  // namespace velloran
