#include "velloran/run/read_back.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <ostream>
#include <string>
#include <vector>

#include "support/engine_test_support.h"
#include "velloran/fill/fill_pattern.h"
#include "velloran/target/file_services.h"
#include "velloran/target/posix_file_services.h"

namespace velloran {
namespace {

namespace fs = std::filesystem;

// Longer than one read of the check, so the stretches and the random sequence have to line up
// across a border; not a multiple of any block, so the last stretch is a short one.
constexpr std::int64_t kLength = (std::int64_t{1} << 20) * 2 + 12345;

struct ReadBackCase {
    const char* name;
    std::int32_t pattern;
    // Where one byte of the file is spoiled after writing it, or -1 for none.
    std::int64_t spoiled;
};
// A row prints as its name, in failure messages and in the test list that ctest reads.
void PrintTo(const ReadBackCase& row, std::ostream* out) {
    *out << row.name;
}

class FindFirstDifferenceTest : public ::testing::TestWithParam<ReadBackCase> {
protected:
    // Writes the file the way a pass does and leaves sources_ as the pass leaves them.
    void WritePass(std::int32_t pattern) {
        std::vector<std::uint8_t> bytes(kLength);
        FillBuffer(bytes, static_cast<std::int32_t>(kLength), pattern, 0, sources_);
        std::ofstream(path_, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), kLength);
    }

    void Spoil(std::int64_t offset) {
        std::fstream file(path_, std::ios::binary | std::ios::in | std::ios::out);
        file.seekg(offset);
        const char old = static_cast<char>(file.get());
        file.seekp(offset);
        file.put(static_cast<char>(~old));
    }

    // The file as a run holds it: opened for writing only, read back past the page cache.
    std::unique_ptr<OpenFile> Open() {
        struct stat info {};
        ::stat(path_.c_str(), &info);
        const FileIdentity identity{static_cast<std::uint64_t>(info.st_dev),
                                    static_cast<std::uint64_t>(info.st_ino)};
        return files_.OpenPinned(path_.string(), identity, FileAccess::Write);
    }

    testing::TemporaryFolder temp_;
    const fs::path path_ = temp_ / "written.bin";
    FillSources sources_ = testing::SeededFillSources(42, {'a', 'b', 'c'});
    PosixFileServices files_;
};

TEST_P(FindFirstDifferenceTest, ReportsTheFirstSpoiledByte) {
    const FillSources atPassStart = sources_;
    WritePass(GetParam().pattern);
    if (GetParam().spoiled >= 0) {
        Spoil(GetParam().spoiled);
    }
    const auto file = Open();
    std::int64_t reported = 0;
    const auto difference = FindFirstDifference(*file, kLength, GetParam().pattern, atPassStart,
                                                [&](std::int64_t done) { reported = done; });
    if (GetParam().spoiled < 0) {
        EXPECT_EQ(difference, std::nullopt);
        EXPECT_EQ(reported, kLength);
    } else {
        EXPECT_EQ(difference, GetParam().spoiled);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, FindFirstDifferenceTest,
    ::testing::Values(ReadBackCase{"ZerosIntact", PatternZeros, -1},
                      ReadBackCase{"RandomIntact", PatternRandomBytes, -1},
                      ReadBackCase{"AlphanumericIntact", PatternRandomAlphanumeric, -1},
                      ReadBackCase{"TextIntact", PatternCustomText, -1},
                      ReadBackCase{"ZerosFirstByte", PatternZeros, 0},
                      ReadBackCase{"OnesLastByte", PatternOnes, kLength - 1},
                      ReadBackCase{"RandomAfterFirstStretch", PatternRandomBytes,
                                   (std::int64_t{1} << 20) + 3},
                      ReadBackCase{"TextInTheMiddle", PatternCustomText, 1000001}),
    [](const auto& row) { return std::string(row.param.name); });

TEST_F(FindFirstDifferenceTest, RandomBytesFromAnotherStartDiffer) {
    WritePass(PatternRandomBytes);
    const auto file = Open();
    // The sources as the pass left them, not as it found them: a different sequence.
    const auto difference =
        FindFirstDifference(*file, kLength, PatternRandomBytes, sources_, [](std::int64_t) {});
    EXPECT_NE(difference, std::nullopt);
}

TEST_F(FindFirstDifferenceTest, AShorterFileIsAnError) {
    WritePass(PatternZeros);
    fs::resize_file(path_, 100);
    const auto file = Open();
    EXPECT_THROW(FindFirstDifference(*file, kLength, PatternZeros, sources_, [](std::int64_t) {}),
                 FileError);
}

TEST_F(FindFirstDifferenceTest, ProgressMayStopTheCheck) {
    WritePass(PatternZeros);
    const auto file = Open();
    int calls = 0;
    EXPECT_THROW(FindFirstDifference(*file, kLength, PatternZeros, sources_,
                                     [&](std::int64_t) {
                                         ++calls;
                                         throw std::runtime_error("stop");
                                     }),
                 std::runtime_error);
    EXPECT_EQ(calls, 1);
}

}  // namespace
}  // namespace velloran
