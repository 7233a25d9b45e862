#pragma once

// The random source behind the random fill patterns.
//
// Each draw is a 32-bit value u standing for r = u / 2^32, spread evenly over 0 <= r < 1. A byte
// drawn from k choices is then floor(r * k), which is exactly (u * k) >> 32: no floating point
// and no bias beyond that of the generator. Draws come from kLanes independent xoshiro128++
// generators stepped side by side, so that a whole block of draws is made with a few vector
// instructions; the sequence is the same whether the draws are taken one at a time or in bulk.
// It is fast and well spread, not cryptographic.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace velloran {

class RandomSource {
public:
    static constexpr std::size_t kLanes = 32;

    // A fixed seed gives a repeatable sequence (for tests); the program seeds from the system.
    explicit RandomSource(std::uint64_t seed = 0) { Seed(seed); }

    void Seed(std::uint64_t seed);

    // Seeds from the kernel's random pool (getrandom), so that two runs of the program, or two
    // sources seeded in the same instant, differ. Throws std::system_error naming "getrandom"
    // when the kernel gives no random bytes.
    void SeedFromSystem();

    // One draw; r = NextDraw() / 2^32.
    std::uint32_t NextDraw();

    // Fills draws with the next draws.size() draws of the sequence.
    void FillDraws(std::span<std::uint32_t> draws);

    // Advances the sequence by count draws, as filling count random bytes would.
    void SkipDraws(std::uint64_t count);

private:
    struct LaneState {
        alignas(64) std::array<std::uint32_t, kLanes> s0, s1, s2, s3;
    };

    // Writes blockCount * kLanes fresh draws to out.
    void GenerateBlocks(std::uint32_t* out, std::size_t blockCount);

    LaneState state_{};
    // Draws generated but not yet handed out: block_[used_] onwards.
    alignas(64) std::array<std::uint32_t, kLanes> block_{};
    std::size_t used_ = kLanes;
};

}  // namespace velloran
