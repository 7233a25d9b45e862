#include "velloran/report/report_file.h"

#include <fcntl.h>
#include <ftw.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <random>
#include <utility>

#include "velloran/target/pinned_open.h"
#include "velloran/target/posix_calls.h"
#include "velloran/text/translation.h"

namespace velloran {

namespace {

constexpr const char* kErasedFileReason =
    TrNoop("That file is one this job overwrote; the report is not written over it.");

constexpr const char* kReplacedReason =
    TrNoop("Another file was put at that name while the report was written; it is not replaced.");

// Tries for a free temporary name; each collides only with another writer's leftovers.
constexpr int kTemporaryNameTries = 16;

std::optional<FileIdentity> IdentityAtPath(const std::string& path, bool followLink) {
    struct stat info {};
    const int status = followLink ? ::stat(path.c_str(), &info) : ::lstat(path.c_str(), &info);
    if (status != 0) {
        return std::nullopt;
    }
    return IdentityOf(info);
}

bool NamesOneOf(const std::string& path, const std::vector<FileIdentity>& files) {
    for (const bool follow : {false, true}) {
        const std::optional<FileIdentity> identity = IdentityAtPath(path, follow);
        if (identity && std::find(files.begin(), files.end(), *identity) != files.end()) {
            return true;
        }
    }
    return false;
}

// The file the walk below looks for; nftw takes no state of its own.
thread_local FileIdentity gWanted{};

int IsWanted(const char* path, const struct stat* info, int kind, struct FTW* where) {
    (void)path;
    (void)kind;
    (void)where;
    return IdentityOf(*info) == gWanted ? FTW_STOP : FTW_CONTINUE;
}

// Whether file is reached under folder as the job's walk reaches its files: no link followed, no
// other file system entered.
bool FoundUnder(const std::string& folder, const FileIdentity& file) {
    // Folders held open at once; deeper trees are walked all the same, reopening folders.
    constexpr int kOpenFolders = 32;
    gWanted = file;
    return ::nftw(folder.c_str(), IsWanted, kOpenFolders,
                  FTW_PHYS | FTW_MOUNT | FTW_ACTIONRETVAL) == FTW_STOP;
}

// The refusal of a name that is not a regular file, by what it is.
std::string KindRefusal(mode_t mode) {
    if (S_ISLNK(mode)) {
        return Tr(
            "That name is a symbolic link, not a regular file; a report replaces only a "
            "regular file.");
    }
    if (S_ISDIR(mode)) {
        return Tr(
            "That name is a folder, not a regular file; a report replaces only a regular "
            "file.");
    }
    if (S_ISCHR(mode) || S_ISBLK(mode)) {
        return Tr(
            "That name is a device, not a regular file; a report replaces only a regular "
            "file.");
    }
    if (S_ISFIFO(mode)) {
        return Tr(
            "That name is a FIFO, not a regular file; a report replaces only a regular "
            "file.");
    }
    return Tr("That name is a socket, not a regular file; a report replaces only a regular file.");
}

// The refusal of what path names now, or empty when it is a regular file or nothing. A report
// replaces only a file: renaming over a device node, a FIFO or a link (/dev/null, /dev/stdout)
// would destroy the system's entry.
std::string NotAFileReason(int folder, const std::string& name) {
    struct stat info {};
    if (::fstatat(folder, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0 || S_ISREG(info.st_mode)) {
        return {};
    }
    return KindRefusal(info.st_mode);
}

}  // namespace

ReportFile::ReportFile(const std::string& path, const std::vector<FileIdentity>& avoid,
                       FolderOperations& folders)
    : folders_(folders) {
    if (NamesOneOf(path, avoid)) {
        throw FileError(Tr(kErasedFileReason));
    }
    auto [folderPath, name] = SplitPath(path);
    name_ = std::move(name);
    folder_ = folders_.OpenFolder(AT_FDCWD, folderPath, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder_ < 0) {
        ThrowSystemError(errno, "open");
    }
    try {
        if (const std::string reason = NotAFileReason(folder_, name_); !reason.empty()) {
            throw FileError(reason);
        }
        struct stat before {};
        if (::fstatat(folder_, name_.c_str(), &before, AT_SYMLINK_NOFOLLOW) == 0) {
            before_ = IdentityOf(before);
        }
        std::mt19937_64 draws(std::random_device{}());
        for (int attempt = 0; attempt < kTemporaryNameTries && file_ < 0; ++attempt) {
            // Hidden, and named after the report so that a leftover says whose it is.
            temporary_ =
                "." + name_.substr(0, NAME_MAX - 24) + ".tmp" + std::to_string(draws() % 1000000);
            // Owner-only from the first byte: the mode of a report it replaces comes at the end.
            file_ = folders_.OpenFile(folder_, temporary_,
                                      O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
            if (file_ < 0 && errno != EEXIST) {
                ThrowSystemError(errno, "open");
            }
        }
        if (file_ < 0) {
            ThrowSystemError(EEXIST, "open");
        }
    } catch (...) {
        temporary_.clear();
        Discard();
        throw;
    }
}

ReportFile::~ReportFile() {
    Discard();
}

void ReportFile::Discard() {
    if (file_ >= 0) {
        ::close(file_);
        file_ = -1;
    }
    if (folder_ >= 0) {
        if (!temporary_.empty()) {
            // Discarding is the way out of a failure already told (or of a destructor): a
            // temporary name that stays is named as the report's and holds no more than it.
            (void)folders_.Unlink(folder_, temporary_, 0);
        }
        ::close(folder_);
        folder_ = -1;
    }
}

void ReportFile::Write(std::string_view bytes) {
    if (file_ < 0) {
        throw FileError(Tr("The report is not open."));
    }
    for (std::size_t done = 0; done < bytes.size();) {
        const ssize_t written = folders_.WriteFile(file_, bytes.data() + done, bytes.size() - done);
        if (written < 0) {
            ThrowSystemError(errno, "write", static_cast<std::int64_t>(written_ + done));
        }
        done += static_cast<std::size_t>(written);
    }
    written_ += bytes.size();
}

void ReportFile::Commit(const std::vector<FileIdentity>& avoid) {
    if (file_ < 0) {
        throw FileError(Tr("The report is not open."));
    }
    try {
        // Asked again at the last moment: the name may have been given to an erased file, or to
        // something that is no file, since.
        if (const std::string reason = NotAFileReason(folder_, name_); !reason.empty()) {
            throw FileError(reason);
        }
        struct stat old {};
        if (::fstatat(folder_, name_.c_str(), &old, AT_SYMLINK_NOFOLLOW) == 0) {
            const FileIdentity now = IdentityOf(old);
            if (std::find(avoid.begin(), avoid.end(), now) != avoid.end()) {
                throw FileError(Tr(kErasedFileReason));
            }
            // A file put there while the report was written may be one the job reached; the
            // checks before the job spoke only of what was there then.
            if (before_ != now) {
                throw FileError(Tr(kReplacedReason));
            }
            // The report it replaces was someone's, and readable by whom they chose. Only root
            // may give a file away; anyone else's new report stays theirs.
            if (old.st_uid != ::geteuid() || old.st_gid != ::getegid()) {
                if (::fchown(file_, old.st_uid, old.st_gid) != 0 && errno != EPERM) {
                    ThrowSystemError(errno, "chown");
                }
            }
            if (::fchmod(file_, old.st_mode & 07777) != 0) {
                ThrowSystemError(errno, "chmod");
            }
        }
        // The rename must not make a report whose bytes are still only in memory.
        if (folders_.SyncFile(file_) != 0) {
            ThrowSystemError(errno, "fsync");
        }
        const int fd = std::exchange(file_, -1);
        if (::close(fd) != 0) {
            ThrowSystemError(errno, "close");
        }
        if (folders_.RenameOver(folder_, temporary_, name_) != 0) {
            ThrowSystemError(errno, "rename");
        }
    } catch (...) {
        Discard();
        throw;
    }
    temporary_.clear();
    // The rename is what makes the report; without the folder on the device it could be lost.
    const int status = folders_.SyncFolder(folder_);
    const int error = errno;
    Discard();
    if (status != 0) {
        ThrowSystemError(error, "fsync");
    }
}

void WriteFileAtomically(const std::string& path, std::string_view bytes,
                         const std::vector<FileIdentity>& avoid, FolderOperations& folders) {
    ReportFile file(path, avoid, folders);
    file.Write(bytes);
    file.Commit(avoid);
}

std::string ReportPathProblem(const std::string& path, const std::vector<std::string>& targets,
                              bool recursive) {
    std::vector<FileIdentity> files;
    std::vector<FileIdentity> folders;
    for (const std::string& target : targets) {
        struct stat info {};
        if (::lstat(target.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) {
            if (recursive) {
                folders.push_back(IdentityOf(info));
            }
            continue;
        }
        for (const bool follow : {false, true}) {
            if (const std::optional<FileIdentity> identity = IdentityAtPath(target, follow)) {
                files.push_back(*identity);
            }
        }
    }
    if (NamesOneOf(path, files)) {
        return Tr("The report cannot be written to a file that the job erases.");
    }
    if (folders.empty()) {
        return {};
    }
    // A report with other names may be one of the files the walk will reach; only then is the
    // walk made twice, and only on the report's own file system.
    struct stat report {};
    if (::lstat(path.c_str(), &report) == 0 && S_ISREG(report.st_mode) && report.st_nlink > 1) {
        const FileIdentity wanted = IdentityOf(report);
        for (const std::string& target : targets) {
            const std::optional<FileIdentity> folder = IdentityAtPath(target, false);
            if (folder && folder->Device == wanted.Device &&
                std::find(folders.begin(), folders.end(), *folder) != folders.end() &&
                FoundUnder(target, wanted)) {
                return Tr("The report cannot be written to a file that the job erases.");
            }
        }
    }
    // Every folder from the report's own up to the root, links resolved.
    char* resolved = ::realpath(SplitPath(path).first.c_str(), nullptr);
    if (resolved == nullptr) {
        return {};
    }
    std::string folder(resolved);
    std::free(resolved);
    while (true) {
        const std::optional<FileIdentity> identity = IdentityAtPath(folder, true);
        if (identity && std::find(folders.begin(), folders.end(), *identity) != folders.end()) {
            return Tr("The report cannot be written inside a folder that the job erases.");
        }
        if (folder == "/" || folder.empty()) {
            return {};
        }
        folder = SplitPath(folder).first;
    }
}

}  // namespace velloran
