#include "velloran/report/report_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <random>
#include <utility>

#include "velloran/target/pinned_open.h"
#include "velloran/target/posix_calls.h"

namespace velloran {

namespace {

constexpr const char* kErasedFileReason =
    "That file is one this job overwrote; the report is not written over it.";

// Tries for a free temporary name; each collides only with another writer's leftovers.
constexpr int kTemporaryNameTries = 16;

std::optional<FileIdentity> IdentityOf(const std::string& path, bool followLink) {
    struct stat info {};
    const int status = followLink ? ::stat(path.c_str(), &info) : ::lstat(path.c_str(), &info);
    if (status != 0) {
        return std::nullopt;
    }
    return FileIdentity{static_cast<std::uint64_t>(info.st_dev),
                        static_cast<std::uint64_t>(info.st_ino)};
}

bool NamesOneOf(const std::string& path, const std::vector<FileIdentity>& files) {
    for (const bool follow : {false, true}) {
        const std::optional<FileIdentity> identity = IdentityOf(path, follow);
        if (identity && std::find(files.begin(), files.end(), *identity) != files.end()) {
            return true;
        }
    }
    return false;
}

// Closes the descriptor it holds when it goes.
struct Descriptor {
    int Fd = -1;
    ~Descriptor() {
        if (Fd >= 0) {
            ::close(Fd);
        }
    }
};

// The mode a new file gets from this process's umask, as open(..., 0666) would give it.
mode_t NewFileMode() {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

}  // namespace

void WriteFileAtomically(const std::string& path, std::string_view bytes,
                         const std::vector<FileIdentity>& avoid) {
    if (NamesOneOf(path, avoid)) {
        throw FileError(kErasedFileReason);
    }
    const auto [folderPath, name] = SplitPath(path);
    Descriptor folder;
    folder.Fd = ::open(folderPath.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder.Fd < 0) {
        ThrowSystemError(errno, "open");
    }
    std::mt19937_64 draws(std::random_device{}());
    std::string temporary;
    Descriptor file;
    for (int attempt = 0; attempt < kTemporaryNameTries && file.Fd < 0; ++attempt) {
        // Hidden, and named after the report so that a leftover says whose it is.
        temporary =
            "." + name.substr(0, NAME_MAX - 24) + ".tmp" + std::to_string(draws() % 1000000);
        file.Fd = ::openat(folder.Fd, temporary.c_str(),
                           O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, NewFileMode());
        if (file.Fd < 0 && errno != EEXIST) {
            ThrowSystemError(errno, "open");
        }
    }
    if (file.Fd < 0) {
        ThrowSystemError(EEXIST, "open");
    }
    // From here on, a failure takes the temporary file away again.
    try {
        for (std::size_t done = 0; done < bytes.size();) {
            const ssize_t written = RetryingOnSignal(
                [&] { return ::write(file.Fd, bytes.data() + done, bytes.size() - done); });
            if (written < 0) {
                ThrowSystemError(errno, "write", static_cast<std::int64_t>(done));
            }
            done += static_cast<std::size_t>(written);
        }
        if (::fsync(file.Fd) != 0) {
            ThrowSystemError(errno, "fsync");
        }
        const int fd = std::exchange(file.Fd, -1);
        if (::close(fd) != 0) {
            ThrowSystemError(errno, "close");
        }
        // Asked again at the last moment: the name may have been given to an erased file since.
        if (NamesOneOf(path, avoid)) {
            throw FileError(kErasedFileReason);
        }
        if (::renameat(folder.Fd, temporary.c_str(), folder.Fd, name.c_str()) != 0) {
            ThrowSystemError(errno, "rename");
        }
    } catch (...) {
        ::unlinkat(folder.Fd, temporary.c_str(), 0);
        throw;
    }
    // The rename is what makes the report; without the folder on the device it could be lost.
    if (::fsync(folder.Fd) != 0) {
        ThrowSystemError(errno, "fsync");
    }
}

std::string ReportPathProblem(const std::string& path, const std::vector<std::string>& targets,
                              bool recursive) {
    std::vector<FileIdentity> files;
    std::vector<FileIdentity> folders;
    for (const std::string& target : targets) {
        struct stat info {};
        if (::lstat(target.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) {
            if (recursive) {
                folders.push_back({static_cast<std::uint64_t>(info.st_dev),
                                   static_cast<std::uint64_t>(info.st_ino)});
            }
            continue;
        }
        for (const bool follow : {false, true}) {
            if (const std::optional<FileIdentity> identity = IdentityOf(target, follow)) {
                files.push_back(*identity);
            }
        }
    }
    if (NamesOneOf(path, files)) {
        return "The report cannot be written to a file that the job erases.";
    }
    if (folders.empty()) {
        return {};
    }
    // Every folder from the report's own up to the root, links resolved.
    char* resolved = ::realpath(SplitPath(path).first.c_str(), nullptr);
    if (resolved == nullptr) {
        return {};
    }
    std::string folder(resolved);
    std::free(resolved);
    while (true) {
        const std::optional<FileIdentity> identity = IdentityOf(folder, true);
        if (identity && std::find(folders.begin(), folders.end(), *identity) != folders.end()) {
            return "The report cannot be written inside a folder that the job erases.";
        }
        if (folder == "/" || folder.empty()) {
            return {};
        }
        folder = SplitPath(folder).first;
    }
}

}  // namespace velloran
