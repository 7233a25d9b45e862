/*
 * Passes folder and file operations straight to Linux, behind an interface that callers can be
 * given another implementation of. Failures come back as -1 with errno set, and nothing here
 * throws, so the caller must read errno before making another call. Names are resolved against the
 * folder descriptor, which keeps the work in that folder even if its path is renamed meanwhile.
 */
#include "velloran/target/folder_operations.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cstdio>

#include "velloran/target/posix_calls.h"

namespace velloran {

int PosixFolderOperations::OpenFolder(int parentFd, const std::string& name, int flags) {
    return ::openat(parentFd, name.c_str(), flags);
}

// Returns the bytes filled with packed entries of varying length, and 0 at the end of the folder.
ssize_t PosixFolderOperations::ReadEntries(int fd, void* buffer, std::size_t size) {
    return RetryingOnSignal([&] { return ::getdents64(fd, buffer, size); });
}

int PosixFolderOperations::OpenFile(int folderFd, const std::string& name, int flags, mode_t mode) {
    return ::openat(folderFd, name.c_str(), flags, mode);
}

// May write fewer bytes than size; going on with the rest is the caller's part.
ssize_t PosixFolderOperations::WriteFile(int fd, const void* data, std::size_t size) {
    return RetryingOnSignal([&] { return ::write(fd, data, size); });
}

// Fails with EEXIST when to is taken, so no other file is lost.
int PosixFolderOperations::RenameNoReplace(int folderFd, const std::string& from,
                                           const std::string& to) {
    return RetryingOnSignal([&] {
        return ::renameat2(folderFd, from.c_str(), folderFd, to.c_str(), RENAME_NOREPLACE);
    });
}

// Unlike RenameNoReplace, an existing file called to is replaced in one step.
int PosixFolderOperations::RenameOver(int folderFd, const std::string& from,
                                      const std::string& to) {
    return ::renameat(folderFd, from.c_str(), folderFd, to.c_str());
}

// flags is 0 for a file or link, AT_REMOVEDIR for an empty folder.
int PosixFolderOperations::Unlink(int folderFd, const std::string& name, int flags) {
    return ::unlinkat(folderFd, name.c_str(), flags);
}

int PosixFolderOperations::SyncFolder(int fd) {
    return ::fsync(fd);
}

int PosixFolderOperations::SyncFile(int fd) {
    return ::fsync(fd);
}

int PosixFolderOperations::SyncFileSystem(int fd) {
    return ::syncfs(fd);
}

int PosixFolderOperations::Truncate(int fd, off_t length) {
    return ::ftruncate(fd, length);
}

int PosixFolderOperations::FileSystemCounts(int fd, struct statvfs& counts) {
    return ::fstatvfs(fd, &counts);
}

int PosixFolderOperations::TrimFreeBlocks(int fd, std::uint64_t& trimmed) {
    fstrim_range range{};
    // The largest length, from start 0, covers the whole file system; the kernel then overwrites
    // len with the bytes it trimmed. On failure trimmed keeps its old value.
    range.len = ~std::uint64_t{0};
    if (::ioctl(fd, FITRIM, &range) != 0) {
        return -1;
    }
    trimmed = range.len;
    return 0;
}

FolderOperations& SystemFolderOperations() {
    static PosixFolderOperations operations;
    return operations;
}

}  // namespace velloran
