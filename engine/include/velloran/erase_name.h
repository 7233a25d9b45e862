#pragma once

// Deleting an overwritten file so that its folder keeps neither its name nor its size.
//
// Unlinking only drops the folder entry; the name and the length can stay readable in the
// folder's blocks and the file system's journal. So the file is first cut to nothing, then
// renamed to random names of falling length, each rename flushed to the device, and only then
// unlinked: what the folder's old records still hold is a random name and a size of zero.

#include <sys/types.h>

#include <string>

#include "velloran/random_source.h"

namespace velloran {

// The identity of a file that does not depend on its name.
struct FileIdentity {
    dev_t Device = 0;
    ino_t Inode = 0;
};

// Deletes the entry name in the folder open on folderFd, after the steps above: truncate to 0
// and flush, rename to a random name of name's length made of letters and digits, then to ever
// shorter ones down to one character, flushing the folder after each rename, unlink, and flush
// the folder. Random names never replace another file (RENAME_NOREPLACE); a length with no free
// name is skipped, and on a file system that cannot rename without replacing, the renames are
// left out. A folder that cannot be flushed does not stop the deletion.
//
// Throws FileError, having changed nothing, when name does not name a regular file with the
// identity expected (it was replaced, or it is a symbolic link). Throws FileError with the
// system's description when a step fails; if the file has a random name by then, the message
// says which.
void EraseNameAndDelete(int folderFd, const std::string& name, const FileIdentity& expected,
                        RandomSource& random);

}  // namespace velloran
