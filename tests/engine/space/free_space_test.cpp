#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <ostream>
#include <string>
#include <variant>

#include "support/engine_test_support.h"
#include "velloran/space/free_space_target.h"
#include "velloran/space/free_space_texts.h"
#include "velloran/space/free_space_wipe.h"

namespace velloran {
namespace {

namespace fs = std::filesystem;

FreeSpaceFacts Facts(const char* fileSystem) {
    FreeSpaceFacts facts;
    facts.FileSystem = fileSystem;
    facts.MountPoint = "/mnt/data";
    facts.BlockSize = 4096;
    facts.TotalBlocks = 1000;
    facts.FreeBlocks = 300;
    facts.AvailableBlocks = 250;
    facts.Root = false;
    facts.OnFlash = false;
    return facts;
}

struct JudgeCase {
    const char* name;
    const char* fileSystem;
    bool readOnly;
    std::optional<FreeSpaceRefusal> refusal;
};
void PrintTo(const JudgeCase& row, std::ostream* out) {
    *out << row.name;
}

class JudgeFreeSpaceTest : public ::testing::TestWithParam<JudgeCase> {};

TEST_P(JudgeFreeSpaceTest, RefusesWhatHasNoFreeBlocksOfItsOwn) {
    FreeSpaceFacts facts = Facts(GetParam().fileSystem);
    facts.ReadOnly = GetParam().readOnly;
    EXPECT_EQ(JudgeFreeSpace(facts), GetParam().refusal);
}

using enum FreeSpaceRefusal;
INSTANTIATE_TEST_SUITE_P(
    Table, JudgeFreeSpaceTest,
    ::testing::Values(
        JudgeCase{"Ext4", "ext4", false, std::nullopt},
        JudgeCase{"Xfs", "xfs", false, std::nullopt},
        JudgeCase{"Btrfs", "btrfs", false, std::nullopt},
        JudgeCase{"Vfat", "vfat", false, std::nullopt}, JudgeCase{"Tmpfs", "tmpfs", false, Memory},
        JudgeCase{"Ramfs", "ramfs", false, Memory}, JudgeCase{"Nfs4", "nfs4", false, Network},
        JudgeCase{"Cifs", "cifs", false, Network},
        JudgeCase{"Sshfs", "fuse.sshfs", false, UserSpace},
        JudgeCase{"NtfsThroughFuse", "fuseblk", false, UserSpace},
        JudgeCase{"Proc", "proc", false, Pseudo}, JudgeCase{"Cgroup2", "cgroup2", false, Pseudo},
        JudgeCase{"Overlay", "overlay", false, Overlay},
        JudgeCase{"Ext4ReadOnly", "ext4", true, ReadOnly},
        // What a file system is comes first: a read-only tmpfs still has nothing.
        JudgeCase{"TmpfsReadOnly", "tmpfs", true, Memory}),
    [](const auto& row) { return std::string(row.param.name); });

TEST(FreeSpaceFacts, AnOrdinaryUserCannotFillTheBlocksKeptForRoot) {
    FreeSpaceFacts facts = Facts("ext4");
    EXPECT_EQ(facts.FillableBytes(), 250u * 4096);
    EXPECT_EQ(facts.LeftOutBytes(), 50u * 4096);
    facts.Root = true;
    EXPECT_EQ(facts.FillableBytes(), 300u * 4096);
    EXPECT_EQ(facts.LeftOutBytes(), 0u);
}

TEST(FreeSpaceTexts, NotesNameWhatTheWipeCannotReach) {
    const NumberFormat format;
    FreeSpaceFacts facts = Facts("btrfs");
    facts.Snapshots = 2;
    auto notes = FreeSpaceNotes(facts, true, format);
    ASSERT_EQ(notes.size(), 3u);
    EXPECT_EQ(notes[0],
              "204,800 bytes of free space are kept for root; an ordinary user cannot fill them, "
              "so the wipe leaves them out. Running as root includes them.");
    EXPECT_EQ(notes[1],
              "This btrfs file system has 2 snapshots: blocks that a snapshot holds are not free, "
              "and the wipe cannot reach them.");
    EXPECT_EQ(notes[2], "Trimming needs root; the free blocks will not be trimmed.");

    facts.Snapshots.reset();
    facts.Root = true;
    notes = FreeSpaceNotes(facts, false, format);
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_NE(notes[0].find("cannot look for this btrfs file system's snapshots without root"),
              std::string::npos);

    facts = Facts("ext4");
    facts.Root = true;
    facts.OnFlash = true;
    notes = FreeSpaceNotes(facts, false, format);
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_NE(notes[0].find(kTrimExplanation), std::string::npos);
}

TEST(FreeSpaceTexts, ClosingTextSetsWhatWasWrittenAgainstTheFreeSpace) {
    FreeSpaceResult result;
    result.FreeBefore = 1'000'000;
    result.Written = 995'000;
    result.LongestFull = std::chrono::duration<double>(0.214);
    EXPECT_EQ(WipeClosingText(result, 2, "zeros (0x00)", NumberFormat{}),
              "Done. Wrote 995,000 bytes over 1,000,000 bytes of free space (100%), 2 pass(es) "
              "with zeros (0x00). The disk was full for 0.21 s.");

    result.QuotaReached = true;
    result.Trim = TrimOutcome::NeedsRoot;
    const auto notes = WipeClosingNotes(result, Facts("ext4"), NumberFormat{});
    ASSERT_EQ(notes.size(), 3u);
    EXPECT_EQ(notes[0],
              "204,800 bytes kept for root were left out. Running as root includes them.");
    EXPECT_NE(notes[1].find("quota"), std::string::npos);
    EXPECT_EQ(notes[2], "Not trimmed: trimming needs root.");
}

class FolderTest : public ::testing::Test {
protected:
    int OpenFolder() const { return ::open(folder_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); }

    // Memory, not a disk: the one wipe below writes a single chunk and stops.
    testing::TemporaryFolder temp_{fs::exists("/dev/shm") ? fs::path("/dev/shm") : fs::path()};
    const fs::path folder_ = temp_.Path();
};

TEST_F(FolderTest, LeftoversOfAKilledWipeAreRemovedAndNothingElse) {
    const std::string prefix(kFillFilePrefix);
    std::ofstream(folder_ / (prefix + "4242-1")) << "x";
    std::ofstream(folder_ / "keep.txt") << "x";
    fs::create_directory(folder_ / (prefix + "folder"));
    fs::create_symlink("keep.txt", folder_ / (prefix + "link"));

    const int folder = OpenFolder();
    ASSERT_GE(folder, 0);
    EXPECT_EQ(RemoveLeftoverFillFiles(folder), 1);
    ::close(folder);
    EXPECT_FALSE(fs::exists(folder_ / (prefix + "4242-1")));
    EXPECT_TRUE(fs::exists(folder_ / "keep.txt"));
    EXPECT_TRUE(fs::is_directory(folder_ / (prefix + "folder")));
    EXPECT_TRUE(fs::is_symlink(folder_ / (prefix + "link")));
}

struct RecordingWipeView : FreeSpaceView {
    void ShowProgress(double) override {}
    void SetStatus(const std::string& text) override { Last = text; }
    void PumpEvents() override {}
    std::string Last;
};

TEST_F(FolderTest, AStopReleasesTheFillAndLeavesNothing) {
    const int folder = OpenFolder();
    ASSERT_GE(folder, 0);
    FreeSpaceFacts facts = Facts("tmpfs");
    facts.TotalBlocks = 64;
    FreeSpaceTarget target(folder, folder_.string(), facts);
    FillSources sources;
    StopRequest stop;
    stop.Request();
    RecordingWipeView view;
    const FreeSpaceResult result = WipeFreeSpace(target, {1, 0, false}, sources, view, &stop);
    EXPECT_EQ(result.Ending, WipeEnding::Stopped);
    EXPECT_EQ(view.Last, kWipeStoppedStatus);
    EXPECT_TRUE(fs::is_empty(folder_));
}

TEST_F(FolderTest, SettingsOutOfRangeFailBeforeAnythingIsWritten) {
    const int folder = OpenFolder();
    ASSERT_GE(folder, 0);
    FreeSpaceTarget target(folder, folder_.string(), Facts("tmpfs"));
    FillSources sources;
    RecordingWipeView view;
    const FreeSpaceResult result = WipeFreeSpace(target, {0, 0, false}, sources, view, nullptr);
    EXPECT_EQ(result.Ending, WipeEnding::Failed);
    EXPECT_EQ(result.Written, 0u);
    EXPECT_EQ(view.Last, kWipeFailedStatus);
}

struct PathCase {
    const char* name;
    std::string path;
    const char* message;
};
void PrintTo(const PathCase& row, std::ostream* out) {
    *out << row.name;
}

class OpenFreeSpaceTargetTest : public ::testing::TestWithParam<PathCase> {};

TEST_P(OpenFreeSpaceTargetTest, RefusesWithAMessageThatNamesThePlace) {
    const auto opened = OpenFreeSpaceTarget(GetParam().path);
    ASSERT_TRUE(std::holds_alternative<FreeSpacePathRefusal>(opened));
    EXPECT_NE(std::get<FreeSpacePathRefusal>(opened).Message.find(GetParam().message),
              std::string::npos)
        << std::get<FreeSpacePathRefusal>(opened).Message;
}

INSTANTIATE_TEST_SUITE_P(
    Table, OpenFreeSpaceTargetTest,
    ::testing::Values(
        PathCase{"Missing", "/no/such/folder", "/no/such/folder: No such file or directory"},
        PathCase{"AFile", "/proc/self/status", "is not a folder"},
        PathCase{"Proc", "/proc", "/proc (proc) is made up by the kernel"},
        PathCase{"Empty", "", "no folder was given"},
        PathCase{"ControlCharactersShownSafely", "/no/such\nfolder", "/no/such\\nfolder"}),
    [](const auto& row) { return std::string(row.param.name); });

}  // namespace
}  // namespace velloran
