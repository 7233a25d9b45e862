#include "velloran/target/posix_file_services.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>

#include "velloran/erase/erase_name.h"
#include "velloran/erase/refusal_reasons.h"
#include "velloran/storage/page_cache.h"
#include "velloran/target/device_reader.h"
#include "velloran/target/file_texts.h"
#include "velloran/target/pinned_open.h"
#include "velloran/target/posix_calls.h"
#include "velloran/text/translation.h"

namespace velloran {

namespace {

// The words for a file that refused to be opened or written with EPERM because of its immutable
// or append-only mark (chattr +i, +a), which stop even root; empty when it bears neither, or when
// its marks cannot be read. fd is open on the file for more than its path, which FS_IOC_GETFLAGS
// needs.
std::string_view MarkReason(int fd) {
    int flags = 0;
    if (::ioctl(fd, FS_IOC_GETFLAGS, &flags) != 0) {
        return {};
    }
    if ((flags & FS_IMMUTABLE_FL) != 0) {
        return kImmutableReason;
    }
    if ((flags & FS_APPEND_FL) != 0) {
        return kAppendOnlyReason;
    }
    return {};
}

// The same for a file known only by its name in the folder open on folderFd (or its path, with
// AT_FDCWD): only the words depend on it, so the name is looked up again without following links
// and read through /proc.
std::string_view MarkReason(int folderFd, const std::string& path) {
    const int look = LookUpNoLinks(folderFd, path);
    if (look < 0) {
        return {};
    }
    const int fd = ::open(("/proc/self/fd/" + std::to_string(look)).c_str(),
                          O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    ::close(look);
    if (fd < 0) {
        return {};
    }
    const std::string_view reason = MarkReason(fd);
    ::close(fd);
    return reason;
}

class PosixOpenFile final : public OpenFile {
public:
    PosixOpenFile(int fd, PosixWriteCalls calls) : fd_(fd), calls_(std::move(calls)) {}
    ~PosixOpenFile() override {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    PosixOpenFile(const PosixOpenFile&) = delete;
    PosixOpenFile& operator=(const PosixOpenFile&) = delete;

    std::int64_t Length() override {
        struct stat info {};
        if (::fstat(fd_, &info) != 0) {
            ThrowSystemError(errno, "fstat");
        }
        return static_cast<std::int64_t>(info.st_size);
    }

    void WriteAt(std::int64_t offset, std::span<const std::uint8_t> data) override {
        // pwrite may write less than asked (a signal, a nearly full device); carry on from where
        // it stopped until every byte is down or it reports an error.
        std::size_t done = 0;
        while (done < data.size()) {
            const std::int64_t at = offset + static_cast<std::int64_t>(done);
            const ssize_t n = RetryingOnSignal([&] {
                return calls_.Pwrite(fd_, data.data() + done, data.size() - done,
                                     static_cast<off_t>(at));
            });
            if (n < 0) {
                const int error = errno;
                // Marked while the file was open: the open let it through, the write does not.
                if (error == EPERM) {
                    if (const std::string_view mark = MarkReason(fd_); !mark.empty()) {
                        throw FileError(Tr(mark));
                    }
                }
                ThrowSystemError(error, "write", at);
            }
            if (n == 0) {
                ThrowSystemError(ENOSPC, "write", at);
            }
            done += static_cast<std::size_t>(n);
        }
    }

    void Flush() override {
        if (RetryingOnSignal([&] { return calls_.Fdatasync(fd_); }) != 0) {
            ThrowSystemError(errno, "fdatasync");
        }
    }

    // syncfs reports a write that failed anywhere on the file system since this descriptor was
    // opened or last flushed so: Linux does from 5.8 on (Debian 12 has 6.1); before, it answered
    // 0 whatever happened.
    void FlushFileSystem() override {
        if (RetryingOnSignal([&] { return calls_.Syncfs(fd_); }) != 0) {
            ThrowSystemError(errno, "syncfs");
        }
    }

    void StartWriteBack(std::int64_t offset, std::int64_t length) override {
        // Only starting the write, never waiting for it: waiting would take the error that the
        // next fdatasync must report. So any error here shows again in Flush, and is left to it.
        (void)::sync_file_range(fd_, static_cast<off_t>(offset), static_cast<off_t>(length),
                                SYNC_FILE_RANGE_WRITE);
    }

    void Close() override {
        reader_.reset();
        const int fd = std::exchange(fd_, -1);
        // The descriptor is gone even when close reports an error, so it is never retried.
        if (::close(fd) != 0 && errno != EINTR) {
            ThrowSystemError(errno, "close");
        }
    }

    StorageFacts Storage() override { return GatherStorageFacts(fd_); }
    ExtentMap Extents() override { return ReadExtents(fd_); }
    void DropCachedPages() override { velloran::DropCachedPages(fd_); }

    std::size_t ReadFromDevice(std::int64_t offset, std::span<std::uint8_t> data) override {
        if (!reader_) {
            reader_ = std::make_unique<DeviceReader>(fd_);
        }
        return reader_->ReadAt(offset, data);
    }

    bool ReadMayHaveComeFromMemory() const override {
        return reader_ && reader_->MayHaveReadFromMemory();
    }

private:
    int fd_;
    PosixWriteCalls calls_;
    // Opened on the first read from the device, closed with the file.
    std::unique_ptr<DeviceReader> reader_;
};

}  // namespace

PosixFileServices::PosixFileServices(PosixWriteCalls calls) : calls_(std::move(calls)) {
    names_.SeedFromSystem();
}

std::unique_ptr<OpenFile> PosixFileServices::OpenPinned(const std::string& path,
                                                        const FileIdentity& expected,
                                                        FileAccess access) {
    return OpenPinnedIn(AT_FDCWD, path, expected, access);
}

std::unique_ptr<OpenFile> PosixFileServices::OpenPinnedIn(int folderFd, const std::string& name,
                                                          const FileIdentity& expected,
                                                          FileAccess access) {
    const int mode = access == FileAccess::Write  ? O_WRONLY
                     : access == FileAccess::Read ? O_RDONLY
                                                  : O_PATH;
    const RegularOpen opened = OpenRegular(folderFd, name, mode, &expected);
    switch (opened.Problem) {
        case OpenProblem::None:
            break;
        case OpenProblem::NotRegular:
        case OpenProblem::OtherFile:
            throw FileError(Tr(kNotRegularReason));
        case OpenProblem::SystemError:
            if (opened.Error == EWOULDBLOCK) {
                throw FileError(Tr(kLeaseReason));
            }
            if (opened.Error == EPERM) {
                if (const std::string_view mark = MarkReason(folderFd, name); !mark.empty()) {
                    throw FileError(Tr(mark));
                }
            }
            ThrowSystemError(opened.Error, "open");
    }
    return std::make_unique<PosixOpenFile>(opened.Fd, calls_);
}

FileIdentity PosixFileServices::IdentityAt(const std::string& path) {
    return IdentityIn(AT_FDCWD, path);
}

FileIdentity PosixFileServices::IdentityIn(int folderFd, const std::string& name) {
    const int fd = LookUpNoLinks(folderFd, name);
    if (fd < 0) {
        ThrowSystemError(errno, "open");
    }
    struct stat info {};
    const int error = ::fstat(fd, &info) == 0 ? 0 : errno;
    ::close(fd);
    if (error != 0) {
        ThrowSystemError(error, "fstat");
    }
    return IdentityOf(info);
}

void PosixFileServices::DeletePinned(const std::string& path, const FileIdentity& expected) {
    // Look at the name and remove it through the same folder descriptor, so that a folder swapped
    // in between cannot redirect the removal. The folder is only looked up, not opened for
    // reading, which removing a name does not need.
    const OpenFolder folder(path);
    struct stat info {};
    if (::fstatat(folder.Fd(), folder.Name().c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
        // A name that is gone no longer belongs to the file; any other failure is its own.
        if (errno != ENOENT) {
            ThrowSystemError(errno, "fstatat");
        }
        throw FileError(FileError::Kind::NameNoLongerBelongs);
    }
    if (IdentityOf(info) != expected) {
        throw FileError(FileError::Kind::NameNoLongerBelongs);
    }
    if (::unlinkat(folder.Fd(), folder.Name().c_str(), 0) != 0) {
        ThrowSystemError(errno, "unlink");
    }
}

ErasedName PosixFileServices::ErasePinned(const std::string& path, const FileIdentity& expected,
                                          const std::function<bool()>& stopRequested,
                                          FolderOperations& folders) {
    const OpenFolder folder(path);
    return EraseNameAndDelete(folder.Fd(), folder.Name(), expected, names_, stopRequested, {},
                              folders);
}

void PosixFileServices::DeleteFile(const std::string& path) {
    if (::unlink(path.c_str()) != 0) {
        ThrowSystemError(errno, "unlink");
    }
}

}  // namespace velloran
