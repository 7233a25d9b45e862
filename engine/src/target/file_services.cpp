#include "velloran/target/file_services.h"

#include <cstring>

#include "velloran/erase/refusal_reasons.h"
#include "velloran/target/file_texts.h"

namespace velloran {

namespace {

constexpr const char* kNoFolderDescriptors =
    "These file services cannot reach a file through its folder's descriptor.";

std::string Described(int error, const std::string& reason) {
    const std::string description = std::strerror(error);
    return reason.empty() ? description : reason + ": " + description;
}

std::string ReasonOf(FileError::Kind kind) {
    switch (kind) {
        case FileError::Kind::FileReplaced:
            return std::string(kFileReplacedReason);
        case FileError::Kind::FileResized:
            return std::string(kFileResizedReason);
        case FileError::Kind::NameNoLongerBelongs:
            return std::string(kNameNoLongerBelongs);
        case FileError::Kind::ChangedSinceOverwrite:
            return kChangedSinceOverwrite;
        case FileError::Kind::MountPoint:
            return kMountPointReason;
        case FileError::Kind::MovedAway:
            return kMovedAway;
        case FileError::Kind::Other:
            break;
    }
    return "The file could not be overwritten.";
}

}  // namespace

FileError::FileError(const std::string& reason) : std::runtime_error(reason) {}

FileError::FileError(Kind kind) : std::runtime_error(ReasonOf(kind)), kind_(kind) {}

FileError::FileError(int error, std::string operation, std::optional<std::int64_t> offset,
                     const std::string& reason)
    : std::runtime_error(Described(error, reason)),
      errno_(error),
      operation_(std::move(operation)),
      offset_(offset) {}

std::unique_ptr<OpenFile> FileServices::OpenPinnedIn(int, const std::string&, const FileIdentity&,
                                                     FileAccess) {
    throw FileError(std::string(kNoFolderDescriptors));
}

FileIdentity FileServices::IdentityIn(int, const std::string&) {
    throw FileError(std::string(kNoFolderDescriptors));
}

}  // namespace velloran
