#pragma once

// The engine's own reasons for refusing to go on with a file, quoted to the user like the
// system's error descriptions. In English, as keys of the catalogue: Tr gives them in the user's
// language.

#include <string_view>

#include "velloran/text/translation.h"

namespace velloran {

inline constexpr std::string_view kFileReplacedReason = TrNoop(
    "The file was replaced or moved while it was being overwritten. Nothing more was written.");
inline constexpr std::string_view kFileResizedReason = TrNoop(
    "The file changed size while it was being overwritten (another program is writing to it). "
    "Nothing more was written.");
inline constexpr std::string_view kNotRegularReason =
    TrNoop("The path no longer names the regular file that was checked. Nothing was written.");
inline constexpr std::string_view kLeaseReason = TrNoop(
    "Another program holds the file open and has asked to be told before anyone writes to it. "
    "Close that program and try again.");
// A file marked with chattr refuses to be written even to root, with the system's bare "Operation
// not permitted"; these say which mark it is and how it comes off.
inline constexpr std::string_view kImmutableReason = TrNoop(
    "The file is marked as not to be changed (immutable): chattr -i removes the mark (as root).");
inline constexpr std::string_view kAppendOnlyReason = TrNoop(
    "The file is marked as only to be added to (append-only): chattr -a removes the mark (as "
    "root).");

}  // namespace velloran
