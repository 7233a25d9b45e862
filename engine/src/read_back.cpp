#include "velloran/read_back.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "velloran/file_services.h"
#include "velloran/page_cache.h"

namespace velloran {

namespace {

// Bytes read and compared at a time: enough for the device to stream, and a multiple of any
// logical block size O_DIRECT may require.
constexpr std::size_t kReadSize = std::size_t{1} << 20;
// O_DIRECT wants the buffer aligned to the device's logical block; 4096 covers the usual ones.
constexpr std::size_t kDirectAlignment = 4096;
static_assert(kReadSize % kDirectAlignment == 0);

[[noreturn]] void ThrowSystemError(int error) {
    throw FileError(std::strerror(error));
}

class ReadDescriptor {
public:
    ReadDescriptor() = default;
    ReadDescriptor(const ReadDescriptor&) = delete;
    ReadDescriptor& operator=(const ReadDescriptor&) = delete;
    ~ReadDescriptor() { Reset(-1); }

    void Reset(int fd) {
        if (fd_ >= 0) {
            ::close(fd_);
        }
        fd_ = fd;
    }
    int Get() const { return fd_; }

private:
    int fd_ = -1;
};

// A second, reading descriptor of the file fd is open on, through the process table, so that
// it names the same file even if the file was renamed meanwhile. Returns -1 with errno set when
// the open fails.
int Reopen(int fd, bool direct) {
    const std::string self = "/proc/self/fd/" + std::to_string(fd);
    int reader;
    do {
        reader = ::open(self.c_str(), O_RDONLY | O_CLOEXEC | (direct ? O_DIRECT : 0));
    } while (reader < 0 && errno == EINTR);
    if (reader < 0) {
        return -1;
    }
    struct stat original {
    }, reopened{};
    if (::fstat(fd, &original) != 0 || ::fstat(reader, &reopened) != 0 ||
        original.st_dev != reopened.st_dev || original.st_ino != reopened.st_ino) {
        ::close(reader);
        errno = ESTALE;
        return -1;
    }
    return reader;
}

// Switches to reading through the page cache, emptied of the file's pages first.
void ReopenBuffered(int fd, ReadDescriptor& reader) {
    reader.Reset(Reopen(fd, false));
    if (reader.Get() < 0) {
        ThrowSystemError(errno);
    }
    if (::fdatasync(fd) != 0) {
        ThrowSystemError(errno);
    }
    DropCachedPages(reader.Get());
}

}  // namespace

std::optional<std::int64_t> FindFirstDifference(int fd, std::int64_t length, std::int32_t pattern,
                                                FillSources sources,
                                                const std::function<void(std::int64_t)>& progress) {
    const std::unique_ptr<std::uint8_t, decltype(&std::free)> buffer(
        static_cast<std::uint8_t*>(std::aligned_alloc(kDirectAlignment, kReadSize)), &std::free);
    if (!buffer) {
        throw std::bad_alloc();
    }
    std::vector<std::uint8_t> expected(kReadSize);

    ReadDescriptor reader;
    bool direct = true;
    reader.Reset(Reopen(fd, true));
    if (reader.Get() < 0) {
        // EINVAL: the file system does not do O_DIRECT.
        if (errno != EINVAL) {
            ThrowSystemError(errno);
        }
        direct = false;
        ReopenBuffered(fd, reader);
    }

    for (std::int64_t offset = 0; offset < length;) {
        const auto want =
            static_cast<std::size_t>(std::min<std::int64_t>(kReadSize, length - offset));
        // O_DIRECT reads whole blocks; the bytes past the end of the file do not come back.
        const std::size_t ask = direct ? kReadSize : want;
        const ssize_t n = ::pread(reader.Get(), buffer.get(), ask, offset);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            if (direct && errno == EINVAL) {
                // The device wants a larger alignment than this buffer has.
                direct = false;
                ReopenBuffered(fd, reader);
                continue;
            }
            ThrowSystemError(errno);
        }
        if (n == 0) {
            throw FileError("The file is shorter than the overwrite left it.");
        }
        const auto count = std::min(static_cast<std::size_t>(n), want);
        FillBuffer(expected, static_cast<std::int32_t>(count), pattern, offset, sources);
        const auto [differs, unused] =
            std::mismatch(buffer.get(), buffer.get() + count, expected.begin());
        if (differs != buffer.get() + count) {
            return offset + (differs - buffer.get());
        }
        offset += static_cast<std::int64_t>(count);
        progress(offset);
    }
    return std::nullopt;
}

}  // namespace velloran
