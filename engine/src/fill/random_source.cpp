#include "velloran/fill/random_source.h"

#include <sys/random.h>

#include <algorithm>
#include <cerrno>
#include <system_error>
#include <vector>

#include "cpu_dispatch.h"

namespace velloran {

namespace {

// splitmix64 spreads one 64-bit seed over all lane states; neighbouring seeds give unrelated
// states, which the xoshiro family needs.
std::uint64_t SplitMix64(std::uint64_t& x) {
    std::uint64_t z = (x += 0x9E3779B97F4A7C15ULL);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    return z ^ (z >> 31);
}

constexpr std::uint32_t RotateLeft(std::uint32_t x, int k) {
    return (x << k) | (x >> (32 - k));
}

}  // namespace

void RandomSource::Seed(std::uint64_t seed) {
    std::uint64_t mix = seed;
    for (std::size_t lane = 0; lane < kLanes; ++lane) {
        const std::uint64_t a = SplitMix64(mix);
        const std::uint64_t b = SplitMix64(mix);
        state_.s0[lane] = static_cast<std::uint32_t>(a);
        state_.s1[lane] = static_cast<std::uint32_t>(a >> 32);
        state_.s2[lane] = static_cast<std::uint32_t>(b);
        state_.s3[lane] = static_cast<std::uint32_t>(b >> 32);
        // An all-zero state would only ever give zeros.
        if ((state_.s0[lane] | state_.s1[lane] | state_.s2[lane] | state_.s3[lane]) == 0) {
            state_.s0[lane] = 1;
        }
    }
    used_ = kLanes;
}

void RandomSource::SeedFromSystem() {
    std::uint64_t seed = 0;
    // Eight bytes never come back short once the kernel's pool is ready; a signal while waiting
    // for it interrupts the wait, which is simply taken up again.
    ssize_t got = 0;
    do {
        got = getrandom(&seed, sizeof seed, 0);
    } while (got < 0 && errno == EINTR);
    if (got != static_cast<ssize_t>(sizeof seed)) {
        throw std::system_error(got < 0 ? errno : EIO, std::generic_category(), "getrandom");
    }
    Seed(seed);
}

std::uint32_t RandomSource::NextDraw() {
    if (used_ == kLanes) {
        GenerateBlocks(block_.data(), 1);
        used_ = 0;
    }
    return block_[used_++];
}

void RandomSource::FillDraws(std::span<std::uint32_t> draws) {
    std::size_t done = std::min(draws.size(), kLanes - used_);
    std::copy_n(block_.begin() + static_cast<std::ptrdiff_t>(used_), done, draws.begin());
    used_ += done;

    const std::size_t wholeBlocks = (draws.size() - done) / kLanes;
    GenerateBlocks(draws.data() + done, wholeBlocks);
    done += wholeBlocks * kLanes;

    while (done < draws.size()) {
        draws[done++] = NextDraw();
    }
}

// Cloned for AVX2 so that the lanes step eight at a time where the processor allows; the result
// is the same on every processor.
VELLORAN_CLONES("arch=x86-64-v4", "avx2", "default")
void RandomSource::GenerateBlocks(std::uint32_t* out, std::size_t blockCount) {
    // Working on local copies lets the compiler keep the lanes in vector registers and know that
    // out does not alias them.
    LaneState s = state_;
    for (std::size_t block = 0; block < blockCount; ++block, out += kLanes) {
        for (std::size_t lane = 0; lane < kLanes; ++lane) {
            out[lane] = RotateLeft(s.s0[lane] + s.s3[lane], 7) + s.s0[lane];
            const std::uint32_t t = s.s1[lane] << 9;
            s.s2[lane] ^= s.s0[lane];
            s.s3[lane] ^= s.s1[lane];
            s.s1[lane] ^= s.s2[lane];
            s.s0[lane] ^= s.s3[lane];
            s.s2[lane] ^= t;
            s.s3[lane] = RotateLeft(s.s3[lane], 11);
        }
    }
    state_ = s;
}

void RandomSource::SkipDraws(std::uint64_t count) {
    std::vector<std::uint32_t> draws(16384);
    while (count > 0) {
        const std::size_t step =
            static_cast<std::size_t>(std::min<std::uint64_t>(count, draws.size()));
        FillDraws(std::span(draws.data(), step));
        count -= step;
    }
}

}  // namespace velloran
