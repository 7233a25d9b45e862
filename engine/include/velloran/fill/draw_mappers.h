#pragma once

// The loops that turn random draws into fill bytes, each in the version FillBuffer calls and in
// plain C++. They are public so that a test can hold every fast version to its plain one on the
// same draws: on a processor with AVX-512 the plain loops would otherwise never run.

#include <cstddef>
#include <cstdint>
#include <span>

namespace velloran {

// Writes out[0 .. count-1] from draws[0 .. count-1], one draw per byte.
using DrawMapper = void (*)(const std::uint32_t* draws, std::uint8_t* out, std::size_t count);

struct DrawMapperPair {
    const char* Name;
    // What FillBuffer calls: hand-written vector code where the processor has it.
    DrawMapper Fast;
    // The plain C++ loop that is the fallback everywhere else.
    DrawMapper Portable;
    // The number of values a draw is scaled to (byte = floor(draw * Choices / 2^32)), and the
    // bytes those values stand for, in order.
    std::uint32_t Choices;
    const char* Bytes;
};

// Every mapper that has a fast version beside its portable one.
std::span<const DrawMapperPair> DrawMapperPairs();

}  // namespace velloran
