#pragma once

// Deleting many names of one folder at once, keeping the promise of EraseNameAndDelete for each:
// the folder's old records hold only random names and no sizes, and every rename has reached the
// device before the name is unlinked. Instead of flushing the folder after each rename of each
// file, the names are renamed together, one round per name length, and the folder is flushed once
// per round.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "velloran/erase/erase_name.h"
#include "velloran/erase/refusal_reasons.h"
#include "velloran/fill/random_source.h"
#include "velloran/target/file_services.h"

namespace velloran {

// What a name must still be when it is removed.
enum class NameKind {
    // A regular file: cut to nothing first, unless other names keep it in use.
    File,
    // An empty folder, removed with rmdir.
    Folder,
    // A symbolic link, FIFO, socket or device: only the name goes, nothing is opened.
    Other,
};

struct NameToErase {
    std::string Name;
    FileIdentity Identity;
    NameKind Kind = NameKind::File;
    // For a file: the state its last pass left it in. A file found otherwise just before it would
    // be emptied was written to since; it is left whole (kChangedSinceOverwrite). Nothing: not
    // compared.
    std::optional<FileState> LastPass = std::nullopt;
};

// What became of one name.
struct NameOutcome {
    // Nothing when the name is gone; otherwise why it was not removed.
    std::optional<DeletionFailure> Failure;
    // What the removal did besides removing the name (for a file: whether it was emptied, the
    // names it kept elsewhere, counted as it went; whether its name was replaced by random ones;
    // whether a stop cut the renames short).
    ErasedName Erased;
};

// Erases every name of names in the folder open on folderFd (the caller's, left open; O_PATH is
// enough), and answers one outcome per name in the same order. In order: each name is proven (its
// link not followed) to be of its kind and identity and the folder to let it go, else it is left
// untouched (a mount point too); each file is compared with its LastPass (a file written to since
// is left whole) and cut to nothing, opening nothing but the regular file expected, and put
// on the device in one go (syncfs, or each file flushed where the folder cannot be opened for
// that; a file whose flush fails keeps its name, emptied, and its outcome gives the system's
// reason); the names are renamed to random names of their own length and then ever shorter ones
// (RENAME_NOREPLACE), one round per length, each rename only while the name still names what was
// checked and checked again where it lands, the folder flushed after each round; each name is
// proven again, its file's other names counted, and unlinked; the folder is flushed. A failure of
// one name leaves the others going, and an emptied file's outcome says Emptied even when its name
// could not be removed; a reason given after the first rename says the name it was
// left under while that still leads to it. A file system that cannot rename without replacing
// gets no renames, and the outcome says so. stopRequested, when given, is asked before each round
// of renames: once it says yes, the names (already emptied) are removed at once and their
// outcomes say Stopped. The entries change through folders. Never throws.
std::vector<NameOutcome> EraseNamesInFolder(int folderFd, const std::vector<NameToErase>& names,
                                            RandomSource& random,
                                            const std::function<bool()>& stopRequested = {},
                                            FolderOperations& folders = SystemFolderOperations());

}  // namespace velloran
