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

// Makes the standard descriptors 0, 1 and 2 taken, each one that was closed by /dev/null opened
// only as a path (O_PATH). Called first thing in main: a program started with one of them closed
// would otherwise give its number to the next file it opens, the file being overwritten among
// them, and print its own lines into that file. Opened only as a path, the descriptor still fails
// every read and write with EBADF, as the closed one did, so that a report asked for on a closed
// standard output is still told as not written rather than lost in /dev/null. Returns false, with
// errno set, when a closed one could not be taken.
bool OpenStandardDescriptors();

// A folder open for the *at calls, so that every step on a name in it goes through the same
// folder even if a folder is swapped in at its path meanwhile. Closed when it goes.
class OpenFolder {
public:
    // Opens the folder that holds path's last component (the current folder for a bare name),
    // only looked up (O_PATH: removing a name needs no right to read the folder), following no
    // symbolic link in any component. Throws FileError: the name-replaced reason for a link or a
    // non-folder on the way, the system's description for anything else.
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
