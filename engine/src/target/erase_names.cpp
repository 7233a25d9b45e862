#include "velloran/target/erase_names.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "erase_steps.h"
#include "velloran/target/file_texts.h"

namespace velloran {

namespace {

using namespace erase_steps;

constexpr const char* kFolderNotEmptyReason =
    "The folder is not empty: something inside it was left, so the folder stays.";

bool IsKind(const struct stat& info, NameKind kind) {
    switch (kind) {
        case NameKind::File:
            return S_ISREG(info.st_mode);
        case NameKind::Folder:
            return S_ISDIR(info.st_mode);
        case NameKind::Other:
            return !S_ISREG(info.st_mode) && !S_ISDIR(info.st_mode);
    }
    return false;
}

// The proof before every step that acts on a name: it still names what was checked.
bool StillNames(int folderFd, const NameToErase& entry, const std::string& current) {
    struct stat info {};
    return ::fstatat(folderFd, current.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 &&
           IsKind(info, entry.Kind) && info.st_dev == entry.Identity.Device &&
           info.st_ino == entry.Identity.Inode;
}

struct Progress {
    std::string Current;
    bool Live = true;
    bool CanRename = true;
};

// Renames entry to a random name of length; false when every try found the name taken (the
// length is then skipped) or the file system cannot rename without replacing. Throws FileError.
bool RenameTo(int folderFd, std::size_t length, Progress& state, RandomSource& random) {
    for (int attempt = 0; attempt < kTriesPerLength; ++attempt) {
        const std::string next = RandomName(length, random);
        const RenameResult result = RenameNoReplace(folderFd, state.Current, next);
        if (result == RenameResult::Unsupported) {
            state.CanRename = false;
            return false;
        }
        if (result == RenameResult::Renamed) {
            state.Current = next;
            return true;
        }
    }
    return false;
}

std::string Reason(const std::string& what, const NameToErase& entry, const Progress& state) {
    if (state.Current == entry.Name) {
        return what;
    }
    return what + " (It is now named \"" + state.Current + "\".)";
}

}  // namespace

std::vector<std::optional<std::string>> EraseNamesInFolder(int folderFd,
                                                           const std::vector<NameToErase>& names,
                                                           RandomSource& random) {
    std::vector<std::optional<std::string>> outcome(names.size());
    std::vector<Progress> states(names.size());
    const auto fail = [&](std::size_t i, const std::string& what) {
        outcome[i] = Reason(what, names[i], states[i]);
        states[i].Live = false;
    };

    // The first round: each name to a random one of its own length, proven first.
    std::size_t longest = 0;
    for (std::size_t i = 0; i < names.size(); ++i) {
        states[i].Current = names[i].Name;
        if (!StillNames(folderFd, names[i], names[i].Name)) {
            fail(i, std::string(kNameReplacedReason));
            continue;
        }
        try {
            RenameTo(folderFd, std::min(names[i].Name.size(), kLongestName), states[i], random);
        } catch (const FileError& error) {
            fail(i, error.what());
            continue;
        }
        longest = std::max(longest, names[i].Name.size());
    }
    // Sizes go after the first rename, as for one file: a folder that refuses the deletion refuses
    // that rename too, and leaves the file as the overwrite left it. One syncfs puts the new sizes
    // and the folder's first round on the device together.
    bool anyTruncated = false;
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (!states[i].Live || names[i].Kind != NameKind::File) {
            continue;
        }
        try {
            Truncate(folderFd, states[i].Current, names[i].Identity, false);
            anyTruncated = true;
        } catch (const FileError& error) {
            fail(i, error.what());
        }
    }
    if (!anyTruncated || ::syncfs(folderFd) != 0) {
        FlushFolder(folderFd);
    }

    // Falling lengths, a round each, the folder flushed once per round.
    for (std::size_t length = std::min(longest, kLongestName); length-- > 1;) {
        bool renamed = false;
        for (std::size_t i = 0; i < names.size(); ++i) {
            Progress& state = states[i];
            if (!state.Live || !state.CanRename || names[i].Name.size() <= length) {
                continue;
            }
            try {
                renamed = RenameTo(folderFd, length, state, random) || renamed;
            } catch (const FileError& error) {
                fail(i, error.what());
            }
        }
        if (renamed) {
            FlushFolder(folderFd);
        }
    }

    // Every rename is on the device; now each name, proven once more, goes.
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (!states[i].Live) {
            continue;
        }
        if (!StillNames(folderFd, names[i], states[i].Current)) {
            fail(i, "The name was moved or replaced while it was being deleted.");
            continue;
        }
        const int flags = names[i].Kind == NameKind::Folder ? AT_REMOVEDIR : 0;
        if (::unlinkat(folderFd, states[i].Current.c_str(), flags) != 0) {
            const int error = errno;
            fail(i, error == ENOTEMPTY || error == EEXIST ? kFolderNotEmptyReason
                                                          : std::strerror(error));
        }
    }
    FlushFolder(folderFd);
    return outcome;
}

}  // namespace velloran
