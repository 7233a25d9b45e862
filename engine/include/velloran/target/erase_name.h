#pragma once

// Deleting an overwritten file so that its folder keeps neither its name nor its size.
//
// Unlinking only drops the folder entry; the name and the length can stay readable in the
// folder's blocks and the file system's journal. So the file is cut to nothing and renamed to
// random names of falling length, each rename flushed to the device, and only then unlinked:
// what the folder's old records still hold is a random name and a size of zero.

#include <string>

#include "velloran/fill/random_source.h"
#include "velloran/target/file_services.h"

namespace velloran {

// Deletes the entry name in the folder open on folderFd, after the steps above: rename to a
// random name of name's length made of letters and digits, truncate to 0 and flush (unless other
// hard links keep the file in use), rename to ever shorter names down to one character, flushing
// the folder after each rename, unlink, and flush the folder. Renaming comes before truncating so
// that a folder that refuses the deletion leaves the file untouched. Random names never replace
// another file (RENAME_NOREPLACE); a length with no free name is skipped, and on a file system
// that cannot rename without replacing, the renames are left out. A folder that cannot be
// flushed does not stop the deletion.
//
// Throws FileError, having changed nothing, when name does not name a regular file with the
// identity expected (it was replaced, or it is a symbolic link). Throws FileError with the
// system's description when a step fails; if the file has a random name by then, the message
// says which.
void EraseNameAndDelete(int folderFd, const std::string& name, const FileIdentity& expected,
                        RandomSource& random);

}  // namespace velloran
