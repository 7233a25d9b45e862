#pragma once

// The system calls that walk folders, change their entries or flush them, behind an interface, so
// that a test can make any of them fail (a folder that cannot be opened or read, a rename refused,
// an unlink that meets EBUSY, a syncfs that reports EIO) as FileServices lets it fail a write. A
// file the engine makes itself in a folder (a report) is made, written and put in place through
// it too, and a free-space wipe reads its file system's counts and trims its free blocks through
// it. Each answers as the system call does: 0, or -1 with errno set.

#include <sys/statvfs.h>
#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <string>

namespace velloran {

class FolderOperations {
public:
    virtual ~FolderOperations() = default;
    // openat(parentFd, name, flags) of a folder: the new descriptor, or -1.
    virtual int OpenFolder(int parentFd, const std::string& name, int flags) = 0;
    // getdents64(fd, buffer, size), retried on EINTR: the bytes read, 0 at the end, or -1.
    virtual ssize_t ReadEntries(int fd, void* buffer, std::size_t size) = 0;
    // openat(folderFd, name, flags, mode) of a file: the new descriptor, or -1.
    virtual int OpenFile(int folderFd, const std::string& name, int flags, mode_t mode) = 0;
    // write(fd, data, size), retried on EINTR: the bytes written, which may be fewer, or -1.
    virtual ssize_t WriteFile(int fd, const void* data, std::size_t size) = 0;
    // renameat2(folderFd, from, folderFd, to, RENAME_NOREPLACE), retried on EINTR.
    virtual int RenameNoReplace(int folderFd, const std::string& from, const std::string& to) = 0;
    // renameat(folderFd, from, folderFd, to): to, if it exists, is replaced at once.
    virtual int RenameOver(int folderFd, const std::string& from, const std::string& to) = 0;
    // unlinkat(folderFd, name, flags).
    virtual int Unlink(int folderFd, const std::string& name, int flags) = 0;
    // fsync of a folder opened for reading.
    virtual int SyncFolder(int fd) = 0;
    // fsync of a file.
    virtual int SyncFile(int fd) = 0;
    // syncfs of the file system fd lies on.
    virtual int SyncFileSystem(int fd) = 0;
    // ftruncate(fd, length).
    virtual int Truncate(int fd, off_t length) = 0;
    // fstatvfs(fd, &counts): the block and file counts of the file system fd lies on.
    virtual int FileSystemCounts(int fd, struct statvfs& counts) = 0;
    // ioctl(fd, FITRIM) over the whole file system fd lies on; on success trimmed holds the bytes
    // the file system says it discarded.
    virtual int TrimFreeBlocks(int fd, std::uint64_t& trimmed) = 0;
};

// The calls themselves.
class PosixFolderOperations final : public FolderOperations {
public:
    int OpenFolder(int parentFd, const std::string& name, int flags) override;
    ssize_t ReadEntries(int fd, void* buffer, std::size_t size) override;
    int OpenFile(int folderFd, const std::string& name, int flags, mode_t mode) override;
    ssize_t WriteFile(int fd, const void* data, std::size_t size) override;
    int RenameNoReplace(int folderFd, const std::string& from, const std::string& to) override;
    int RenameOver(int folderFd, const std::string& from, const std::string& to) override;
    int Unlink(int folderFd, const std::string& name, int flags) override;
    int SyncFolder(int fd) override;
    int SyncFile(int fd) override;
    int SyncFileSystem(int fd) override;
    int Truncate(int fd, off_t length) override;
    int FileSystemCounts(int fd, struct statvfs& counts) override;
    int TrimFreeBlocks(int fd, std::uint64_t& trimmed) override;
};

// One PosixFolderOperations for whoever is lent none.
FolderOperations& SystemFolderOperations();

}  // namespace velloran
