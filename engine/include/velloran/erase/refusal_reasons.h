#pragma once

// Why a name was left where it is. Every deletion, of one file or of many, and the job's check
// before it overwrites a file it may have to make writable, give these reasons in the same words.

#include <string_view>

namespace velloran {

// The name leads to something other than the file that was checked (it was replaced, or a folder
// on its way was swapped): nothing was done to it.
inline constexpr std::string_view kNameNoLongerBelongs =
    "The name no longer belongs to the file that was checked, so it was left as it is.";

// The reason given when the file is not what its last pass left (FileState): it is left whole.
inline constexpr const char* kChangedSinceOverwrite =
    "The file was changed after its overwrite (its size or change time is not what the last pass "
    "left), so it was left as it is: what was written since has not been overwritten.";

// The reason given when the name is a mount point (something mounted onto it): it cannot be
// removed, so a file there is not emptied either.
inline constexpr const char* kMountPointReason =
    "The name is a mount point (something is mounted on it), so it cannot be removed; it was left "
    "as it is.";

// The reason given when the file left the name it was being renamed under.
inline constexpr const char* kMovedAway =
    "The file was moved or replaced while it was being deleted, so nothing more was done to it.";

}  // namespace velloran
