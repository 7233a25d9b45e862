#pragma once

// Deleting an overwritten file so that its folder keeps neither its name nor its size.
//
// Unlinking only drops the folder entry; the name and the length can stay readable in the
// folder's blocks and the file system's journal. So the file is cut to nothing and renamed to
// random names of falling length, each rename flushed to the device, and only then unlinked:
// what the folder's old records still hold is a random name and a size of zero.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>

#include "velloran/erase/refusal_reasons.h"
#include "velloran/fill/random_source.h"
#include "velloran/target/file_services.h"
#include "velloran/target/folder_operations.h"

struct stat;

namespace velloran {

// A file as its last pass left it: what another program's write since would change. Compared just
// before the file is emptied, so that data written after the overwrite is never deleted as if it
// had been overwritten (the job overwrites every file of a folder before it deletes any).
struct FileState {
    std::uint64_t Size = 0;
    // The change time (st_ctim), which any write moves on.
    std::int64_t ChangeSeconds = 0;
    std::int64_t ChangeNanoseconds = 0;
    friend bool operator==(const FileState&, const FileState&) = default;
};

// The state info (an fstat of the file) shows.
FileState StateOf(const struct stat& info);

// A deletion that failed part way: the name stays. Failure says why, as data (what() words it,
// DeletionFailureText); Erased says what was done all the same.
class NameLeft : public FileError {
public:
    NameLeft(DeletionFailure failure, const ErasedName& erased)
        : FileError(DeletionFailureText(failure)), failure_(std::move(failure)), erased_(erased) {}
    const DeletionFailure& Failure() const { return failure_; }
    const ErasedName& Erased() const { return erased_; }

private:
    DeletionFailure failure_;
    ErasedName erased_;
};

// A deletion that failed once the file had been cut to nothing: the file is emptied, its name
// stays.
class EmptiedNotRemoved : public NameLeft {
public:
    EmptiedNotRemoved(DeletionFailure failure, const ErasedName& erased)
        : NameLeft(std::move(failure), erased) {}
    // A reason of its own words (LeftReason::Other).
    EmptiedNotRemoved(const std::string& reason, const ErasedName& erased)
        : NameLeft(Described(reason), erased) {}

private:
    static DeletionFailure Described(const std::string& reason) {
        DeletionFailure failure = LeftFor(LeftReason::Other);
        failure.Words = reason;
        return failure;
    }
};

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
// identity expected (it was replaced, or it is a symbolic link), when it is a mount point, when
// lastPass is given and the file is no longer in that state (kChangedSinceOverwrite), or when the
// folder would refuse the deletion. Throws EmptiedNotRemoved when a step fails after the file was
// emptied, NameLeft when the file is moved or a step fails once it has a random name that still
// leads to it (Failure().LeftUnder names it), and FileError when a step fails before. A building
// block for any deletion of overwritten files, one or many. stopRequested, when given, is asked
// before each rename; once it says yes, the file (already emptied) is unlinked at once and the
// answer says Stopped. The entries change through folders.
ErasedName EraseNameAndDelete(int folderFd, const std::string& name, const FileIdentity& expected,
                              RandomSource& random, const std::function<bool()>& stopRequested = {},
                              const std::optional<FileState>& lastPass = std::nullopt,
                              FolderOperations& folders = SystemFolderOperations());

}  // namespace velloran
