// The rounds of random names in a folder of many: every name still takes a random name of each
// length from its own down to the shortest length with room for them all, and no round is spent
// on a length that the folder cannot fill (62 names of one character for hundreds of files), which
// would try each name a hundred times and fail most tries.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "support/engine_test_support.h"
#include "velloran/erase/erase_names.h"
#include "velloran/fill/fill_pattern.h"

namespace velloran {
namespace {

namespace fs = std::filesystem;

// The system's folder operations, counting the renames tried by the length of the name asked for
// and how many found it taken.
class CountingRenames final : public FolderOperations {
public:
    std::map<std::size_t, int> Tries;
    int Taken = 0;

    int RenameNoReplace(int folderFd, const std::string& from, const std::string& to) override {
        ++Tries[to.size()];
        const int result = real_.RenameNoReplace(folderFd, from, to);
        Taken += result != 0 && errno == EEXIST ? 1 : 0;
        return result;
    }
    int OpenFolder(int parentFd, const std::string& name, int flags) override {
        return real_.OpenFolder(parentFd, name, flags);
    }
    ssize_t ReadEntries(int fd, void* buffer, std::size_t size) override {
        return real_.ReadEntries(fd, buffer, size);
    }
    int OpenFile(int folderFd, const std::string& name, int flags, mode_t mode) override {
        return real_.OpenFile(folderFd, name, flags, mode);
    }
    ssize_t WriteFile(int fd, const void* data, std::size_t size) override {
        return real_.WriteFile(fd, data, size);
    }
    int RenameOver(int folderFd, const std::string& from, const std::string& to) override {
        return real_.RenameOver(folderFd, from, to);
    }
    int Unlink(int folderFd, const std::string& name, int flags) override {
        return real_.Unlink(folderFd, name, flags);
    }
    int SyncFolder(int fd) override { return real_.SyncFolder(fd); }
    int SyncFile(int fd) override { return real_.SyncFile(fd); }
    int FileSystemCounts(int fd, struct statvfs& counts) override {
        return real_.FileSystemCounts(fd, counts);
    }
    int TrimFreeBlocks(int fd, std::uint64_t& trimmed) override {
        return real_.TrimFreeBlocks(fd, trimmed);
    }
    int SyncFileSystem(int fd) override { return real_.SyncFileSystem(fd); }
    int Truncate(int fd, off_t length) override { return real_.Truncate(fd, length); }

private:
    FolderOperations& real_ = SystemFolderOperations();
};

struct RoundsCase {
    const char* Name;
    int Files;
    // A file named with one character among the others.
    bool OneCharacterName;
    // Names of two characters that are not to be erased, crowding that length; with any, every
    // name of one character is there too.
    int TwoCharacterOthers;
    // The shortest length the rounds may try.
    std::size_t Shortest;
    // Every name took a random name of every length from its own down to Shortest.
    bool EveryLength;
};

void PrintTo(const RoundsCase& c, std::ostream* out) {
    *out << c.Name;
}

class EraseRoundsTest : public ::testing::TestWithParam<RoundsCase> {};

TEST_P(EraseRoundsTest, RoundsStopWhereTheFolderHasRoom) {
    const RoundsCase& c = GetParam();
    // In memory: the rounds are the same on any file system, and no flush waits for a disk.
    const testing::TemporaryFolder temp(fs::exists("/dev/shm") ? fs::path("/dev/shm") : fs::path());
    std::vector<std::string> others;
    for (std::size_t i = 0; c.TwoCharacterOthers > 0 && i < kAlphanumeric.size(); ++i) {
        others.push_back(std::string(1, kAlphanumeric[i]));
        std::ofstream(temp / others.back()).put('o');
    }
    for (int i = 0; i < c.TwoCharacterOthers; ++i) {
        const std::string name{kAlphanumeric[static_cast<std::size_t>(i) / 62],
                               kAlphanumeric[static_cast<std::size_t>(i) % 62]};
        std::ofstream(temp / name).put('o');
        others.push_back(name);
    }
    std::vector<std::string> files;
    for (int i = 0; i < c.Files; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "file-%04d", i);
        files.push_back(name);
    }
    if (c.OneCharacterName) {
        files.push_back("q");
    }
    std::vector<NameToErase> names;
    for (const std::string& name : files) {
        std::ofstream(temp / name) << "overwritten";
        struct stat info {};
        ASSERT_EQ(::lstat((temp / name).c_str(), &info), 0);
        names.push_back(
            {name,
             {static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino)},
             NameKind::File});
    }
    const int folder = ::open(temp.Path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(folder, 0);
    RandomSource random{11};
    CountingRenames counting;

    const std::vector<NameOutcome> outcome =
        EraseNamesInFolder(folder, names, random, {}, counting);
    ::close(folder);

    ASSERT_EQ(outcome.size(), names.size());
    for (std::size_t i = 0; i < outcome.size(); ++i) {
        ASSERT_FALSE(outcome[i].Failure.has_value()) << files[i];
        const std::size_t own = files[i].size();
        if (own < c.Shortest) {
            EXPECT_EQ(outcome[i].Erased.Renames, 1u) << files[i] << ": its own name stayed";
        } else if (c.EveryLength) {
            EXPECT_EQ(outcome[i].Erased.Renames, own - c.Shortest + 1) << files[i];
        }
    }
    std::size_t left = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator(temp.Path())) {
        ++left;
    }
    EXPECT_EQ(left, others.size()) << "a name to erase is still in the folder";
    for (const auto& [length, tries] : counting.Tries) {
        if (length < c.Shortest) {
            EXPECT_LE(tries, c.OneCharacterName && length == 1 ? 100 : 0)
                << tries << " renames tried at length " << length << ", where there is no room";
        }
    }
    if (c.TwoCharacterOthers == 0) {
        EXPECT_LE(counting.Taken, c.Files) << "most renames found their name taken";
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, EraseRoundsTest,
    ::testing::Values(RoundsCase{"FewNamesGoDownToOneCharacter", 5, false, 0, 1, true},
                      RoundsCase{"ManyNamesStopAtTwoCharacters", 300, false, 0, 2, true},
                      RoundsCase{"AOneCharacterNameAmongManyIsStillReplaced", 300, true, 0, 2,
                                 true},
                      RoundsCase{"AFolderCrowdedByOthersEndsTheRounds", 7, false, 3600, 2, false}),
    [](const ::testing::TestParamInfo<RoundsCase>& row) { return std::string(row.param.Name); });

}  // namespace
}  // namespace velloran
