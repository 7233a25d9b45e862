#include "velloran/target/device_reader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "velloran/storage/page_cache.h"
#include "velloran/target/file_services.h"
#include "velloran/target/file_texts.h"
#include "velloran/target/posix_calls.h"

namespace velloran {

namespace {

// Bytes asked of the device at a time: enough for it to stream, and a multiple of any logical
// block size O_DIRECT may require.
constexpr std::size_t kReadSize = std::size_t{1} << 20;
// O_DIRECT wants the buffer and the offsets aligned to the device's logical block; 4096 covers
// the usual ones.
constexpr std::size_t kDirectAlignment = 4096;
static_assert(kReadSize % kDirectAlignment == 0);

}  // namespace

DeviceReader::DeviceReader(int fd)
    : fd_(fd),
      buffer_(static_cast<std::uint8_t*>(std::aligned_alloc(kDirectAlignment, kReadSize)),
              &std::free) {
    if (!buffer_) {
        throw std::bad_alloc();
    }
    if (!Reopen(true) && !Reopen(false)) {
        ThrowSystemError(errno, "open");
    }
}

DeviceReader::~DeviceReader() {
    if (reader_ >= 0) {
        ::close(reader_);
    }
}

bool DeviceReader::Reopen(bool direct) {
    if (reader_ >= 0) {
        ::close(reader_);
        reader_ = -1;
    }
    // Through the process's own table of descriptors: the same file even if its name has been
    // changed since, and readable even when fd was opened for writing only.
    const std::string self = "/proc/self/fd/" + std::to_string(fd_);
    const int reader = RetryingOnSignal([&] {
        return ::open(self.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | (direct ? O_DIRECT : 0));
    });
    if (reader < 0) {
        if (direct && errno == EINVAL) {
            return false;
        }
        ThrowSystemError(errno, "open");
    }
    struct stat original {
    }, reopened{};
    if (::fstat(fd_, &original) != 0 || ::fstat(reader, &reopened) != 0) {
        const int error = errno;
        ::close(reader);
        ThrowSystemError(error, "fstat");
    }
    if (IdentityOf(original) != IdentityOf(reopened)) {
        ::close(reader);
        throw FileError(FileError::Kind::FileReplaced);
    }
    reader_ = reader;
    direct_ = direct;
    return true;
}

std::size_t DeviceReader::ReadAt(std::int64_t offset, std::span<std::uint8_t> data) {
    for (;;) {
        const std::int64_t aligned = direct_ ? offset - offset % kDirectAlignment : offset;
        const auto skip = static_cast<std::size_t>(offset - aligned);
        const std::size_t ask = direct_ ? kReadSize : std::min(kReadSize, data.size());
        if (!direct_) {
            // Without O_DIRECT the page cache would answer; empty it of the file first.
            if (RetryingOnSignal([&] { return ::fdatasync(fd_); }) != 0) {
                ThrowSystemError(errno, "fdatasync");
            }
            if (!DropCachedPages(reader_) || CachedPagesRemain(reader_, aligned, ask)) {
                fromMemory_ = true;
            }
        }
        const ssize_t n =
            RetryingOnSignal([&] { return ::pread(reader_, buffer_.get(), ask, aligned); });
        if (n < 0) {
            if (direct_ && errno == EINVAL) {
                // The device wants a larger alignment than this one.
                Reopen(false);
                continue;
            }
            ThrowSystemError(errno, "read", aligned);
        }
        const auto got = static_cast<std::size_t>(n);
        if (got <= skip) {
            return 0;
        }
        const std::size_t count = std::min(got - skip, data.size());
        std::memcpy(data.data(), buffer_.get() + skip, count);
        return count;
    }
}

}  // namespace velloran
