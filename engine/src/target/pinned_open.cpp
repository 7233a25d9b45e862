#include "velloran/target/pinned_open.h"

#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>

#include "velloran/target/posix_calls.h"

namespace velloran {

namespace {

int OpenRetrying(int dirFd, const char* name, int flags) {
    int fd;
    do {
        fd = ::openat(dirFd, name, flags | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

// What openat2's RESOLVE_NO_SYMLINKS does, for kernels (and emulators) without openat2: one
// component at a time from a folder descriptor, none of them followed if it is a link.
int WalkNoLinks(int dirFd, const std::string& path, int flags) {
    if (path.empty()) {
        errno = ENOENT;
        return -1;
    }
    int folder = path.front() == '/' ? OpenRetrying(AT_FDCWD, "/", O_PATH | O_DIRECTORY) : dirFd;
    if (folder < 0) {
        return -1;
    }
    const auto release = [&](int fd) {
        if (fd != dirFd) {
            ::close(fd);
        }
    };
    std::size_t start = path.find_first_not_of('/');
    while (start != std::string::npos) {
        const std::size_t end = path.find('/', start);
        const std::string name = path.substr(start, end - start);
        const std::size_t next = end == std::string::npos ? end : path.find_first_not_of('/', end);
        if (next == std::string::npos) {
            // The last component; a trailing slash asks for a folder, as it does for openat.
            const int fd = OpenRetrying(folder, name.c_str(),
                                        flags | O_NOFOLLOW | (end == next ? 0 : O_DIRECTORY));
            const int error = errno;
            release(folder);
            errno = error;
            return fd;
        }
        const int inner = OpenRetrying(folder, name.c_str(), O_PATH | O_NOFOLLOW | O_DIRECTORY);
        int error = errno;
        struct stat info {};
        if (inner < 0 && error == ENOTDIR &&
            ::fstatat(folder, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 &&
            S_ISLNK(info.st_mode)) {
            error = ELOOP;
        }
        release(folder);
        if (inner < 0) {
            errno = error;
            return -1;
        }
        folder = inner;
        start = next;
    }
    // Only slashes: the root folder itself.
    const int fd = OpenRetrying(folder, ".", flags);
    const int error = errno;
    release(folder);
    errno = error;
    return fd;
}

// No component of path may be a symbolic link: a link put on the path after it was checked must
// not lead the open anywhere else.
int OpenNoLinks(int dirFd, const std::string& path, int flags) {
    open_how how{};
    how.flags = static_cast<std::uint64_t>(flags | O_NOFOLLOW | O_CLOEXEC);
    how.resolve = RESOLVE_NO_SYMLINKS;
    int fd;
    do {
        fd = static_cast<int>(::syscall(SYS_openat2, dirFd, path.c_str(), &how, sizeof how));
    } while (fd < 0 && errno == EINTR);
    if (fd < 0 && errno == ENOSYS) {
        fd = WalkNoLinks(dirFd, path, flags);
    }
    return fd;
}

RegularOpen Failed(OpenProblem problem, int error = 0) {
    return {-1, problem, error};
}

// Checks what fd is open on; closes it and says why when it is not the file wanted. Sets seen to
// the file's identity.
RegularOpen Checked(int fd, const FileIdentity* expected, FileIdentity& seen) {
    struct stat info {};
    if (::fstat(fd, &info) != 0) {
        const int error = errno;
        ::close(fd);
        return Failed(OpenProblem::SystemError, error);
    }
    if (!S_ISREG(info.st_mode)) {
        ::close(fd);
        return Failed(OpenProblem::NotRegular);
    }
    seen = IdentityOf(info);
    if (expected != nullptr && seen != *expected) {
        ::close(fd);
        return Failed(OpenProblem::OtherFile);
    }
    return {fd, OpenProblem::None, 0};
}

}  // namespace

RegularOpen OpenRegular(int dirFd, const std::string& path, int accessFlags,
                        const FileIdentity* expected) {
    const int look = OpenNoLinks(dirFd, path, O_PATH);
    if (look < 0) {
        return Failed(errno == ELOOP ? OpenProblem::NotRegular : OpenProblem::SystemError, errno);
    }
    FileIdentity seen;
    RegularOpen found = Checked(look, expected, seen);
    if (found.Fd < 0 || accessFlags == O_PATH) {
        return found;
    }
    // O_NONBLOCK: another program's lease makes the open fail at once instead of stalling until
    // the lease is broken; it changes nothing for reading or writing a regular file.
    const int flags = accessFlags | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
    int fd;
    do {
        fd = ::open(("/proc/self/fd/" + std::to_string(found.Fd)).c_str(), flags);
    } while (fd < 0 && errno == EINTR);
    int error = errno;
    if (fd < 0 && error == ENOENT && ::access("/proc/self/fd", F_OK) != 0) {
        // No /proc: open the name again, and check what that reached.
        fd = OpenNoLinks(dirFd, path, flags);
        error = errno;
    }
    ::close(found.Fd);
    if (fd < 0) {
        return Failed(error == ELOOP ? OpenProblem::NotRegular : OpenProblem::SystemError, error);
    }
    // Through /proc this is the looked-up file itself; without, the name may have changed since.
    FileIdentity opened;
    return Checked(fd, &seen, opened);
}

int LookUpNoLinks(int dirFd, const std::string& path) {
    return OpenNoLinks(dirFd, path, O_PATH);
}

int OpenFolderPath(const std::string& path) {
    return OpenNoLinks(AT_FDCWD, path, O_PATH | O_DIRECTORY);
}

std::pair<std::string, std::string> SplitPath(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) {
        return {".", path};
    }
    return {slash == 0 ? "/" : path.substr(0, slash), path.substr(slash + 1)};
}

}  // namespace velloran
