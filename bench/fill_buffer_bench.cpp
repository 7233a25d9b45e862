// FillBuffer throughput per pattern, one chunk at a time as the overwrite run calls it.

#include <benchmark/benchmark.h>

#include <vector>

#include "velloran/fill/fill_buffer.h"
#include "velloran/fill/fill_pattern.h"
#include "velloran/run/overwrite_run.h"

namespace {

using namespace velloran;

// Each iteration refills the same chunk but at the next offset, so FillBuffer sees positions that
// advance as they would through a long file.
void BM_FillBuffer(benchmark::State& state) {
    const auto pattern = static_cast<std::int32_t>(state.range(0));
    FillSources sources;
    sources.AlphabetBytes = BuildAlphabetBytes();
    // Only the custom bytes depend on the pattern: a single 0xAA for the custom byte, otherwise a
    // seven-byte text.
    sources.CustomBytes = pattern == PatternCustomByte
                              ? std::vector<std::uint8_t>{0xAA}
                              : std::vector<std::uint8_t>{'s', 'e', 'c', 'r', 'e', 't', ' '};
    sources.Random.SeedFromSystem();
    std::vector<std::uint8_t> chunk(ChunkSize);
    std::int64_t offset = 0;
    for (auto _ : state) {
        FillBuffer(chunk, ChunkSize, pattern, offset, sources);
        // The buffer is never read here, so these two calls keep the compiler from dropping the
        // writes as dead.
        benchmark::DoNotOptimize(chunk.data());
        benchmark::ClobberMemory();
        offset += ChunkSize;
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * ChunkSize);
    state.SetLabel(std::string(PatternCatalogue(pattern).ListLabel));
}
// DenseRange includes both ends, hence the minus one.
BENCHMARK(BM_FillBuffer)->DenseRange(0, kPatternCount - 1);

void BM_RandomDraws(benchmark::State& state) {
    RandomSource random;
    random.SeedFromSystem();
    std::vector<std::uint32_t> draws(1024);
    for (auto _ : state) {
        random.FillDraws(draws);
        benchmark::DoNotOptimize(draws.data());
        benchmark::ClobberMemory();
    }
    // The 1024 has to match the size of draws, or the reported rate is wrong.
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * 1024);
}
BENCHMARK(BM_RandomDraws);

}  // namespace
