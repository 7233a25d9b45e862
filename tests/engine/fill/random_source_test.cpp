/*
 * Checks that single and bulk draws walk one sequence, and that the seed decides which sequence it
 * is.
 */
#include "velloran/fill/random_source.h"

#include <gtest/gtest.h>

#include <vector>

namespace velloran {
namespace {

TEST(RandomSource, BulkDrawsContinueTheSequenceOfSingleDraws) {
    // However the draws are taken (one by one, in blocks that straddle the generator's own blocks),
    // the sequence is the same.
    RandomSource single(7);
    std::vector<std::uint32_t> expected(1000);
    for (auto& draw : expected) {
        draw = single.NextDraw();
    }
    RandomSource mixed(7);
    std::vector<std::uint32_t> got;
    // The sizes add up to 1000 and a single draw follows each of the first seven, so 1007 draws
    // are collected and the surplus is cut off below.
    for (std::size_t size : {1u, 3u, 16u, 17u, 0u, 250u, 5u, 708u}) {
        std::vector<std::uint32_t> part(size);
        mixed.FillDraws(part);
        got.insert(got.end(), part.begin(), part.end());
        if (got.size() < expected.size()) {
            got.push_back(mixed.NextDraw());
        }
    }
    got.resize(expected.size());
    EXPECT_EQ(got, expected);
}

TEST(RandomSource, SeedsGiveRepeatableAndDistinctSequences) {
    RandomSource a(123), b(123), c(124);
    std::vector<std::uint32_t> da(64), db(64), dc(64);
    a.FillDraws(da);
    b.FillDraws(db);
    c.FillDraws(dc);
    EXPECT_EQ(da, db);
    EXPECT_NE(da, dc);

    RandomSource first, second;
    first.SeedFromSystem();
    second.SeedFromSystem();
    // XOR gives the same result whichever of the two calls runs first. Two independent seeds would
    // match by chance about once in 2^32 runs.
    EXPECT_NE(first.NextDraw() ^ first.NextDraw(), second.NextDraw() ^ second.NextDraw());
}

}  // namespace
}  // namespace velloran
