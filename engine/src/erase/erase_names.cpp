#include "velloran/erase/erase_names.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

#include "erase_steps.h"
#include "velloran/erase/refusal_reasons.h"
#include "velloran/target/posix_calls.h"

namespace velloran {

namespace {

using namespace erase_steps;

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

// The proof before every step that acts on a name: it still names what was checked. When info is
// given it receives what was seen.
bool StillNames(int folderFd, const NameToErase& entry, const std::string& current,
                struct stat* seen = nullptr) {
    struct stat info {};
    const bool same = ::fstatat(folderFd, current.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 &&
                      IsKind(info, entry.Kind) && IdentityOf(info) == entry.Identity;
    if (seen != nullptr) {
        *seen = info;
    }
    return same;
}

struct Progress {
    std::string Current;
    bool Live = true;
};

// The random names of one length must outnumber the names renamed to that length at once by this
// much, so that nearly every first draw is free. A round at a length the folder cannot fill
// (62 names of one character for a thousand files) would otherwise try every name a hundred times
// and fail most of them.
constexpr std::uint64_t kRoomPerName = 8;

// The shortest length whose names give count names that room. Every name takes random names of
// each length from its own down to it, so neither its old name nor its length is left; a name
// shorter than that takes one random name of its own length.
std::size_t ShortestRoomyLength(std::size_t count) {
    const std::uint64_t needed = kRoomPerName * std::max<std::uint64_t>(count, 1);
    std::size_t length = 1;
    for (std::uint64_t room = kNameAlphabetSize; room < needed; room *= kNameAlphabetSize) {
        ++length;
    }
    return length;
}

// Renames entry to a random name of length, only while its current name still names it, and
// checks that the new name does; false when every try found the name taken (the length is then
// skipped) or the file system cannot rename without replacing. Throws FileError when the name
// left what was checked.
// taken counts the tries that found the name taken.
bool RenameTo(int folderFd, const NameToErase& entry, std::size_t length, Progress& state,
              NameOutcome& outcome, RandomSource& random, FolderOperations& folders,
              std::uint64_t& taken) {
    if (!StillNames(folderFd, entry, state.Current)) {
        throw FileError(FileError::Kind::MovedAway);
    }
    for (int attempt = 0; attempt < kTriesPerLength; ++attempt) {
        const std::string next = RandomName(length, random);
        if (next == state.Current) {
            // A name renamed to itself erases nothing and would be refused as taken.
            continue;
        }
        const RenameResult result = RenameNoReplace(folderFd, state.Current, next, folders);
        if (result == RenameResult::Unsupported) {
            outcome.Erased.NameErased = false;
            return false;
        }
        if (result == RenameResult::NameTaken) {
            ++taken;
            continue;
        }
        if (result == RenameResult::Renamed) {
            state.Current = next;
            ++outcome.Erased.Renames;
            if (!StillNames(folderFd, entry, state.Current)) {
                throw FileError(FileError::Kind::MovedAway);
            }
            return true;
        }
    }
    return false;
}

// One folder's names on their way out, step by step; each step passes over the names that
// failed before it.
class FolderErasure {
public:
    FolderErasure(int folderFd, const std::vector<NameToErase>& names, RandomSource& random,
                  FolderOperations& folders)
        : folderFd_(folderFd),
          folders_(folders),
          names_(names),
          random_(random),
          outcome_(names.size()),
          states_(names.size()) {}

    // Proves every name and asks whether the folder lets it go, changing nothing. Answers the
    // length of the longest name that may go.
    std::size_t Prove() {
        // Nothing changes before each name is proven and the folder is known to let it go.
        std::size_t longest = 0;
        for (std::size_t i = 0; i < names_.size(); ++i) {
            states_[i].Current = names_[i].Name;
            if (!StillNames(folderFd_, names_[i], names_[i].Name)) {
                Fail(i, LeftFor(LeftReason::NameNoLongerBelongs));
                continue;
            }
            try {
                EnsureRemovable(folderFd_, names_[i].Name);
            } catch (const FileError& error) {
                Fail(i, FailureOf(error));
                continue;
            }
            longest = std::max(longest, names_[i].Name.size());
        }
        return longest;
    }

    // Cuts every file to nothing and puts the new sizes on the device.
    void Empty() {
        // The files are emptied under their own names before any rename, so that no moment of the
        // deletion leaves a size (or, should the program be killed, a full file under a name the
        // user never saw) behind. One syncfs puts every new size on the device; where the folder
        // cannot be opened for it, each file is flushed itself.
        const int flushFd = OpenForFlush(folderFd_);
        for (std::size_t i = 0; i < names_.size(); ++i) {
            if (!states_[i].Live || names_[i].Kind != NameKind::File) {
                continue;
            }
            try {
                outcome_[i].Erased.Emptied =
                    Truncate(folderFd_, states_[i].Current, names_[i].Identity, flushFd < 0,
                             folders_, names_[i].LastPass);
            } catch (const FileError& error) {
                Fail(i, FailureOf(error));
            }
        }
        if (flushFd >= 0) {
            // A failed sync leaves the new sizes maybe off the device: renaming those names now
            // would give the old records a random name with the old size, so they stay as they
            // are, emptied.
            const int synced = folders_.SyncFileSystem(flushFd);
            const int error = errno;
            ::close(flushFd);  // Read-only: nothing of ours can be lost by a failed close.
            if (synced != 0) {
                for (std::size_t i = 0; i < names_.size(); ++i) {
                    if (states_[i].Live && outcome_[i].Erased.Emptied) {
                        Fail(i, CallFailed("syncfs", error));
                    }
                }
            }
        }
    }

    // Renames the names to random ones of falling lengths from longest, a round each, the folder
    // flushed once per round, down to the shortest length with room for them all. Others in the
    // folder can crowd a length all the same: a round where most tries found the name taken is the
    // last. Answers true when a stop cut the rounds short.
    bool Rename(std::size_t longest, const std::function<bool()>& stopRequested) {
        const std::size_t shortest = ShortestRoomyLength(names_.size());
        for (std::size_t length = std::min(longest, kLongestName); length > 0; --length) {
            if (stopRequested && stopRequested()) {
                return true;
            }
            bool renamed = false;
            std::uint64_t renames = 0, taken = 0;
            for (std::size_t i = 0; i < names_.size(); ++i) {
                Progress& state = states_[i];
                const std::size_t own = names_[i].Name.size();
                if (!state.Live || !outcome_[i].Erased.NameErased || own < length ||
                    (length < shortest && own != length)) {
                    continue;
                }
                try {
                    if (RenameTo(folderFd_, names_[i], length, state, outcome_[i], random_,
                                 folders_, taken)) {
                        renamed = true;
                        ++renames;
                    }
                } catch (const FileError& error) {
                    Fail(i, FailureOf(error));
                }
            }
            if (renamed) {
                FlushFolder(folderFd_, folders_);
            }
            if (taken > renames) {
                break;
            }
        }
        return false;
    }

    // Removes each name, proven once more, and flushes the folder. Answers every name's outcome.
    std::vector<NameOutcome> Remove(bool stopped) {
        // Every rename is on the device; now each name, proven once more, goes.
        for (std::size_t i = 0; i < names_.size(); ++i) {
            if (!states_[i].Live) {
                continue;
            }
            struct stat info {};
            if (!StillNames(folderFd_, names_[i], states_[i].Current, &info)) {
                Fail(i, LeftFor(LeftReason::MovedAway));
                continue;
            }
            // The names the file has now, not those it had when the run began: links come and go.
            if (names_[i].Kind == NameKind::File && info.st_nlink > 1) {
                outcome_[i].Erased.OtherNames = static_cast<std::uint64_t>(info.st_nlink) - 1;
            }
            const int flags = names_[i].Kind == NameKind::Folder ? AT_REMOVEDIR : 0;
            if (folders_.Unlink(folderFd_, states_[i].Current, flags) != 0) {
                const int error = errno;
                Fail(i,
                     CallFailed("unlinkat", error,
                                error == ENOTEMPTY || error == EEXIST ? LeftReason::FolderNotEmpty
                                                                      : LeftReason::SystemCall));
                continue;
            }
            outcome_[i].Erased.Stopped = stopped;
        }
        FlushFolder(folderFd_, folders_);
        return std::move(outcome_);
    }

private:
    // Leaves name i where it is, for failure's reason.
    void Fail(std::size_t i, DeletionFailure failure) {
        const Progress& state = states_[i];
        // Only a name that still leads to what was checked is worth telling.
        if (state.Current != names_[i].Name && StillNames(folderFd_, names_[i], state.Current)) {
            failure.LeftUnder = state.Current;
        }
        outcome_[i].Failure = std::move(failure);
        states_[i].Live = false;
    }

    int folderFd_;
    FolderOperations& folders_;
    const std::vector<NameToErase>& names_;
    RandomSource& random_;
    std::vector<NameOutcome> outcome_;
    std::vector<Progress> states_;
};

}  // namespace

std::vector<NameOutcome> EraseNamesInFolder(int folderFd, const std::vector<NameToErase>& names,
                                            RandomSource& random,
                                            const std::function<bool()>& stopRequested,
                                            FolderOperations& folders) {
    FolderErasure erasure(folderFd, names, random, folders);
    const std::size_t longest = erasure.Prove();
    erasure.Empty();
    const bool stopped = erasure.Rename(longest, stopRequested);
    return erasure.Remove(stopped);
}

}  // namespace velloran
