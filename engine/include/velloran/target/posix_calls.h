#pragma once

// What every POSIX call site of the engine needs: the identity a stat reports, a call retried while
// a signal interrupts it, the error thrown when a call fails, and a folder held open for the *at
// calls.

#include <sys/stat.h>

#include <cerrno>
#include <cstdint>
#include <optional>
#include <string>

#include "velloran/target/file_services.h"

namespace velloran {

// The device and inode of what info describes.
inline FileIdentity IdentityOf(const struct stat& info) {
    return {static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino)};
}

// Runs call again while it fails with EINTR (a signal arrived before it did anything); returns
// its last result, with errno as that call left it.
template <typename Call>
auto RetryingOnSignal(Call call) {
    decltype(call()) result;
    do {
        result = call();
    } while (result < 0 && errno == EINTR);
    return result;
}

// Throws FileError for the system call operation that failed with error.
[[noreturn]] void ThrowSystemError(int error, const char* operation,
                                   std::optional<std::int64_t> offset = std::nullopt);

// A folder open for the *at calls, so that every step on a name in it goes through the same
// folder even if a folder is swapped in at its path meanwhile. Closed when it goes.
class OpenFolder {
public:
    // Opens the folder that holds path's last component (the current folder for a bare name).
    // Throws FileError with the system's description when it cannot be opened.
    explicit OpenFolder(const std::string& path);
    ~OpenFolder();
    OpenFolder(const OpenFolder&) = delete;
    OpenFolder& operator=(const OpenFolder&) = delete;

    int Fd() const { return fd_; }
    // path's last component, the name in this folder.
    const std::string& Name() const { return name_; }

private:
    int fd_ = -1;
    std::string name_;
};

}  // namespace velloran
