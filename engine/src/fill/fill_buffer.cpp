#include "velloran/fill/fill_buffer.h"

#include "cpu_dispatch.h"

#if VELLORAN_X86_64
#include <immintrin.h>
#endif

#include <algorithm>
#include <array>
#include <cstring>
#include <stdexcept>
#include <string_view>

#include "velloran/fill/draw_mappers.h"
#include "velloran/fill/fill_pattern.h"

namespace velloran {

namespace {

constexpr std::string_view kAlphabet = kAlphanumeric;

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

VELLORAN_CLONES("arch=x86-64-v4", "avx2", "default")
void MapToBytes(const std::uint32_t* draws, std::uint8_t* out, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) {
        out[i] = static_cast<std::uint8_t>(draws[i] >> 24);  // Scale(draw, 256)
    }
}

// The digits as Placing puts them, for the mapper table.
constexpr char kDigits[] = "0123456789";

// Where the processor has AVX-512BW, draws are scaled in 16-bit lanes, twice as many to a register
// as 32-bit ones, with the processor's 16-bit high-half multiply. With h and l the halves of the
// draw, h * k is a * 2^16 + b for a = mulhi(h, k), b = mullo(h, k), and Scale adds
// t = mulhi(l, k) < 2^16 to it before dropping 16 bits: so the result is a, plus 1 when b + t
// carries out of 16 bits. Each byte then gets base added, plus step1 from index at1 on and step2
// from index at2 on, which places the alphabet's three runs or the digits without a table.
struct Placing {
    std::uint8_t Base, At1, Step1, At2, Step2;
    constexpr std::uint8_t Place(std::uint32_t index) const {
        return static_cast<std::uint8_t>(index + Base + (index >= At1 ? Step1 : 0) +
                                         (index >= At2 ? Step2 : 0));
    }
};

// The index k becomes A-Z for 0-25, a-z for 26-51 and 0-9 for 52-61: from where index 26 would
// land after 'Z' a step up to 'a', from where index 52 would land after 'z' a step down to '0'
// (wrapping in a byte).
constexpr Placing kAlphabetPlacing{'A', 26, 'a' - 26 - 'A', 52,
                                   static_cast<std::uint8_t>(('0' - 52) - ('a' - 26))};
// No index reaches 10, so the steps never apply.
constexpr Placing kDigitPlacing{'0', 255, 0, 255, 0};
static_assert(kAlphabetPlacing.Place(0) == 'A' && kAlphabetPlacing.Place(25) == 'Z' &&
              kAlphabetPlacing.Place(26) == 'a' && kAlphabetPlacing.Place(51) == 'z' &&
              kAlphabetPlacing.Place(52) == '0' && kAlphabetPlacing.Place(61) == '9');

#if VELLORAN_X86_64
// GCC 12's own intrinsics start some results from a deliberately undefined register and then
// warn that it may be used uninitialized; the warning is about its headers, not this code.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
__attribute__((target("avx512f,avx512bw"))) void MapScaledAvx512(const std::uint32_t* draws,
                                                                 std::uint8_t* out,
                                                                 std::size_t count, std::uint16_t k,
                                                                 Placing placing) {
    const __m512i multiplier = _mm512_set1_epi16(static_cast<short>(k));
    const __m512i lowHalf = _mm512_set1_epi32(0xFFFF);
    const __m512i one = _mm512_set1_epi16(1);
    // The two packs interleave their sources by 128-bit lane: each group of four draws lands at
    // 4 * lane + source instead of 4 * source + lane, which this one permutation undoes.
    const __m512i order = _mm512_setr_epi32(0, 4, 8, 12, 1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15);
    const __m512i base = _mm512_set1_epi8(static_cast<char>(placing.Base));
    const __m512i at1 = _mm512_set1_epi8(static_cast<char>(placing.At1));
    const __m512i step1 = _mm512_set1_epi8(static_cast<char>(placing.Step1));
    const __m512i at2 = _mm512_set1_epi8(static_cast<char>(placing.At2));
    const __m512i step2 = _mm512_set1_epi8(static_cast<char>(placing.Step2));
    std::size_t i = 0;
    for (; i + 64 <= count; i += 64) {
        __m512i indices[2];
        for (int half = 0; half < 2; ++half) {
            const __m512i d0 = _mm512_loadu_si512(draws + i + 32 * half);
            const __m512i d1 = _mm512_loadu_si512(draws + i + 32 * half + 16);
            const __m512i h =
                _mm512_packus_epi32(_mm512_srli_epi32(d0, 16), _mm512_srli_epi32(d1, 16));
            const __m512i l =
                _mm512_packus_epi32(_mm512_and_si512(d0, lowHalf), _mm512_and_si512(d1, lowHalf));
            const __m512i a = _mm512_mulhi_epu16(h, multiplier);
            const __m512i b = _mm512_mullo_epi16(h, multiplier);
            const __m512i sum = _mm512_add_epi16(b, _mm512_mulhi_epu16(l, multiplier));
            indices[half] = _mm512_mask_add_epi16(a, _mm512_cmplt_epu16_mask(sum, b), a, one);
        }
        const __m512i index =
            _mm512_permutexvar_epi32(order, _mm512_packus_epi16(indices[0], indices[1]));
        __m512i bytes = _mm512_add_epi8(index, base);
        bytes = _mm512_mask_add_epi8(bytes, _mm512_cmpge_epu8_mask(index, at1), bytes, step1);
        bytes = _mm512_mask_add_epi8(bytes, _mm512_cmpge_epu8_mask(index, at2), bytes, step2);
        _mm512_storeu_si512(out + i, bytes);
    }
    for (; i < count; ++i) {
        out[i] = placing.Place(Scale(draws[i], k));
    }
}

#pragma GCC diagnostic pop

bool HasAvx512Bw() {
    static const bool has = __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw");
    return has;
}
#endif

VELLORAN_CLONES("avx2", "default")
void MapToDigitsPortably(const std::uint32_t* draws, std::uint8_t* out, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) {
        out[i] = static_cast<std::uint8_t>('0' + Scale(draws[i], 10));
    }
}

void MapToDigits(const std::uint32_t* draws, std::uint8_t* out, std::size_t count) {
#if VELLORAN_X86_64
    if (HasAvx512Bw()) {
        MapScaledAvx512(draws, out, count, 10, kDigitPlacing);
        return;
    }
#endif
    MapToDigitsPortably(draws, out, count);
}

// The alphabet as the program builds it: three runs of consecutive characters.
bool IsStandardAlphabet(std::span<const std::uint8_t> alphabet) {
    return std::equal(kAlphabet.begin(), kAlphabet.end(), alphabet.begin(), alphabet.end());
}

// Scaling needs 32-bit lanes here, but placing the index does not: so each draw is first narrowed
// to its index, and a second loop places it in byte-wide lanes, four times as many to a register.
VELLORAN_CLONES("avx2", "default")
void MapToStandardAlphabetPortably(const std::uint32_t* draws, std::uint8_t* out,
                                   std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) {
        out[i] = static_cast<std::uint8_t>(Scale(draws[i], 62));
    }
    for (std::size_t i = 0; i < count; ++i) {
        out[i] = kAlphabetPlacing.Place(out[i]);
    }
}

void MapToStandardAlphabet(const std::uint32_t* draws, std::uint8_t* out, std::size_t count) {
#if VELLORAN_X86_64
    if (HasAvx512Bw()) {
        MapScaledAvx512(draws, out, count, 62, kAlphabetPlacing);
        return;
    }
#endif
    MapToStandardAlphabetPortably(draws, out, count);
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

std::span<const DrawMapperPair> DrawMapperPairs() {
    static constexpr DrawMapperPair kPairs[] = {
        {"digits", MapToDigits, MapToDigitsPortably, 10, kDigits},
        {"letters and digits", MapToStandardAlphabet, MapToStandardAlphabetPortably, 62,
         kAlphabet.data()},
    };
    return kPairs;
}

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
