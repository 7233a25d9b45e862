#include "velloran/target/posix_file_services.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

#include "velloran/storage/page_cache.h"
#include "velloran/target/device_reader.h"
#include "velloran/target/erase_name.h"
#include "velloran/target/file_texts.h"
#include "velloran/target/posix_calls.h"

namespace velloran {

namespace {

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
                ThrowSystemError(errno, "write", at);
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

    void StartWriteBack(std::int64_t offset, std::int64_t length) override {
        // Only starting the write, never waiting for it: waiting would take the error that the
        // next fdatasync must report. So any error here shows again in Flush, and is left to it.
        ::sync_file_range(fd_, static_cast<off_t>(offset), static_cast<off_t>(length),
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
    // O_NOFOLLOW: a link put in the file's place is not followed. O_NONBLOCK: a FIFO put there
    // does not wait for a reader, and another program's lease makes the open fail at once instead
    // of stalling until the lease is broken. It has no effect on reading or writing a regular file.
    const int flags = (access == FileAccess::Write ? O_WRONLY : O_RDONLY) | O_NOFOLLOW |
                      O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
    const int fd = RetryingOnSignal([&] { return ::open(path.c_str(), flags); });
    if (fd < 0) {
        const int error = errno;
        if (error == EWOULDBLOCK) {
            throw FileError(std::string(kLeaseReason));
        }
        if (error == ELOOP || error == ENXIO) {
            throw FileError(std::string(kNotRegularReason));
        }
        ThrowSystemError(error, "open");
    }
    auto file = std::make_unique<PosixOpenFile>(fd, calls_);
    struct stat info {};
    if (::fstat(fd, &info) != 0) {
        ThrowSystemError(errno, "fstat");
    }
    if (!S_ISREG(info.st_mode) || IdentityOf(info) != expected) {
        throw FileError(std::string(kNotRegularReason));
    }
    return file;
}

FileIdentity PosixFileServices::IdentityAt(const std::string& path) {
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0) {
        ThrowSystemError(errno, "lstat");
    }
    return IdentityOf(info);
}

void PosixFileServices::DeletePinned(const std::string& path, const FileIdentity& expected) {
    // Look at the name and remove it through the same folder descriptor, so that a folder swapped
    // in between cannot redirect the removal.
    const OpenFolder folder(path);
    struct stat info {};
    if (::fstatat(folder.Fd(), folder.Name().c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
        // A name that is gone no longer belongs to the file; any other failure is its own.
        if (errno != ENOENT) {
            ThrowSystemError(errno, "fstatat");
        }
        throw FileError(std::string(kNameReplacedReason));
    }
    if (IdentityOf(info) != expected) {
        throw FileError(std::string(kNameReplacedReason));
    }
    if (::unlinkat(folder.Fd(), folder.Name().c_str(), 0) != 0) {
        ThrowSystemError(errno, "unlink");
    }
}

void PosixFileServices::ErasePinned(const std::string& path, const FileIdentity& expected) {
    const OpenFolder folder(path);
    EraseNameAndDelete(folder.Fd(), folder.Name(), expected, names_);
}

void PosixFileServices::DeleteFile(const std::string& path) {
    if (::unlink(path.c_str()) != 0) {
        ThrowSystemError(errno, "unlink");
    }
}

}  // namespace velloran
