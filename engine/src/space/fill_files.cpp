// The fill files: made without a name where the file system allows, else under a hidden name that
// goes at once; and the leftovers that a wipe killed at the wrong moment leaves, told apart from
// anything else of that name.

#include "fill_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "velloran/space/free_space_wipe.h"

namespace velloran::space {

void Fail(FreeSpaceStep step, const char* operation, int error,
          std::optional<std::int64_t> offset) {
    FreeSpaceFailure failure;
    failure.Step = step;
    failure.Operation = operation;
    failure.Offset = offset;
    failure.Errno = error;
    failure.Reason = std::strerror(error);
    throw WipeError{std::move(failure)};
}

bool IsNoSpace(int error) {
    return error == ENOSPC || error == EDQUOT || error == EFBIG;
}

void FillFiles::Release() noexcept {
    for (const int fd : fds_) {
        ::close(fd);
    }
    fds_.clear();
}

int OpenFillFile(int folder, FolderOperations& folders) {
    static unsigned counter = 0;
    int fd = folders.OpenFile(folder, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
    if (fd >= 0 || IsNoSpace(errno)) {
        return fd;
    }
    if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) {
        Fail(FreeSpaceStep::MakeFillFile, "openat", errno);
    }
    const std::string name =
        std::string(kFillFilePrefix) + std::to_string(::getpid()) + "-" + std::to_string(++counter);
    fd = folders.OpenFile(folder, name, O_CREAT | O_EXCL | O_WRONLY | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        if (IsNoSpace(errno)) {
            return -1;
        }
        Fail(FreeSpaceStep::MakeFillFile, "openat", errno);
    }
    // Where even the token finds no room, the name goes at once: the file is then as any other.
    const std::string token = FillFileToken(name);
    if (::pwrite(fd, token.data(), token.size(), 0) < 0 && !IsNoSpace(errno)) {
        const int error = errno;
        // The write's failure is what is told; a name left behind holds only its token, and the
        // next wipe removes it (RemoveLeftoverFillFiles).
        (void)folders.Unlink(folder, name, 0);
        ::close(fd);
        Fail(FreeSpaceStep::MarkFillFile, "pwrite", error, 0);
    }
    if (folders.Unlink(folder, name, 0) != 0) {
        const int error = errno;
        ::close(fd);
        Fail(FreeSpaceStep::RemoveFillName, "unlinkat", error);
    }
    return fd;
}

void FailNoFillFile(int folder, int error, FolderOperations& folders) {
    struct statvfs counts {};
    if (error == ENOSPC && folders.FileSystemCounts(folder, counts) == 0 && counts.f_files > 0 &&
        (counts.f_ffree == 0 || counts.f_favail == 0)) {
        FreeSpaceFailure failure;
        failure.Step = FreeSpaceStep::NoFreeInode;
        failure.Operation = "openat";
        failure.Errno = error;
        failure.Reason = std::strerror(error);
        throw WipeError{std::move(failure)};
    }
    Fail(FreeSpaceStep::MakeFillFile, "openat", error);
}

}  // namespace velloran::space

namespace velloran {

std::string FillFileToken(std::string_view name) {
    return "velloran free-space fill file " + std::string(name) + "\n";
}

bool IsLeftoverFillFile(int folder, const std::string& name) {
    // Only a regular file is opened: opening a device or a pipe may do something of its own.
    struct stat entry {};
    if (!std::string_view(name).starts_with(kFillFilePrefix) ||
        ::fstatat(folder, name.c_str(), &entry, AT_SYMLINK_NOFOLLOW) != 0 ||
        !S_ISREG(entry.st_mode)) {
        return false;
    }
    const int fd = ::openat(folder, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    const std::string token = FillFileToken(name);
    struct stat info {};
    std::string content(token.size() + 1, '\0');
    // Made by this user, written by nobody else (where the file system keeps modes), one name,
    // and holding the token and nothing more.
    const bool ours =
        ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_dev == entry.st_dev &&
        info.st_ino == entry.st_ino && info.st_uid == ::geteuid() &&
        (info.st_mode & (S_IWGRP | S_IWOTH)) == 0 && info.st_nlink == 1 &&
        info.st_size == static_cast<off_t>(token.size()) &&
        ::pread(fd, content.data(), content.size(), 0) == static_cast<ssize_t>(token.size()) &&
        content.compare(0, token.size(), token) == 0;
    ::close(fd);
    return ours;
}

LeftoverRemoval RemoveLeftoverFillFiles(int folder, FolderOperations& folders) {
    LeftoverRemoval removal;
    // A descriptor of its own, so that the listing starts at the beginning and the target's
    // descriptor is left where it is. A folder that cannot be listed hides nothing the wipe must
    // remove before it fills: a leftover holds only its token, and the wipe's own fill files need
    // no listing. So a failed listing ends the look, not the wipe.
    const int listing = folders.OpenFolder(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (listing < 0) {
        return removal;
    }
    std::vector<std::string> names;
    std::vector<char> buffer(32 * 1024);
    for (;;) {
        const ssize_t read = folders.ReadEntries(listing, buffer.data(), buffer.size());
        if (read <= 0) {
            break;
        }
        for (ssize_t at = 0; at < read;) {
            const auto* entry = reinterpret_cast<const dirent64*>(buffer.data() + at);
            at += entry->d_reclen;
            if (std::string_view(entry->d_name).starts_with(kFillFilePrefix)) {
                names.emplace_back(entry->d_name);
            }
        }
    }
    ::close(listing);  // Read-only: nothing of ours can be lost by a failed close.
    for (const std::string& name : names) {
        if (!IsLeftoverFillFile(folder, name)) {
            continue;
        }
        if (folders.Unlink(folder, name, 0) == 0) {
            ++removal.Removed;
        } else if (errno != ENOENT) {
            // Gone meanwhile is gone; anything else keeps a file the wipe should have removed.
            removal.Errno = errno;
            return removal;
        }
    }
    return removal;
}

}  // namespace velloran
