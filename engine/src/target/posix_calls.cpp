#include "velloran/target/posix_calls.h"

#include <fcntl.h>
#include <unistd.h>

#include <utility>

#include "velloran/erase/refusal_reasons.h"
#include "velloran/target/pinned_open.h"

namespace velloran {

void ThrowSystemError(int error, const char* operation, std::optional<std::int64_t> offset) {
    throw FileError(error, operation, offset);
}

bool OpenStandardDescriptors() {
    for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
        if (::fcntl(fd, F_GETFD) >= 0 || errno != EBADF) {
            continue;
        }
        // The lowest free number is fd itself: the ones below it are open by now.
        const int opened = ::open("/dev/null", O_PATH);
        if (opened < 0) {
            return false;
        }
        if (opened != fd) {
            const bool moved = ::dup2(opened, fd) == fd;
            ::close(opened);
            if (!moved) {
                return false;
            }
        }
    }
    return true;
}

OpenFolder::OpenFolder(const std::string& path) {
    auto [folder, name] = SplitPath(path);
    name_ = std::move(name);
    fd_ = OpenFolderPath(folder);
    if (fd_ < 0) {
        // A link where the folder was, or anything but a folder: the path no longer leads to the
        // file.
        if (errno == ELOOP || errno == ENOTDIR) {
            throw FileError(FileError::Kind::NameNoLongerBelongs);
        }
        ThrowSystemError(errno, "open folder");
    }
}

OpenFolder::~OpenFolder() {
    ::close(fd_);
}

}  // namespace velloran
