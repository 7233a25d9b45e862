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

// floor(r * k) for r = draw / 2^32, exactly.
constexpr std::uint32_t Scale(std::uint32_t draw, std::uint32_t k) {
    return static_cast<std::uint32_t>((static_cast<std::uint64_t>(draw) * k) >> 32);
}

// Random bytes are made a block at a time: first the draws (a vectorised loop), then the bytes
// from them. The block lives on the stack, so filling allocates nothing.
constexpr std::size_t kDrawBlock = 1024;

template <typename MakeByte>
void FillRandom(std::uint8_t* out, std::size_t count, RandomSource& random, MakeByte makeByte) {
    std::array<std::uint32_t, kDrawBlock> draws;
    while (count > 0) {
        const std::size_t n = std::min(count, kDrawBlock);
        random.FillDraws(std::span(draws.data(), n));
        for (std::size_t i = 0; i < n; ++i) {
            out[i] = makeByte(draws[i]);
        }
        out += n;
        count -= n;
    }
}

void FillRepeatedText(std::uint8_t* out, std::size_t count, std::span<const std::uint8_t> text,
                      std::int64_t offset) {
    const std::size_t n = text.size();
    const std::size_t phase = static_cast<std::size_t>(offset % static_cast<std::int64_t>(n));
    // The rest of the text from the phase, then whole copies; the last copy may be cut short.
    std::size_t done = std::min(count, n - phase);
    std::memcpy(out, text.data() + phase, done);
    while (done < count) {
        const std::size_t piece = std::min(count - done, n);
        std::memcpy(out + done, text.data(), piece);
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
            FillRandom(out, size, sources.Random, [](std::uint32_t draw) {
                return static_cast<std::uint8_t>(Scale(draw, 256));
            });
            break;
        case PatternRandomAlphanumeric: {
            // The multiplier is the alphabet's fixed size, not the array's length.
            constexpr std::uint32_t kAlphabetSize = 62;
            if (sources.AlphabetBytes.size() < kAlphabetSize) {
                throw std::out_of_range("The alphabet holds fewer than 62 bytes.");
            }
            const std::uint8_t* alphabet = sources.AlphabetBytes.data();
            FillRandom(out, size, sources.Random, [alphabet](std::uint32_t draw) {
                return alphabet[Scale(draw, kAlphabetSize)];
            });
            break;
        }
        case PatternRandomDigits:
            FillRandom(out, size, sources.Random, [](std::uint32_t draw) {
                return static_cast<std::uint8_t>('0' + Scale(draw, 10));
            });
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
