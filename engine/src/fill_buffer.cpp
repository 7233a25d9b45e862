#include "velloran/fill_buffer.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <stdexcept>
#include <string_view>

#include "velloran/fill_pattern.h"

namespace velloran {

namespace {

constexpr std::string_view kAlphabet =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";

// Random bytes are made a block at a time: first the draws, then the bytes from them, each in a
// loop the compiler turns into vector instructions (cloned for AVX2 where the processor has it).
// The block lives on the stack, so filling allocates nothing.
constexpr std::size_t kDrawBlock = 1024;

// A byte chosen from k values is floor(r * k) for r = draw / 2^32, that is (draw * k) >> 32.
// Splitting the draw into 16-bit halves gives the same whole number with 32-bit products only,
// which vector units multiply eight at a time: floor((h * k * 2^16 + l * k) / 2^32) equals
// floor((h * k + floor(l * k / 2^16)) / 2^16), and neither sum can pass 2^32 for k <= 2^16.
constexpr std::uint32_t Scale(std::uint32_t draw, std::uint32_t k) {
    const std::uint32_t high = draw >> 16;
    const std::uint32_t low = draw & 0xFFFF;
    return (high * k + ((low * k) >> 16)) >> 16;
}
static_assert(Scale(0, 62) == 0 && Scale(0xFFFFFFFF, 62) == 61 && Scale(0xFFFFFFFF, 10) == 9);
static_assert(Scale(0x80000000, 10) == 5 && Scale(0x7FFFFFFF, 10) == 4);
static_assert(Scale(0xFFFFFFFF, 256) == 255 && Scale(0x01000000, 256) == 1);

__attribute__((target_clones("arch=x86-64-v4", "avx2", "default"))) void MapToBytes(
    const std::uint32_t* draws, std::uint8_t* out, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) {
        out[i] = static_cast<std::uint8_t>(draws[i] >> 24);  // Scale(draw, 256)
    }
}

__attribute__((target_clones("arch=x86-64-v4", "avx2", "default"))) void MapToDigits(
    const std::uint32_t* draws, std::uint8_t* out, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) {
        out[i] = static_cast<std::uint8_t>('0' + Scale(draws[i], 10));
    }
}

// The alphabet as the program builds it: three runs of consecutive characters.
bool IsStandardAlphabet(std::span<const std::uint8_t> alphabet) {
    return std::equal(kAlphabet.begin(), kAlphabet.end(), alphabet.begin(), alphabet.end());
}

// The index k becomes A-Z for 0-25, a-z for 26-51 and 0-9 for 52-61. Scaling needs 32-bit lanes,
// but placing the index does not: so each draw is first narrowed to its index, and a second loop
// adds the steps between the runs in byte-wide lanes, four times as many to a vector register.
// Adding a step after each compare, rather than choosing among three offsets, keeps every
// operation byte-wide.
// From where index 26 would land after 'Z' to 'a'.
constexpr std::uint8_t kToLower = 'a' - 26 - 'A';
// From where index 52 would land after 'z' to '0': a step down, wrapping in a byte.
constexpr std::uint8_t kToDigits = static_cast<std::uint8_t>(('0' - 52) - ('a' - 26));

__attribute__((target_clones("arch=x86-64-v4", "avx2", "default"))) void MapToStandardAlphabet(
    const std::uint32_t* draws, std::uint8_t* out, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) {
        out[i] = static_cast<std::uint8_t>(Scale(draws[i], 62));
    }
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint8_t k = out[i];
        const std::uint8_t lower = k >= 26 ? kToLower : 0;
        const std::uint8_t digit = k >= 52 ? kToDigits : 0;
        out[i] = static_cast<std::uint8_t>(k + 'A' + lower + digit);
    }
}

void MapThroughAlphabet(const std::uint32_t* draws, std::uint8_t* out, std::size_t count,
                        const std::uint8_t* alphabet) {
    for (std::size_t i = 0; i < count; ++i) {
        out[i] = alphabet[Scale(draws[i], 62)];
    }
}

template <typename Map>
void FillRandom(std::uint8_t* out, std::size_t count, RandomSource& random, Map map) {
    std::array<std::uint32_t, kDrawBlock> draws;
    while (count > 0) {
        const std::size_t n = std::min(count, kDrawBlock);
        random.FillDraws(std::span(draws.data(), n));
        map(draws.data(), out, n);
        out += n;
        count -= n;
    }
}

void FillRepeatedText(std::uint8_t* out, std::size_t count, std::span<const std::uint8_t> text,
                      std::int64_t offset) {
    const std::size_t n = text.size();
    const std::size_t phase = static_cast<std::size_t>(offset % static_cast<std::int64_t>(n));
    // One whole period first: the text from the phase on, then its start.
    std::size_t done = std::min(count, n - phase);
    std::memcpy(out, text.data() + phase, done);
    const std::size_t wrapped = std::min(count - done, phase);
    std::memcpy(out + done, text.data(), wrapped);
    done += wrapped;
    // The buffer repeats itself from here, so it can copy from its own start in doubling pieces
    // instead of a short copy per repetition of the text.
    while (done < count) {
        const std::size_t piece = std::min(done, count - done);
        std::memcpy(out + done, out, piece);
        done += piece;
    }
}

}  // namespace

std::vector<std::uint8_t> BuildAlphabetBytes() {
    return std::vector<std::uint8_t>(kAlphabet.begin(), kAlphabet.end());
}

void FillBuffer(std::span<std::uint8_t> buffer, std::int32_t count, std::int32_t pattern,
                std::int64_t offset, FillSources& sources) {
    if (!IsFillPattern(pattern)) {
        return;
    }
    if (count < 0 || static_cast<std::size_t>(count) > buffer.size()) {
        throw std::out_of_range("The fill count lies outside the buffer.");
    }
    if (offset < 0) {
        throw std::out_of_range("The fill offset is negative.");
    }
    if (count == 0) {
        return;
    }
    const auto size = static_cast<std::size_t>(count);
    std::uint8_t* out = buffer.data();

    switch (pattern) {
        case PatternZeros:
            std::memset(out, 0x00, size);
            break;
        case PatternOnes:
            std::memset(out, 0xFF, size);
            break;
        case PatternRandomBytes:
            FillRandom(out, size, sources.Random, MapToBytes);
            break;
        case PatternRandomAlphanumeric: {
            // The multiplier is the alphabet's fixed size, not the array's length.
            constexpr std::uint32_t kAlphabetSize = 62;
            if (sources.AlphabetBytes.size() < kAlphabetSize) {
                throw std::out_of_range("The alphabet holds fewer than 62 bytes.");
            }
            if (IsStandardAlphabet(sources.AlphabetBytes)) {
                FillRandom(out, size, sources.Random, MapToStandardAlphabet);
            } else {
                const std::uint8_t* alphabet = sources.AlphabetBytes.data();
                FillRandom(
                    out, size, sources.Random,
                    [alphabet](const std::uint32_t* draws, std::uint8_t* bytes, std::size_t n) {
                        MapThroughAlphabet(draws, bytes, n, alphabet);
                    });
            }
            break;
        }
        case PatternRandomDigits:
            FillRandom(out, size, sources.Random, MapToDigits);
            break;
        case PatternCustomByte:
            if (sources.CustomBytes.empty()) {
                throw std::out_of_range("There is no custom byte to fill with.");
            }
            std::memset(out, sources.CustomBytes[0], size);
            break;
        case PatternCustomText:
            if (sources.CustomBytes.empty()) {
                throw std::out_of_range("There is no custom text to fill with.");
            }
            FillRepeatedText(out, size, sources.CustomBytes, offset);
            break;
    }
}

}  // namespace velloran
