#pragma once

// Deleting many names of one folder at once, keeping the promise of EraseNameAndDelete for each:
// the folder's old records hold only random names and no sizes, and every rename has reached the
// device before the name is unlinked. Instead of flushing the folder after each rename of each
// file, the names are renamed together, one round per name length, and the folder is flushed once
// per round.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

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
};

// Erases every name of names in the folder open on folderFd (the caller's, left open), and answers
// one entry per name in the same order: nothing when the name is gone, or the reason it was not
// removed. In order: each name is proven (its link not followed) to be of its kind and identity,
// else it is left untouched; each is renamed to a random name of its own length (RENAME_NOREPLACE);
// the files are cut to nothing and, with the folder, flushed to the device in one go (syncfs);
// then the names are renamed to ever shorter random names, one round per length, the folder
// flushed after each round; each name is proven again and unlinked; the folder is flushed. A
// failure of one name leaves the others going; a reason given after the first rename says the
// name it was left under. A file system that cannot rename without replacing gets no renames.
// Never throws.
std::vector<std::optional<std::string>> EraseNamesInFolder(int folderFd,
                                                           const std::vector<NameToErase>& names,
                                                           RandomSource& random);

}  // namespace velloran
