#pragma once

// What the finding and the emptying of the trash folders share: a descriptor that closes itself,
// opens that follow no link, and the names of the trash's own files.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "velloran/target/posix_calls.h"
#include "velloran/trash/trash.h"

namespace velloran::trash_files {

inline constexpr const char* kInfoSuffix = ".trashinfo";

// A descriptor closed when it goes.
class Fd {
public:
    explicit Fd(int fd = -1) : fd_(fd) {}
    ~Fd() {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    Fd(Fd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    Fd& operator=(Fd&& other) noexcept {
        std::swap(fd_, other.fd_);
        return *this;
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int Get() const { return fd_; }
    // Hands the descriptor to a new owner (a listing), no longer closed here.
    int Release() { return std::exchange(fd_, -1); }
    bool Valid() const { return fd_ >= 0; }

private:
    int fd_;
};

inline std::string Joined(const std::string& folder, const std::string& name) {
    return folder == "/" ? "/" + name : folder + "/" + name;
}

// The folder name inside dirFd, opened without following a link in its place (a link there is
// refused by O_NOFOLLOW, not followed), and its facts; nothing when it is not such a folder.
inline std::optional<std::pair<Fd, struct stat>> OpenFolderNoLink(int dirFd,
                                                                  const std::string& name,
                                                                  int access) {
    Fd fd(RetryingOnSignal([&] {
        return ::openat(dirFd, name.c_str(), access | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    }));
    struct stat info {};
    if (!fd.Valid() || ::fstat(fd.Get(), &info) != 0 || !S_ISDIR(info.st_mode)) {
        return std::nullopt;
    }
    return std::make_pair(std::move(fd), info);
}

// The percent-encoded name of a directorysizes line decoded; nothing when the encoding is broken.
inline std::optional<std::string> PercentDecoded(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            out += text[i];
            continue;
        }
        if (i + 2 >= text.size()) {
            return std::nullopt;
        }
        const auto hex = [](char c) -> int {
            if (c >= '0' && c <= '9')
                return c - '0';
            if (c >= 'a' && c <= 'f')
                return c - 'a' + 10;
            if (c >= 'A' && c <= 'F')
                return c - 'A' + 10;
            return -1;
        };
        const int high = hex(text[i + 1]);
        const int low = hex(text[i + 2]);
        if (high < 0 || low < 0) {
            return std::nullopt;
        }
        out += static_cast<char>(high * 16 + low);
        i += 2;
    }
    return out;
}

inline bool Exists(int dirFd, const std::string& name) {
    struct stat info {};
    return ::fstatat(dirFd, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 || errno != ENOENT;
}

inline SpecialKind SpecialOf(const struct stat& info) {
    if (S_ISLNK(info.st_mode)) {
        return SpecialKind::Link;
    }
    if (S_ISFIFO(info.st_mode)) {
        return SpecialKind::Pipe;
    }
    return S_ISSOCK(info.st_mode) ? SpecialKind::Socket : SpecialKind::Device;
}

}  // namespace velloran::trash_files
