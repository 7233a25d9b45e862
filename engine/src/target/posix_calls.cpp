#include "velloran/target/posix_calls.h"

#include <fcntl.h>
#include <unistd.h>

#include <utility>

#include "velloran/target/file_texts.h"
#include "velloran/target/pinned_open.h"

namespace velloran {

void ThrowSystemError(int error, const char* operation, std::optional<std::int64_t> offset) {
    throw FileError(error, operation, offset);
}

OpenFolder::OpenFolder(const std::string& path) {
    auto [folder, name] = SplitPath(path);
    name_ = std::move(name);
    fd_ = OpenFolderPath(folder);
    if (fd_ < 0) {
        // A link where the folder was, or anything but a folder: the path no longer leads to the
        // file.
        if (errno == ELOOP || errno == ENOTDIR) {
            throw FileError(std::string(kNameReplacedReason));
        }
        ThrowSystemError(errno, "open folder");
    }
}

OpenFolder::~OpenFolder() {
    ::close(fd_);
}

}  // namespace velloran
