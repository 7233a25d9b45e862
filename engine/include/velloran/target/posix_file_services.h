#pragma once

#include <sys/types.h>
#include <unistd.h>

#include <functional>

#include "velloran/fill/random_source.h"
#include "velloran/target/file_services.h"

namespace velloran {

// The system calls behind writing and flushing, replaceable so that tests can make a write come
// back short or interrupted, as a signal or a nearly full device would, and see that a flush
// really reaches the kernel.
struct PosixWriteCalls {
    std::function<ssize_t(int fd, const void* data, size_t size, off_t offset)> Pwrite = ::pwrite;
    std::function<int(int fd)> Fdatasync = ::fdatasync;
    std::function<int(int fd)> Syncfs = ::syncfs;
};

// FileServices on POSIX file descriptors: open with O_NOFOLLOW | O_NONBLOCK and an fstat check,
// pwrite for positioned writes, fdatasync for Flush, syncfs for FlushFileSystem; the storage
// questions go to the descriptor (GatherStorageFacts, ReadExtents, DeviceReader).
class PosixFileServices final : public FileServices {
public:
    explicit PosixFileServices(PosixWriteCalls calls = {});

    std::unique_ptr<OpenFile> OpenPinned(const std::string& path, const FileIdentity& expected,
                                         FileAccess access) override;
    FileIdentity IdentityAt(const std::string& path) override;
    std::unique_ptr<OpenFile> OpenPinnedIn(int folderFd, const std::string& name,
                                           const FileIdentity& expected,
                                           FileAccess access) override;
    FileIdentity IdentityIn(int folderFd, const std::string& name) override;
    void DeletePinned(const std::string& path, const FileIdentity& expected) override;
    ErasedName ErasePinned(const std::string& path, const FileIdentity& expected,
                           const std::function<bool()>& stopRequested = {},
                           FolderOperations& folders = SystemFolderOperations()) override;
    void DeleteFile(const std::string& path) override;

private:
    PosixWriteCalls calls_;
    // Draws the random names a file passes through on its way out (ErasePinned).
    RandomSource names_;
};

}  // namespace velloran
