#pragma once

// Checking an overwrite by reading the file back from the device.

#include <cstdint>
#include <functional>
#include <optional>

#include "velloran/fill_buffer.h"

namespace velloran {

// Reads the first length bytes of the open file fd back from the device and compares them with
// what FillBuffer makes of pattern, from the first byte on, with sources as they stood when the
// last pass began (a copy of them, taken then, replays the same random bytes).
//
// The read bypasses the page cache with O_DIRECT on a second descriptor of the same file; where
// the file system refuses O_DIRECT, the file is flushed and its cached pages dropped first, so
// the bytes still come from the device. progress is called after each stretch with the number
// of bytes compared so far; it may throw to stop the check, and the exception passes through.
//
// Returns the offset of the first byte that differs, or nothing when every byte matches. Throws
// FileError, with the system's description, when the file cannot be read or ends early.
std::optional<std::int64_t> FindFirstDifference(int fd, std::int64_t length, std::int32_t pattern,
                                                FillSources sources,
                                                const std::function<void(std::int64_t)>& progress);

}  // namespace velloran
