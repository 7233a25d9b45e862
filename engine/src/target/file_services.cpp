#include "velloran/target/file_services.h"

#include <cstring>

namespace velloran {

namespace {

constexpr const char* kNoFolderDescriptors =
    "These file services cannot reach a file through its folder's descriptor.";

std::string Described(int error, const std::string& reason) {
    const std::string description = std::strerror(error);
    return reason.empty() ? description : reason + ": " + description;
}

}  // namespace

FileError::FileError(const std::string& reason) : std::runtime_error(reason) {}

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
