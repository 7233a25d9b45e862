#include "velloran/target/pinned_open.h"

#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>

namespace velloran {

namespace {

// openat2 with RESOLVE_NO_SYMLINKS; plain openat with O_NOFOLLOW where the kernel lacks openat2
// (before 5.6), which guards the last component only.
int OpenNoLinks(int dirFd, const std::string& path, int flags) {
    open_how how{};
    how.flags = static_cast<std::uint64_t>(flags | O_NOFOLLOW | O_CLOEXEC);
    how.resolve = RESOLVE_NO_SYMLINKS;
    int fd;
    do {
        fd = static_cast<int>(::syscall(SYS_openat2, dirFd, path.c_str(), &how, sizeof how));
    } while (fd < 0 && errno == EINTR);
    if (fd < 0 && errno == ENOSYS) {
        do {
            fd = ::openat(dirFd, path.c_str(), flags | O_NOFOLLOW | O_CLOEXEC);
        } while (fd < 0 && errno == EINTR);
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
    seen = {static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino)};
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
