#include "velloran/target/erase_name.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "velloran/fill/fill_pattern.h"
#include "velloran/target/file_texts.h"
#include "velloran/target/posix_calls.h"

namespace velloran {

namespace {

// The characters of the random names: letters and digits mean nothing to any file system.
constexpr std::string_view kNameCharacters = kAlphanumeric;
// Random names tried per length before that length is given up as full. With 62 characters a
// length of two already has 3,844 names, so only a crowded folder runs out.
constexpr int kTriesPerLength = 100;
// Names longer than a file system allows cannot exist, so this also bounds the renames.
constexpr std::size_t kLongestName = NAME_MAX;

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

// Flushes the folder's entries to the device. Some file systems cannot flush a folder (EINVAL);
// the deletion goes on regardless, as the entry change itself has been made.
void FlushFolder(int folderFd) {
    ::fsync(folderFd);
}

void Truncate(int folderFd, const std::string& name, const FileIdentity& expected) {
    const int fd = RetryingOnSignal([&] {
        return ::openat(folderFd, name.c_str(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    });
    if (fd < 0) {
        ThrowSystemError(errno, "open");
    }
    struct stat info {};
    int error = 0;
    const char* operation = "";
    bool replaced = false;
    if (::fstat(fd, &info) != 0) {
        error = errno, operation = "fstat";
    } else if (IdentityOf(info) != expected) {
        replaced = true;
    } else if (info.st_nlink > 1) {
        // Other names keep the file, and its contents, in use: they are not ours to empty.
    } else if (::ftruncate(fd, 0) != 0) {
        error = errno, operation = "ftruncate";
    } else if (::fsync(fd) != 0) {
        error = errno, operation = "fsync";
    }
    ::close(fd);
    if (replaced) {
        throw FileError(std::string(kNameReplacedReason));
    }
    if (error != 0) {
        ThrowSystemError(error, operation);
    }
}

enum class RenameResult { Renamed, NameTaken, Unsupported };

RenameResult RenameNoReplace(int folderFd, const std::string& from, const std::string& to) {
    if (RetryingOnSignal([&] {
            return ::renameat2(folderFd, from.c_str(), folderFd, to.c_str(), RENAME_NOREPLACE);
        }) == 0) {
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

}  // namespace

void EraseNameAndDelete(int folderFd, const std::string& name, const FileIdentity& expected,
                        RandomSource& random) {
    if (!Names(folderFd, name, expected)) {
        throw FileError(std::string(kNameReplacedReason));
    }
    std::string current = name;
    bool truncated = false;
    try {
        bool canRename = true;
        for (std::size_t length = std::min(name.size(), kLongestName); length > 0 && canRename;
             --length) {
            for (int attempt = 0; attempt < kTriesPerLength; ++attempt) {
                const std::string next = RandomName(length, random);
                const RenameResult result = RenameNoReplace(folderFd, current, next);
                if (result == RenameResult::Unsupported) {
                    canRename = false;
                    break;
                }
                if (result == RenameResult::Renamed) {
                    current = next;
                    break;
                }
            }
            // The size goes after the first rename: a folder that refuses the deletion refuses
            // that rename too, and the file is then left exactly as the overwrite left it.
            if (!truncated) {
                Truncate(folderFd, current, expected);
                truncated = true;
            }
            FlushFolder(folderFd);
        }
        if (!truncated) {
            Truncate(folderFd, current, expected);
        }
        if (!Names(folderFd, current, expected)) {
            throw FileError("The file was moved or replaced while it was being deleted.");
        }
        if (::unlinkat(folderFd, current.c_str(), 0) != 0) {
            ThrowSystemError(errno, "unlink");
        }
    } catch (const FileError& error) {
        if (current == name) {
            throw;
        }
        throw FileError(std::string(error.what()) + " (The file is now named \"" + current +
                        "\".)");
    }
    FlushFolder(folderFd);
}

}  // namespace velloran
