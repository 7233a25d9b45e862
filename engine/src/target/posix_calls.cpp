#include "velloran/target/posix_calls.h"

#include <fcntl.h>
#include <unistd.h>

#include <utility>

namespace velloran {

namespace {

// The folder part and the last component of path.
std::pair<std::string, std::string> SplitPath(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) {
        return {".", path};
    }
    return {slash == 0 ? "/" : path.substr(0, slash), path.substr(slash + 1)};
}

}  // namespace

void ThrowSystemError(int error, const char* operation, std::optional<std::int64_t> offset) {
    throw FileError(error, operation, offset);
}

OpenFolder::OpenFolder(const std::string& path) {
    auto [folder, name] = SplitPath(path);
    name_ = std::move(name);
    fd_ = RetryingOnSignal(
        [&] { return ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); });
    if (fd_ < 0) {
        ThrowSystemError(errno, "open folder");
    }
}

OpenFolder::~OpenFolder() {
    ::close(fd_);
}

}  // namespace velloran
