/*
 * Checks which bytes FillBuffer writes for each pattern, which it leaves alone, how many random
 * draws it takes and which requests it refuses. The fixture's Fill presets a buffer to a marker
 * byte before filling it, so that bytes left alone can be told from written ones. Its fills share
 * one seeded source, so each random fill goes on where the last one stopped, and tests that
 * predict bytes copy that source first. The parameterized test at the end calls the draw mappers
 * directly, without FillBuffer.
 */
#include "velloran/fill/fill_buffer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "support/engine_test_support.h"
#include "velloran/fill/draw_mappers.h"
#include "velloran/fill/fill_pattern.h"

namespace velloran {
namespace {

// Differs from the bytes the constant and custom patterns write in these tests. It is also the
// letter 'Z', which random patterns can produce, so it proves nothing about a single byte inside a
// random fill.
constexpr std::uint8_t kUntouched = 0x5A;

class FillBufferTest : public ::testing::Test {
protected:
    // The buffer is as long as the larger of count and size: Fill(pattern, 10, 0, 16) returns 16
    // bytes, the last six beyond the fill. A negative count would turn into a huge size here, so
    // such requests must go to FillBuffer directly.
    std::vector<std::uint8_t> Fill(std::int32_t pattern, std::int32_t count,
                                   std::int64_t offset = 0, std::size_t size = 0) {
        std::vector<std::uint8_t> buffer(
            std::max<std::size_t>(size, static_cast<std::size_t>(count)), kUntouched);
        FillBuffer(buffer, count, pattern, offset, sources_);
        return buffer;
    }

    void UseCustomText(std::string_view text) {
        sources_.CustomBytes.assign(text.begin(), text.end());
    }

    // The next draw, to see whether filling took draws.
    std::uint32_t PeekNextDraw() {
        // Draws from a copy, so that looking does not move the sequence under test.
        RandomSource copy = sources_.Random;
        return copy.NextDraw();
    }

    // GoogleTest builds a new fixture for each test, so each starts at the same draw whatever ran
    // before it.
    FillSources sources_ = testing::SeededFillSources(42);
};

std::string AsText(const std::vector<std::uint8_t>& bytes, std::size_t count) {
    return std::string(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(count));
}

TEST_F(FillBufferTest, AlphabetIsTheLettersThenTheDigits) {
    const std::vector<std::uint8_t>& alphabet = sources_.AlphabetBytes;
    // Must stop the test when it fails, since the checks below read up to index 61. They look at
    // both ends of each run: 26 + 26 + 10 = 62.
    ASSERT_EQ(alphabet.size(), 62u);
    EXPECT_EQ(alphabet[0], 'A');
    EXPECT_EQ(alphabet[25], 'Z');
    EXPECT_EQ(alphabet[26], 'a');
    EXPECT_EQ(alphabet[51], 'z');
    EXPECT_EQ(alphabet[52], '0');
    EXPECT_EQ(alphabet[61], '9');
}

TEST_F(FillBufferTest, ConstantPatternsWriteTheirByteEverywhereWhateverTheOffset) {
    sources_.CustomBytes = {0xAA};
    const struct {
        const char* name;
        std::int32_t pattern;
        std::uint8_t byte;
    } rows[] = {{"zeros", PatternZeros, 0x00},
                {"ones", PatternOnes, 0xFF},
                {"custom byte", PatternCustomByte, 0xAA}};
    for (const auto& row : rows) {
        // Covers an odd offset, one just past a 65536-byte chunk and one that does not fit in 32
        // bits.
        for (std::int64_t offset : {0LL, 1LL, 65537LL, 5'000'000'000LL}) {
            const auto buffer = Fill(row.pattern, 1000, offset);
            EXPECT_TRUE(
                std::all_of(buffer.begin(), buffer.end(), [&](auto b) { return b == row.byte; }))
                << row.name << ", offset " << offset;
        }
    }
}

TEST_F(FillBufferTest, BytesFromCountOnKeepTheirValues) {
    UseCustomText("abc");
    for (std::int32_t pattern = 0; pattern < kPatternCount; ++pattern) {
        sources_.CustomBytes = pattern == PatternCustomByte
                                   ? std::vector<std::uint8_t>{1}
                                   : std::vector<std::uint8_t>{'a', 'b', 'c'};
        // Ten bytes of "abc" end inside the text, after three whole copies and an 'a', so a fill
        // that finished its last copy would run into the marker bytes.
        const auto buffer = Fill(pattern, 10, 0, 16);
        EXPECT_TRUE(
            std::all_of(buffer.begin() + 10, buffer.end(), [](auto b) { return b == kUntouched; }))
            << "pattern " << pattern;
    }
}

TEST_F(FillBufferTest, CountZeroAndUnknownPatternsTouchNothingAndDrawNothing) {
    const std::uint32_t next = PeekNextDraw();
    const std::vector<std::uint8_t> untouched(16, kUntouched);
    EXPECT_EQ(Fill(PatternRandomBytes, 0, 0, 16), untouched);
    EXPECT_EQ(Fill(7, 16), untouched);
    EXPECT_EQ(Fill(-1, 16), untouched);
    // An unknown pattern returns before any other check.
    std::vector<std::uint8_t> small(4, kUntouched);
    EXPECT_NO_THROW(FillBuffer(small, 100, 7, -1, sources_));
    // The same draw as at the start, so none of the four calls moved the source.
    EXPECT_EQ(PeekNextDraw(), next);
}

TEST_F(FillBufferTest, RandomPatternsStayInTheirRangeAndReachEveryValue) {
    const struct {
        const char* name;
        std::int32_t pattern;
        std::string allowed;
    } rows[] = {
        {"random bytes", PatternRandomBytes,
         [] {
             // Sized first and then filled by index, because a string made from a plain literal
             // would end at the zero byte.
             std::string all(256, '\0');
             for (int i = 0; i < 256; ++i)
                 all[static_cast<std::size_t>(i)] = static_cast<char>(i);
             return all;
         }()},
        {"letters and digits", PatternRandomAlphanumeric,
         "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789"},
        {"digits", PatternRandomDigits, "0123456789"},
    };
    for (const auto& row : rows) {
        // With 256 choices each value is expected 65536 / 256 = 256 times, so a value that never
        // turns up points to the mapping and not to chance.
        const auto buffer = Fill(row.pattern, 65536);
        const std::set<std::uint8_t> seen(buffer.begin(), buffer.end());
        // Where char is signed, the upper half of the 256 values is negative in the string; the
        // conversion to std::uint8_t brings back 128 to 255.
        const std::set<std::uint8_t> allowed(row.allowed.begin(), row.allowed.end());
        EXPECT_EQ(seen, allowed) << row.name;
    }
}

TEST_F(FillBufferTest, RandomBytesAreSpreadEvenly) {
    // Chi-square over the 256 values of 40 chunks: 255 degrees of freedom give a mean of 255 and a
    // standard deviation of about 22.6, so 400 is far beyond chance and far below any real skew.
    std::array<double, 256> counts{};
    constexpr int kChunks = 40;
    for (int chunk = 0; chunk < kChunks; ++chunk) {
        for (std::uint8_t b : Fill(PatternRandomBytes, 65536)) {
            ++counts[b];
        }
    }
    // 40 * 65536 / 256 = 10240 of each value. A value seen 10340 times adds 100 * 100 / 10240,
    // about 0.98, to the sum.
    const double expected = kChunks * 65536 / 256.0;
    double chiSquare = 0;
    for (double count : counts) {
        chiSquare += (count - expected) * (count - expected) / expected;
    }
    EXPECT_LT(chiSquare, 400);
}

TEST_F(FillBufferTest, EachRandomByteTakesExactlyOneDraw) {
    // The bytes follow from the draws: floor(r * k) with r = draw / 2^32. The count spans several
    // blocks of draws and ends off every vector width, so that the bulk and the tails both count.
    constexpr std::int32_t kCount = 3001;
    const struct {
        std::int32_t pattern;
        std::uint64_t choices;
        std::vector<std::uint8_t> byIndex;
    } rows[] = {
        {PatternRandomBytes, 256, {}},
        {PatternRandomAlphanumeric, 62, sources_.AlphabetBytes},
        {PatternRandomDigits, 10, {'0', '1', '2', '3', '4', '5', '6', '7', '8', '9'}},
    };
    // Copied once, before the first fill, and then moved along with the fixture's source through
    // all three rows. A row that took a draw too many or too few would also upset the rows after
    // it.
    RandomSource expected = sources_.Random;
    for (const auto& row : rows) {
        std::vector<std::uint8_t> want(kCount);
        for (std::uint8_t& byte : want) {
            // The product needs 64 bits. A draw of 0x80000000 with 62 choices gives 31, the letter
            // 'f' in the alphabet; the largest draw gives 61, so the index stays in range.
            const auto index = std::uint64_t{expected.NextDraw()} * row.choices >> 32;
            byte = row.byIndex.empty() ? static_cast<std::uint8_t>(index) : row.byIndex[index];
        }
        EXPECT_EQ(Fill(row.pattern, kCount), want) << "pattern " << row.pattern;
    }
    // After 3 * 3001 draws both sources must stand at the same place, which also catches draws
    // taken in advance and thrown away.
    EXPECT_EQ(PeekNextDraw(), expected.NextDraw());
}

TEST_F(FillBufferTest, CustomTextStartsAtTheOffsetsPlaceInTheText) {
    UseCustomText("abc");
    const struct {
        const char* name;
        std::int64_t offset;
        const char* start;
    } rows[] = {{"the file's start", 0, "abcabca"},
                {"a whole text in", 3, "abcabca"},
                {"the second chunk", 65536, "bcabcab"},
                {"a byte into the second chunk", 65537, "cabcabc"},
                {"the last 32-bit offset", 2147483647, "bcabcab"},
                {"beyond 4 GiB", 6442450944, "abcabca"}};
    // The first letter is the offset modulo 3: 65536 leaves 1, hence 'b', and 65537 leaves 2,
    // hence 'c'. The last offset is 3 * 2^31 and leaves 0; cut to 32 bits it would be 2^31, which
    // leaves 2 and would start with 'c'.
    for (const auto& row : rows) {
        EXPECT_EQ(AsText(Fill(PatternCustomText, 7, row.offset), 7), row.start) << row.name;
    }
}

TEST_F(FillBufferTest, CustomTextLongerThanTheBufferGivesOneStretchOfIt) {
    UseCustomText("0123456789");
    // 13 modulo 10 starts at '3' and stays inside the text; 8 runs over its end and goes on at
    // '0'.
    EXPECT_EQ(AsText(Fill(PatternCustomText, 4, 13), 4), "3456");
    EXPECT_EQ(AsText(Fill(PatternCustomText, 4, 8), 4), "8901");
    UseCustomText("x");
    EXPECT_EQ(AsText(Fill(PatternCustomText, 5, 12345), 5), "xxxxx");
}

// A file written chunk by chunk must show no seam in the text. The text has 14 characters, so the
// counts cover less than one copy, exactly one, and lengths that end inside a copy, such as 100 =
// 7 * 14 + 2.
TEST_F(FillBufferTest, NeighbouringStretchesJoinIntoOneFill) {
    UseCustomText("Hello, world! ");
    for (std::int32_t count : {1, 7, 14, 100, 65536}) {
        for (std::int64_t offset : {0LL, 5LL, 65536LL}) {
            const auto whole = Fill(PatternCustomText, 2 * count, offset);
            auto joined = Fill(PatternCustomText, count, offset);
            const auto second = Fill(PatternCustomText, count, offset + count);
            joined.insert(joined.end(), second.begin(), second.end());
            EXPECT_EQ(whole, joined) << "count " << count << " offset " << offset;
        }
    }
}

TEST_F(FillBufferTest, OutOfBoundsRequestsThrowAndWriteNothing) {
    sources_.CustomBytes.clear();
    const std::vector<std::uint8_t> untouched(8, kUntouched);
    const struct {
        const char* name;
        std::int32_t pattern, count;
        std::int64_t offset;
    } rows[] = {
        {"count beyond the buffer", PatternZeros, 9, 0},
        {"negative count", PatternZeros, -1, 0},
        {"negative offset", PatternCustomText, 8, -1},
        {"no custom byte", PatternCustomByte, 8, 0},
        {"no custom text", PatternCustomText, 8, 0},
    };
    for (const auto& row : rows) {
        // FillBuffer is called directly because Fill would enlarge the buffer to hold a count of
        // 9.
        std::vector<std::uint8_t> buffer(8, kUntouched);
        EXPECT_THROW(FillBuffer(buffer, row.count, row.pattern, row.offset, sources_),
                     std::out_of_range)
            << row.name;
        EXPECT_EQ(buffer, untouched) << row.name;
    }
    // With 61 entries left, index 61 of the 62 choices would lie past the end. The request must be
    // refused before the first byte, whether or not a draw would reach that index.
    sources_.AlphabetBytes.pop_back();
    std::vector<std::uint8_t> buffer(8, kUntouched);
    EXPECT_THROW(FillBuffer(buffer, 8, PatternRandomAlphanumeric, 0, sources_), std::out_of_range);
    EXPECT_EQ(buffer, untouched);
}

// Each fast mapper against its portable twin on the same draws, and both against the arithmetic:
// so the portable loops run here even where FillBuffer would never call them. The draws are every
// border between two values (where a rounding slip shows) and random ones, in a count that ends
// off every vector width.
class DrawMapperTest : public ::testing::TestWithParam<DrawMapperPair> {};

TEST_P(DrawMapperTest, FastAndPortableGiveTheBytesOfTheDrawsScaled) {
    const DrawMapperPair& pair = GetParam();
    // The lowest and highest draws, and the two on either side of the middle, where the top bit
    // changes and signed arithmetic would go wrong.
    std::vector<std::uint32_t> draws = {0, 0xFFFFFFFF, 0x80000000, 0x7FFFFFFF};
    for (std::uint64_t value = 1; value < pair.Choices; ++value) {
        // Rounded up, this is the smallest draw that maps to value. For 10 choices and value 1 it
        // is 429496730, which times 10 just passes 2^32 and gives 1; the draw below it gives 0.
        const auto border = ((value << 32) + pair.Choices - 1) / pair.Choices;
        draws.push_back(static_cast<std::uint32_t>(border));
        draws.push_back(static_cast<std::uint32_t>(border - 1));
    }
    RandomSource random(99);
    while (draws.size() < 3001) {
        draws.push_back(random.NextDraw());
    }
    std::vector<std::uint8_t> want(draws.size());
    for (std::size_t i = 0; i < draws.size(); ++i) {
        want[i] =
            static_cast<std::uint8_t>(pair.Bytes[std::uint64_t{draws[i]} * pair.Choices >> 32]);
    }
    std::vector<std::uint8_t> fast(draws.size()), portable(draws.size());
    pair.Fast(draws.data(), fast.data(), draws.size());
    pair.Portable(draws.data(), portable.data(), draws.size());
    // Portable is checked against the arithmetic first, so a failure of the second check alone
    // points to the fast mapper.
    EXPECT_EQ(portable, want);
    EXPECT_EQ(fast, portable);
}

INSTANTIATE_TEST_SUITE_P(EveryPair, DrawMapperTest, ::testing::ValuesIn(DrawMapperPairs()),
                         [](const auto& row) {
                             std::string name = row.param.Name;
                             // GoogleTest does not accept spaces in the name of a parameterized
                             // test.
                             std::replace(name.begin(), name.end(), ' ', '_');
                             return name;
                         });

}  // namespace
}  // namespace velloran
