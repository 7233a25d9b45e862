#pragma once

// Filling a write buffer with one fill pattern for one stretch of the file.

#include <cstdint>
#include <span>
#include <vector>

#include "velloran/fill/random_source.h"

namespace velloran {

// What the patterns take their bytes from. A run builds its own from its request and the random
// source it is lent.
struct FillSources {
    // The 62 letters and digits of the alphanumeric pattern (BuildAlphabetBytes).
    std::vector<std::uint8_t> AlphabetBytes;
    // The custom byte (one element) or the custom text's bytes, as the request check made them.
    std::vector<std::uint8_t> CustomBytes;
    RandomSource Random;
};

// "A" to "Z", "a" to "z", then "0" to "9": the bytes 0x41-0x5A, 0x61-0x7A, 0x30-0x39.
std::vector<std::uint8_t> BuildAlphabetBytes();

// Writes buffer[0 .. count-1] with pattern, for a stretch that starts at the zero-based file
// offset; bytes from count on are left alone. Only PatternCustomText uses offset, so that the text
// stays aligned to the file's first byte whatever the chunk borders: buffer[i] is
// CustomBytes[(offset + i) mod n]. Random patterns take exactly one draw per byte.
//
// A number that is no pattern returns at once, touching nothing and drawing nothing. Throws
// std::out_of_range, having written nothing, when count is negative or larger than the buffer,
// offset is negative, or the pattern's source array is too short (fewer than 62 alphabet bytes,
// no custom byte).
void FillBuffer(std::span<std::uint8_t> buffer, std::int32_t count, std::int32_t pattern,
                std::int64_t offset, FillSources& sources);

}  // namespace velloran
