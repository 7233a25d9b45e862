#pragma once

// Deleting an overwritten file so that its folder keeps neither its name nor its size.
//
// Unlinking only drops the folder entry; the name and the length can stay readable in the
// folder's blocks and the file system's journal. So the file is cut to nothing and renamed to
// random names of falling length, each rename flushed to the device, and only then unlinked:
// what the folder's old records still hold is a random name and a size of zero.

#include <cstdint>
#include <string>

#include "velloran/fill/random_source.h"
#include "velloran/target/file_services.h"

namespace velloran {

// Deletes the entry name in the folder open on folderFd (O_PATH is enough), after the steps
// above: check that the folder lets the name go (write and search rights, the sticky bit), cut
// the file to nothing and flush it (unless other hard links keep it in use), rename it to a random
// name of name's length made of letters and digits and on to ever shorter ones down to one
// character, flushing the folder after each rename, unlink, and flush the folder. Each rename
// happens only while the current name still names the file expected, and the renames stop when the
// name it lands on turns out not to (a swap in between). Random names never replace another file
// (RENAME_NOREPLACE); a length with no free name is skipped, and on a file system that cannot
// rename without replacing, the renames are left out and the result says so. A folder that cannot
// be flushed does not stop the deletion.
//
// Throws FileError, having changed nothing, when name does not name a regular file with the
// identity expected (it was replaced, or it is a symbolic link) or the folder would refuse the
// deletion. Throws FileError when a step fails or the file is moved or replaced part way; if the
// file still has a random name by then, the message says which. A building block for any
// deletion of overwritten files, one or many.
// stopRequested, when given, is asked before each rename; once it says yes, the file (already
// emptied) is unlinked at once and the answer says Stopped.
ErasedName EraseNameAndDelete(int folderFd, const std::string& name, const FileIdentity& expected,
                              RandomSource& random,
                              const std::function<bool()>& stopRequested = {});

}  // namespace velloran
