#pragma once

// The steps of erasing a name, shared by the deletion of one file (erase_name.cpp) and of many
// names in one folder (erase_names.cpp), so that both prove the same things the same way.

#include <climits>
#include <cstddef>
#include <string>

#include "velloran/fill/random_source.h"
#include "velloran/target/file_services.h"

namespace velloran::erase_steps {

// Random names tried per length before that length is given up as full. With 62 characters a
// length of two already has 3,844 names, so only a crowded folder runs out.
inline constexpr int kTriesPerLength = 100;
// Names longer than a file system allows cannot exist, so this also bounds the renames.
inline constexpr std::size_t kLongestName = NAME_MAX;

// True when name, its link not followed, is a regular file with the identity expected.
bool Names(int folderFd, const std::string& name, const FileIdentity& expected);

// length letters and digits drawn from random.
std::string RandomName(std::size_t length, RandomSource& random);

// Flushes the folder's entries to the device; a folder that cannot be flushed (EINVAL) is left.
void FlushFolder(int folderFd);

// Cuts the file name names to nothing, after proving through the open descriptor that it is the
// file expected, and with flush waits until the new size is on the device. A file with other names
// is left as it is: they keep its contents in use. Throws FileError.
void Truncate(int folderFd, const std::string& name, const FileIdentity& expected, bool flush);

enum class RenameResult { Renamed, NameTaken, Unsupported };

// renameat2 with RENAME_NOREPLACE inside one folder. Unsupported: the file system cannot rename
// without replacing. Throws FileError for any other failure.
RenameResult RenameNoReplace(int folderFd, const std::string& from, const std::string& to);

}  // namespace velloran::erase_steps
