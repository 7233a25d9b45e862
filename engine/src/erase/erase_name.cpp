#include "velloran/erase/erase_name.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "erase_steps.h"
#include "velloran/erase/refusal_reasons.h"
#include "velloran/fill/fill_pattern.h"
#include "velloran/target/pinned_open.h"
#include "velloran/target/posix_calls.h"

namespace velloran {

namespace {

// The characters of the random names: letters and digits mean nothing to any file system.
constexpr std::string_view kNameCharacters = kAlphanumeric;
static_assert(kNameCharacters.size() == erase_steps::kNameAlphabetSize,
              "the rounds' room counts these names");

}  // namespace

namespace erase_steps {

// Whether name in the folder is the regular file expected. A name that is not there is not;
// a failure to look is reported as itself.
bool Names(int folderFd, const std::string& name, const FileIdentity& expected) {
    struct stat info {};
    if (::fstatat(folderFd, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
        if (errno == ENOENT) {
            return false;
        }
        ThrowSystemError(errno, "fstatat");
    }
    return S_ISREG(info.st_mode) && IdentityOf(info) == expected;
}

std::string RandomName(std::size_t length, RandomSource& random) {
    std::string name(length, ' ');
    for (char& c : name) {
        // (draw * 62) >> 32 spreads a 32-bit draw evenly over the 62 characters.
        c = kNameCharacters[(std::uint64_t{random.NextDraw()} * kNameCharacters.size()) >> 32];
    }
    return name;
}

int OpenForFlush(int folderFd) {
    return RetryingOnSignal(
        [&] { return ::openat(folderFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC); });
}

// Some file systems cannot flush a folder (EINVAL), and a folder that may be written and entered
// but not read cannot be opened to flush it; the deletion goes on regardless, as the entry change
// itself has been made. So its result is not looked at: no answer of it would change what the
// deletion does or says.
void FlushFolder(int folderFd, FolderOperations& folders) {
    const int fd = OpenForFlush(folderFd);
    if (fd >= 0) {
        (void)folders.SyncFolder(fd);
        ::close(fd);
    }
}

// What the kernel alone can refuse later (an immutable file, a read-only mount) refuses the
// emptying as well, before any rename.
void EnsureRemovable(int folderFd, const std::string& name) {
    if (::faccessat(folderFd, ".", W_OK | X_OK, AT_EACCESS) != 0) {
        ThrowSystemError(errno, "access");
    }
    // A bind mount onto the name: unlink and rename answer EBUSY, but only once the file behind it
    // would have been emptied. Kernels before 5.8 cannot tell, and then the kernel's refusal is
    // the answer.
    struct statx mount {};
    if (::statx(folderFd, name.c_str(), AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT, STATX_BASIC_STATS,
                &mount) == 0 &&
        (mount.stx_attributes_mask & STATX_ATTR_MOUNT_ROOT) != 0 &&
        (mount.stx_attributes & STATX_ATTR_MOUNT_ROOT) != 0) {
        throw FileError(FileError::Kind::MountPoint);
    }
    struct stat folder {
    }, file{};
    if (::fstat(folderFd, &folder) != 0) {
        ThrowSystemError(errno, "fstat");
    }
    if (::fstatat(folderFd, name.c_str(), &file, AT_SYMLINK_NOFOLLOW) != 0) {
        ThrowSystemError(errno, "fstatat");
    }
    const uid_t user = ::geteuid();
    if ((folder.st_mode & S_ISVTX) != 0 && user != 0 && user != file.st_uid &&
        user != folder.st_uid) {
        ThrowSystemError(EPERM, "unlink");
    }
}

bool Truncate(int folderFd, const std::string& name, const FileIdentity& expected, bool flush,
              FolderOperations& folders, const std::optional<FileState>& lastPass) {
    const RegularOpen opened = OpenRegular(folderFd, name, O_WRONLY, &expected);
    if (opened.Problem == OpenProblem::SystemError) {
        ThrowSystemError(opened.Error, "open");
    }
    if (opened.Fd < 0) {
        throw FileError(FileError::Kind::NameNoLongerBelongs);
    }
    const int fd = opened.Fd;
    struct stat info {};
    int error = 0;
    const char* operation = "";
    bool emptied = false;
    bool changed = false;
    if (::fstat(fd, &info) != 0) {
        error = errno, operation = "fstat";
    } else if (lastPass && StateOf(info) != *lastPass) {
        changed = true;
    } else if (info.st_nlink > 1) {
        // Other names keep the file, and its contents, in use: they are not ours to empty.
    } else if (folders.Truncate(fd, 0) != 0) {
        error = errno, operation = "ftruncate";
    } else if (flush && folders.SyncFile(fd) != 0) {
        error = errno, operation = "fsync";
    } else {
        emptied = true;
    }
    ::close(fd);
    if (error != 0) {
        ThrowSystemError(error, operation);
    }
    if (changed) {
        throw FileError(FileError::Kind::ChangedSinceOverwrite);
    }
    return emptied;
}

RenameResult RenameNoReplace(int folderFd, const std::string& from, const std::string& to,
                             FolderOperations& folders) {
    if (folders.RenameNoReplace(folderFd, from, to) == 0) {
        return RenameResult::Renamed;
    }
    if (errno == EEXIST) {
        return RenameResult::NameTaken;
    }
    if (errno == EINVAL || errno == ENOSYS) {
        return RenameResult::Unsupported;
    }
    ThrowSystemError(errno, "rename");
}

}  // namespace erase_steps

FileState StateOf(const struct stat& info) {
    return {static_cast<std::uint64_t>(std::max<off_t>(info.st_size, 0)),
            static_cast<std::int64_t>(info.st_ctim.tv_sec),
            static_cast<std::int64_t>(info.st_ctim.tv_nsec)};
}

using namespace erase_steps;

namespace {

// Renames the file from one name to the next only while from still names it, and checks that the
// name it lands on does. A swap in the instant between the look and the rename cannot be shut out
// with renames alone; it is found right after, and nothing more is renamed then.
RenameResult RenamePinned(int folderFd, const std::string& from, const std::string& to,
                          const FileIdentity& expected, FolderOperations& folders) {
    if (!Names(folderFd, from, expected)) {
        throw FileError(FileError::Kind::MovedAway);
    }
    const RenameResult result = RenameNoReplace(folderFd, from, to, folders);
    if (result == RenameResult::Renamed && !Names(folderFd, to, expected)) {
        throw FileError(FileError::Kind::MovedAway);
    }
    return result;
}

}  // namespace

ErasedName EraseNameAndDelete(int folderFd, const std::string& name, const FileIdentity& expected,
                              RandomSource& random, const std::function<bool()>& stopRequested,
                              const std::optional<FileState>& lastPass, FolderOperations& folders) {
    if (!Names(folderFd, name, expected)) {
        throw FileError(FileError::Kind::NameNoLongerBelongs);
    }
    // Nothing changes before the folder is known to let the name go; then the file is emptied
    // under its own name, so that no moment of the deletion leaves its size (or, should the
    // program be killed, a full file under a name the user never saw) behind.
    EnsureRemovable(folderFd, name);
    ErasedName erased;
    erased.Emptied = Truncate(folderFd, name, expected, true, folders, lastPass);
    std::string current = name;
    try {
        for (std::size_t length = std::min(name.size(), kLongestName);
             length > 0 && erased.NameErased; --length) {
            if (stopRequested && stopRequested()) {
                erased.Stopped = true;
                break;
            }
            for (int attempt = 0; attempt < kTriesPerLength; ++attempt) {
                const std::string next = RandomName(length, random);
                if (next == current) {
                    // A name renamed to itself erases nothing and would be refused as taken.
                    continue;
                }
                const RenameResult result =
                    RenamePinned(folderFd, current, next, expected, folders);
                if (result == RenameResult::Unsupported) {
                    erased.NameErased = false;
                    break;
                }
                if (result == RenameResult::Renamed) {
                    current = next;
                    ++erased.Renames;
                    break;
                }
            }
            FlushFolder(folderFd, folders);
        }
        struct stat info {};
        if (!Names(folderFd, current, expected) ||
            ::fstatat(folderFd, current.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
            throw FileError(FileError::Kind::MovedAway);
        }
        // The names the file has now, not those it had when the run began: links come and go.
        erased.OtherNames = info.st_nlink > 1 ? static_cast<std::uint64_t>(info.st_nlink) - 1 : 0;
        if (folders.Unlink(folderFd, current, 0) != 0) {
            ThrowSystemError(errno, "unlink");
        }
    } catch (const FileError& error) {
        DeletionFailure failure = FailureOf(error);
        // Only a name that still leads to the file is worth telling.
        if (current != name && Names(folderFd, current, expected)) {
            failure.LeftUnder = current;
        }
        // The file is empty by now: whoever reports the failure must not say otherwise.
        if (erased.Emptied) {
            throw EmptiedNotRemoved(std::move(failure), erased);
        }
        if (failure.LeftUnder.empty()) {
            throw;
        }
        throw NameLeft(std::move(failure), erased);
    }
    FlushFolder(folderFd, folders);
    return erased;
}

}  // namespace velloran
