/*
 * Carries out the file services with POSIX calls. Opening a path gives an object that owns one
 * descriptor until Close or its destructor, and a call that fails surfaces as a FileError with the
 * system's text for the error.
 */
#include "velloran/posix_file_services.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace velloran {

namespace {

// Takes the error as an argument, not from errno, so that WriteAt can report one that no call has
// set.
[[noreturn]] void ThrowSystemError(int error) {
    throw FileError(std::strerror(error));
}

class PosixOpenFile final : public OpenFile {
public:
    explicit PosixOpenFile(int fd) : fd_(fd) {}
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
            // For 10 bytes at offset 100, a first call that writes 4 is followed by one for the
            // other 6 at offset 104.
            const ssize_t n = ::pwrite(fd_, data.data() + done, data.size() - done,
                                       static_cast<off_t>(offset) + static_cast<off_t>(done));
            if (n < 0) {
                if (errno == EINTR) {
                    continue;
                }
                ThrowSystemError(errno);
            }
            // Nothing written and no error: done would not move, and the loop would never end.
            if (n == 0) {
                ThrowSystemError(ENOSPC);
            }
            done += static_cast<std::size_t>(n);
        }
    }

    void Flush() override {
        if (::fdatasync(fd_) != 0) {
            ThrowSystemError(errno);
        }
    }

    void Close() override {
        const int fd = fd_;
        // Cleared before close can lead to a throw, so that the destructor does not close the same
        // number again, by then perhaps another thread's file.
        fd_ = -1;
        // The descriptor is gone even when close reports an error, so it is never retried.
        if (::close(fd) != 0 && errno != EINTR) {
            ThrowSystemError(errno);
        }
    }

private:
    int fd_;
};

std::unique_ptr<OpenFile> Open(const std::string& path, int flags) {
    int fd;
    do {
        fd = ::open(path.c_str(), flags | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        ThrowSystemError(errno);
    }
    return std::make_unique<PosixOpenFile>(fd);
}

}  // namespace

std::unique_ptr<OpenFile> PosixFileServices::OpenForReading(const std::string& path) {
    return Open(path, O_RDONLY);
}

// Without O_TRUNC, which would free the file's blocks before they were written over, and without
// O_CREAT, so a missing file is an error.
std::unique_ptr<OpenFile> PosixFileServices::OpenForWriting(const std::string& path) {
    return Open(path, O_WRONLY);
}

// Removes this name only: the contents stay while another hard link or an open descriptor refers
// to them. A symbolic link is itself removed, not its target.
void PosixFileServices::DeleteFile(const std::string& path) {
    if (::unlink(path.c_str()) != 0) {
        ThrowSystemError(errno);
    }
}

}  // namespace velloran
