#include "velloran/fill/chunk_producer.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "support/engine_test_support.h"
#include "velloran/fill/fill_pattern.h"

namespace velloran {
namespace {

constexpr std::int32_t kChunk = 65536;
// Not a multiple of the chunk or the slab: every pass ends in a short chunk in a short slab.
constexpr std::int64_t kLength = 2 * ChunkProducer::kSlabSize + 3 * kChunk + 777;
constexpr std::int32_t kPasses = 3;

FillSources MakeSources(std::int32_t pattern) {
    return testing::SeededFillSources(
        2024, pattern == PatternCustomByte
                  ? std::vector<std::uint8_t>{0xC3}
                  : std::vector<std::uint8_t>{'r', 'u', 'n', ' ', 'o', 'u', 't', '.'});
}

struct Row {
    const char* name;
    std::int32_t pattern;
};
// A row prints as its name, in failure messages and in the test list that ctest reads.
void PrintTo(const Row& row, std::ostream* out) {
    *out << row.name;
}

class ChunkProducerMatchesOneThread : public ::testing::TestWithParam<Row> {};

TEST_P(ChunkProducerMatchesOneThread, SameChunksSameBytesSameDrawsAfterwards) {
    const std::int32_t pattern = GetParam().pattern;

    // What one thread writes: a FillBuffer call per chunk, in file order.
    FillSources alone = MakeSources(pattern);
    std::vector<std::vector<std::uint8_t>> expected;
    std::vector<std::uint8_t> buffer(kChunk);
    for (std::int32_t pass = 0; pass < kPasses; ++pass) {
        for (std::int64_t offset = 0; offset < kLength; offset += kChunk) {
            const auto n =
                static_cast<std::int32_t>(std::min<std::int64_t>(kChunk, kLength - offset));
            FillBuffer(buffer, n, pattern, offset, alone);
            expected.emplace_back(buffer.begin(), buffer.begin() + n);
        }
    }

    FillSources lent = MakeSources(pattern);
    {
        ChunkProducer producer(kLength, kPasses, pattern, kChunk, lent);
        for (std::size_t i = 0; i < expected.size(); ++i) {
            const std::span<const std::uint8_t> chunk = producer.NextChunk();
            ASSERT_EQ(std::vector<std::uint8_t>(chunk.begin(), chunk.end()), expected[i])
                << "chunk " << i;
        }
        EXPECT_THROW(producer.NextChunk(), std::logic_error);
    }
    // The next run goes on with the sequence where one thread would have left it.
    EXPECT_EQ(lent.Random.NextDraw(), alone.Random.NextDraw());
}

INSTANTIATE_TEST_SUITE_P(EveryPattern, ChunkProducerMatchesOneThread,
                         ::testing::Values(Row{"Zeros", PatternZeros}, Row{"Ones", PatternOnes},
                                           Row{"RandomBytes", PatternRandomBytes},
                                           Row{"RandomAlphanumeric", PatternRandomAlphanumeric},
                                           Row{"RandomDigits", PatternRandomDigits},
                                           Row{"CustomByte", PatternCustomByte},
                                           Row{"CustomText", PatternCustomText}),
                         [](const auto& row) { return std::string(row.param.name); });

TEST(ChunkProducerTest, AFillErrorReachesTheCallerAtItsChunkAndEndsTheRun) {
    FillSources sources = MakeSources(PatternCustomText);
    sources.CustomBytes.clear();
    ChunkProducer producer(kLength, kPasses, PatternCustomText, kChunk, sources);
    EXPECT_THROW(producer.NextChunk(), std::out_of_range);
    EXPECT_THROW(producer.NextChunk(), std::logic_error);
}

// Ended before the first chunk, in the middle of a slab, and with the ring full while the caller
// holds the slab it reads: each must return rather than wait for chunks nobody takes.
struct EndingCase {
    const char* name;
    std::size_t taken;
};
void PrintTo(const EndingCase& row, std::ostream* out) {
    *out << row.name;
}

class ChunkProducerEndingTest : public ::testing::TestWithParam<EndingCase> {};

TEST_P(ChunkProducerEndingTest, EndingEarlyStopsTheThreadWhereverItWaits) {
    FillSources sources = MakeSources(PatternRandomBytes);
    ChunkProducer producer(64 * kLength, kPasses, PatternRandomBytes, kChunk, sources);
    for (std::size_t i = 0; i < GetParam().taken; ++i) {
        ASSERT_EQ(producer.NextChunk().size(), static_cast<std::size_t>(kChunk));
    }
}

INSTANTIATE_TEST_SUITE_P(Table, ChunkProducerEndingTest,
                         ::testing::Values(EndingCase{"BeforeTheFirstChunk", 0},
                                           EndingCase{"InTheMiddleOfASlab", 1},
                                           EndingCase{"WithTheRingFull", 9}),
                         [](const auto& row) { return std::string(row.param.name); });

TEST(ChunkProducerTest, TheFillingThreadTakesNoSignalsSoTheCallersHandlersGetThem) {
    FillSources sources = MakeSources(PatternRandomBytes);
    ChunkProducer producer(64 * kLength, kPasses, PatternRandomBytes, kChunk, sources);
    int others = 0;
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
        if (task.path().filename() == std::to_string(::gettid())) {
            continue;
        }
        ++others;
        std::ifstream status(task.path() / "status");
        std::string line;
        while (std::getline(status, line) && line.rfind("SigBlk:", 0) != 0) {
        }
        const unsigned long long blocked = std::stoull(line.substr(7), nullptr, 16);
        for (int signal : {SIGINT, SIGTERM, SIGHUP, SIGPIPE}) {
            EXPECT_TRUE(blocked >> (signal - 1) & 1) << "signal " << signal;
        }
    }
    EXPECT_EQ(others, 1);
}

}  // namespace
}  // namespace velloran
