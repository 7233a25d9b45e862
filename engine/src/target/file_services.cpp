/*
 * Turns each way a file operation can fail into one exception whose text can be shown to the user.
 * A failure arrives as a ready sentence, as a kind that is looked up here, or as a system error
 * number with the operation and offset kept beside the text. The folder-descriptor calls have
 * default bodies that refuse, so an implementation without them still works by path.
 */
#include "velloran/target/file_services.h"

#include <cstring>

#include "velloran/erase/refusal_reasons.h"
#include "velloran/target/file_texts.h"
#include "velloran/text/translation.h"

namespace velloran {

namespace {

constexpr const char* kNoFolderDescriptors =
    TrNoop("These file services cannot reach a file through its folder's descriptor.");

// ENOSPC alone reads "No space left on device"; with a reason, that reason and a colon come first.
std::string Described(int error, const std::string& reason) {
    const std::string description = std::strerror(error);
    return reason.empty() ? description : reason + ": " + description;
}

std::string ReasonOf(FileError::Kind kind) {
    switch (kind) {
        case FileError::Kind::FileReplaced:
            return Tr(kFileReplacedReason);
        case FileError::Kind::FileResized:
            return Tr(kFileResizedReason);
        case FileError::Kind::NameNoLongerBelongs:
            return Tr(kNameNoLongerBelongs);
        case FileError::Kind::ChangedSinceOverwrite:
            return Tr(kChangedSinceOverwrite);
        case FileError::Kind::MountPoint:
            return Tr(kMountPointReason);
        case FileError::Kind::MovedAway:
            return Tr(kMovedAway);
        case FileError::Kind::Other:
            // Leaves the switch for the general sentence below, as a value outside the enumeration
            // does.
            break;
    }
    return Tr("The file could not be overwritten.");
}

}  // namespace

FileError::FileError(const std::string& reason) : std::runtime_error(reason) {}

// The words are fixed when the error is built; kind_ lets a handler tell cases apart without
// comparing text.
FileError::FileError(Kind kind) : std::runtime_error(ReasonOf(kind)), kind_(kind) {}

FileError::FileError(int error, std::string operation, std::optional<std::int64_t> offset,
                     const std::string& reason)
    : std::runtime_error(Described(error, reason)),
      errno_(error),
      operation_(std::move(operation)),
      offset_(offset) {}

// Reached through OpenTarget when the target carries a folder descriptor and the implementation
// has not overridden this.
std::unique_ptr<OpenFile> FileServices::OpenPinnedIn(int, const std::string&, const FileIdentity&,
                                                     FileAccess) {
    throw FileError(Tr(kNoFolderDescriptors));
}

FileIdentity FileServices::IdentityIn(int, const std::string&) {
    throw FileError(Tr(kNoFolderDescriptors));
}

}  // namespace velloran
