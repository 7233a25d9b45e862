#pragma once

// The steps of erasing a name, shared by the deletion of one file (erase_name.cpp) and of many
// names in one folder (erase_names.cpp), so that both prove the same things the same way.

#include <climits>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "velloran/erase/erase_name.h"
#include "velloran/fill/random_source.h"
#include "velloran/target/file_services.h"
#include "velloran/target/folder_operations.h"

namespace velloran::erase_steps {

// Random names tried per length before that length is given up as full. With 62 characters a
// length of two already has 3,844 names, so only a crowded folder runs out.
inline constexpr int kTriesPerLength = 100;
// Random names are made of letters and digits.
inline constexpr std::uint64_t kNameAlphabetSize = 62;
// Names longer than a file system allows cannot exist, so this also bounds the renames.
inline constexpr std::size_t kLongestName = NAME_MAX;

// True when name, its link not followed, is a regular file with the identity expected.
bool Names(int folderFd, const std::string& name, const FileIdentity& expected);

// length letters and digits drawn from random.
std::string RandomName(std::size_t length, RandomSource& random);

// Flushes the folder's entries to the device (folderFd may be O_PATH); a folder that cannot be
// flushed (EINVAL, or no right to open it for reading) is left.
void FlushFolder(int folderFd, FolderOperations& folders);

// Whether the caller may remove name from the folder, asked before anything is changed: write and
// search rights on the folder, in a sticky folder ownership of the file or the folder, and a name
// that is no mount point (the kernel refuses to remove one, and only after the file was emptied).
// Throws FileError with the system's reason (or kMountPointReason) otherwise.
void EnsureRemovable(int folderFd, const std::string& name);

// Cuts the file name names to nothing, opening nothing but the regular file expected, and with
// flush waits until the new size is on the device. A file with other names is left as it is: they
// keep its contents in use. With lastPass, a file no longer in that state is left as it is too,
// and FileError(kChangedSinceOverwrite) says so. Returns whether it was cut. Throws FileError.
bool Truncate(int folderFd, const std::string& name, const FileIdentity& expected, bool flush,
              FolderOperations& folders, const std::optional<FileState>& lastPass = std::nullopt);

// The folder opened again for reading, so that it can be flushed or its file system synced
// (syncfs); -1 when the folder may not be opened for reading (write and search rights only). The
// caller closes it.
int OpenForFlush(int folderFd);

enum class RenameResult { Renamed, NameTaken, Unsupported };

// renameat2 with RENAME_NOREPLACE inside one folder. Unsupported: the file system cannot rename
// without replacing. Throws FileError for any other failure.
RenameResult RenameNoReplace(int folderFd, const std::string& from, const std::string& to,
                             FolderOperations& folders);

}  // namespace velloran::erase_steps
