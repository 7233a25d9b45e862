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

namespace velloran {

namespace {

[[noreturn]] void ThrowSystemError(int error) {
    throw FileError(std::strerror(error));
}

FileIdentity IdentityOf(const struct stat& info) {
    return {static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino)};
}

// Runs a system call again while a signal interrupts it.
template <typename Call>
auto Retrying(Call call) {
    decltype(call()) result;
    do {
        result = call();
    } while (result < 0 && errno == EINTR);
    return result;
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
            ThrowSystemError(errno);
        }
        return static_cast<std::int64_t>(info.st_size);
    }

    void WriteAt(std::int64_t offset, std::span<const std::uint8_t> data) override {
        // pwrite may write less than asked (a signal, a nearly full device); carry on from where
        // it stopped until every byte is down or it reports an error.
        std::size_t done = 0;
        while (done < data.size()) {
            const ssize_t n = calls_.Pwrite(fd_, data.data() + done, data.size() - done,
                                            static_cast<off_t>(offset) + static_cast<off_t>(done));
            if (n < 0) {
                if (errno == EINTR) {
                    continue;
                }
                ThrowSystemError(errno);
            }
            if (n == 0) {
                ThrowSystemError(ENOSPC);
            }
            done += static_cast<std::size_t>(n);
        }
    }

    void Flush() override {
        if (Retrying([&] { return calls_.Fdatasync(fd_); }) != 0) {
            ThrowSystemError(errno);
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
            ThrowSystemError(errno);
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

// The folder part and the last component of path.
std::pair<std::string, std::string> SplitPath(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) {
        return {".", path};
    }
    return {slash == 0 ? "/" : path.substr(0, slash), path.substr(slash + 1)};
}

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
    const int fd = Retrying([&] { return ::open(path.c_str(), flags); });
    if (fd < 0) {
        const int error = errno;
        if (error == EWOULDBLOCK) {
            throw FileError(std::string(kLeaseReason));
        }
        if (error == ELOOP || error == ENXIO) {
            throw FileError(std::string(kNotRegularReason));
        }
        ThrowSystemError(error);
    }
    auto file = std::make_unique<PosixOpenFile>(fd, calls_);
    struct stat info {};
    if (::fstat(fd, &info) != 0) {
        ThrowSystemError(errno);
    }
    if (!S_ISREG(info.st_mode) || IdentityOf(info) != expected) {
        throw FileError(std::string(kNotRegularReason));
    }
    return file;
}

FileIdentity PosixFileServices::IdentityAt(const std::string& path) {
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0) {
        ThrowSystemError(errno);
    }
    return IdentityOf(info);
}

void PosixFileServices::DeletePinned(const std::string& path, const FileIdentity& expected) {
    // Look at the name and remove it through the same folder descriptor, so that a folder swapped
    // in between cannot redirect the removal.
    const auto [folder, name] = SplitPath(path);
    const int dir =
        Retrying([&] { return ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); });
    if (dir < 0) {
        ThrowSystemError(errno);
    }
    struct stat info {};
    const bool same = ::fstatat(dir, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 &&
                      IdentityOf(info) == expected;
    const int error = same && ::unlinkat(dir, name.c_str(), 0) != 0 ? errno : 0;
    ::close(dir);
    if (!same) {
        throw FileError(std::string(kNameReplacedReason));
    }
    if (error != 0) {
        ThrowSystemError(error);
    }
}

void PosixFileServices::ErasePinned(const std::string& path, const FileIdentity& expected) {
    const auto [folder, name] = SplitPath(path);
    const int dir =
        Retrying([&] { return ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); });
    if (dir < 0) {
        ThrowSystemError(errno);
    }
    try {
        EraseNameAndDelete(dir, name, expected, names_);
    } catch (...) {
        ::close(dir);
        throw;
    }
    ::close(dir);
}

void PosixFileServices::DeleteFile(const std::string& path) {
    if (::unlink(path.c_str()) != 0) {
        ThrowSystemError(errno);
    }
}

}  // namespace velloran
