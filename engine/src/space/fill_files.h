#pragma once

// The fill files of a free-space wipe: how one is made without a name (or with a hidden one that
// goes at once), how a pass holds and releases them, and how a failure of the wipe is thrown with
// its place. Inside the space folder only.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "velloran/space/free_space_events.h"
#include "velloran/target/folder_operations.h"

namespace velloran::space {

// What the wipe's steps throw; WipeFreeSpace catches it, adds the pass and tells the end.
struct WipeError {
    FreeSpaceFailure Failure;
};

// Throws the failure of step in the system call operation with errno value error.
[[noreturn]] void Fail(FreeSpaceStep step, const char* operation, int error,
                       std::optional<std::int64_t> offset = std::nullopt);

// "No space" in any of its forms: the disk is full, a quota is reached, or one file can grow no
// more.
bool IsNoSpace(int error);

// The files of one pass. Closing a file that has no name frees its blocks; that is the release.
class FillFiles {
public:
    FillFiles() = default;
    FillFiles(const FillFiles&) = delete;
    FillFiles& operator=(const FillFiles&) = delete;
    ~FillFiles() { Release(); }

    void Add(int fd) { fds_.push_back(fd); }
    std::size_t Count() const { return fds_.size(); }
    void Release() noexcept;

private:
    std::vector<int> fds_;
};

// Opens a new fill file in folder for writing: unnamed with O_TMPFILE, or else created under a
// hidden name, marked with its token and unlinked at once, so that a leftover can be told from a
// file of the same name that the wipe did not make. The file is opened and its name removed
// through folders. Returns -1 with errno set when the file system has no room for another file;
// throws WipeError for any other refusal.
int OpenFillFile(int folder, FolderOperations& folders);

// A fill file that could not be made before the first write: the wipe has nothing to write
// with, and says why, naming a file system that has run out of files rather than of space (its
// counts read through folders).
[[noreturn]] void FailNoFillFile(int folder, int error, FolderOperations& folders);

}  // namespace velloran::space
