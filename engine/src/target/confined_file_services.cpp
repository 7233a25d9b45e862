/*
 * Wraps another FileServices so that files can be opened, deleted or erased through it only if
 * their identity is on the list given to the constructor. Calls that carry an expected identity
 * must pass Allow before they are forwarded unchanged, while identity lookups are forwarded
 * without a check.
 */
#include "velloran/target/confined_file_services.h"

#include <algorithm>
#include <string>
#include <utility>

#include "velloran/target/file_texts.h"
#include "velloran/text/translation.h"

namespace velloran {

// An empty list is valid and refuses every file.
ConfinedFileServices::ConfinedFileServices(FileServices& files, std::vector<FileIdentity> allowed)
    : files_(files), allowed_(std::move(allowed)) {}

// Judges the identity the caller expects, not what the path names at the moment. It throws on a
// mismatch, so it has to run before the wrapped call for a refusal to leave the file untouched.
void ConfinedFileServices::Allow(const FileIdentity& expected) const {
    if (std::find(allowed_.begin(), allowed_.end(), expected) == allowed_.end()) {
        throw FileError(Tr(kNotRegularReason));
    }
}

std::unique_ptr<OpenFile> ConfinedFileServices::OpenPinned(const std::string& path,
                                                           const FileIdentity& expected,
                                                           FileAccess access) {
    Allow(expected);
    return files_.OpenPinned(path, expected, access);
}

// Needs no Allow, as it only reports an identity and opens nothing for the caller.
FileIdentity ConfinedFileServices::IdentityAt(const std::string& path) {
    return files_.IdentityAt(path);
}

std::unique_ptr<OpenFile> ConfinedFileServices::OpenPinnedIn(int folderFd, const std::string& name,
                                                             const FileIdentity& expected,
                                                             FileAccess access) {
    Allow(expected);
    return files_.OpenPinnedIn(folderFd, name, expected, access);
}

FileIdentity ConfinedFileServices::IdentityIn(int folderFd, const std::string& name) {
    return files_.IdentityIn(folderFd, name);
}

void ConfinedFileServices::DeletePinned(const std::string& path, const FileIdentity& expected) {
    Allow(expected);
    files_.DeletePinned(path, expected);
}

ErasedName ConfinedFileServices::ErasePinned(const std::string& path, const FileIdentity& expected,
                                             const std::function<bool()>& stopRequested,
                                             FolderOperations& folders) {
    Allow(expected);
    return files_.ErasePinned(path, expected, stopRequested, folders);
}

// Without an expected identity there is nothing to compare with the list, so every path is
// refused.
void ConfinedFileServices::DeleteFile(const std::string&) {
    throw FileError(Tr(kNotRegularReason));
}

}  // namespace velloran
