#pragma once

// Checking an overwrite by reading the file back from the device.

#include <cstdint>
#include <functional>
#include <optional>

#include "velloran/fill/fill_buffer.h"
#include "velloran/target/file_services.h"

namespace velloran {

// Reads the first length bytes of file back from the device (ReadFromDevice) and compares them
// with what FillBuffer makes of pattern from the first byte on, with sources as they stood when
// the last pass began: a copy taken then replays the same random bytes.
//
// progress is called after each stretch with the number of bytes compared so far; it may throw
// to end the check, and the exception passes through. Returns the offset of the first byte that
// differs, or nothing when every byte matches. Throws FileError when the file cannot be read or
// ends early.
std::optional<std::int64_t> FindFirstDifference(OpenFile& file, std::int64_t length,
                                                std::int32_t pattern, FillSources sources,
                                                const std::function<void(std::int64_t)>& progress);

}  // namespace velloran
