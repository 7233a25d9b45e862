/*
 * Checks the free-space wipe from the judgment of a file system to the words a user reads. The
 * judge, the byte counts and the notes work on facts built by hand. The folder tests open a
 * scratch folder, build a target from its descriptor and run WipeFreeSpace with a view that
 * records events, throws, or asks for a stop. Such a stop travels back to the engine through a
 * StopRequest that view and wipe share. The leftover tests plant files in the same kind of folder
 * and see which of them the removal takes.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <ostream>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "support/engine_test_support.h"
#include "support/fill_bound.h"
#include "velloran/space/free_space_target.h"
#include "velloran/space/free_space_texts.h"
#include "velloran/space/free_space_wipe.h"

namespace velloran {
namespace {

namespace fs = std::filesystem;

// Gives a file system of 1000 blocks of 4096 bytes with 300 free, of which 250 are open to an
// ordinary user. The gap of 50 blocks, 204,800 bytes, is what the tests on root's reserve turn on.
// Members not set here keep their defaults, and callers change the ones they are about.
FreeSpaceFacts Facts(const char* fileSystem) {
    FreeSpaceFacts facts;
    facts.FileSystem = fileSystem;
    facts.MountPoint = "/mnt/data";
    facts.BlockSize = 4096;
    facts.TotalBlocks = 1000;
    facts.FreeBlocks = 300;
    facts.AvailableBlocks = 250;
    facts.Root = false;
    // Decides whether the gap between free and available blocks counts as root's. "ext4" gives
    // true; "btrfs" and "tmpfs" give false, and then the gap is not reported as left out.
    facts.KeepsBlocksForRoot = std::string_view(fileSystem).starts_with("ext");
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
// A file system served through FUSE is refused as UserSpace even where its name also tells of a
// network, as fuse.sshfs does. Ext4ReadOnly differs from Ext4 in the flag alone, which shows that
// the flag is enough for a refusal.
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

// Who may fill the gap between free and available blocks, and whether the notes name it.
struct ReserveCase {
    const char* name;
    const char* fileSystem;
    bool root;
    bool granted;
    std::uint64_t fillableBlocks;
    std::uint64_t leftOutBlocks;
};
void PrintTo(const ReserveCase& row, std::ostream* out) {
    *out << row.name;
}

class ReserveTest : public ::testing::TestWithParam<ReserveCase> {};

// Checks the two byte counts and the note together, since the note must appear exactly when
// something is left out. The block counts of a row are turned into bytes with the 4096 that Facts
// sets.
TEST_P(ReserveTest, OnlyBlocksKeptFromThisUserAreLeftOut) {
    FreeSpaceFacts facts = Facts(GetParam().fileSystem);
    facts.Root = GetParam().root;
    facts.ReserveGranted = GetParam().granted;
    EXPECT_EQ(facts.FillableBytes(), GetParam().fillableBlocks * 4096);
    EXPECT_EQ(facts.LeftOutBytes(), GetParam().leftOutBlocks * 4096);
    const auto notes = FreeSpaceNotes(facts, false, NumberFormat{});
    const bool named = std::any_of(notes.begin(), notes.end(), [](const std::string& note) {
        return note.find("kept for root") != std::string::npos;
    });
    EXPECT_EQ(named, GetParam().leftOutBlocks > 0);
}

// On ext4 either root or a grant moves the same 50 blocks from left out to fillable. On btrfs root
// gains nothing, and the 50 blocks appear in neither count.
INSTANTIATE_TEST_SUITE_P(
    Table, ReserveTest,
    ::testing::Values(ReserveCase{"Ext4User", "ext4", false, false, 250, 50},
                      ReserveCase{"Ext4Root", "ext4", true, false, 300, 0},
                      ReserveCase{"Ext4UserNamedByResuidOrResgid", "ext4", false, true, 300, 0},
                      // btrfs counts room for its own records as not available: no root's.
                      ReserveCase{"BtrfsUser", "btrfs", false, false, 250, 0},
                      ReserveCase{"BtrfsRoot", "btrfs", true, false, 250, 0}),
    [](const auto& row) { return std::string(row.param.name); });

struct GrantCase {
    const char* name;
    std::vector<std::string> options;
    bool granted;
};
void PrintTo(const GrantCase& row, std::ostream* out) {
    *out << row.name;
}

class GrantsReserveTest : public ::testing::TestWithParam<GrantCase> {};

TEST_P(GrantsReserveTest, ReadsTheUserAndGroupExt4Names) {
    // The caller is user 1000 in groups 1000, 24 and 100. One match is enough, by the user or by
    // one of the groups.
    EXPECT_EQ(GrantsReserve(GetParam().options, 1000, {1000, 24, 100}), GetParam().granted);
}

// OneOfTheGroups shows that a resuid naming another user does not end the search. The value must
// be a number to its end: 1000x is not read as 1000.
INSTANTIATE_TEST_SUITE_P(
    Table, GrantsReserveTest,
    ::testing::Values(GrantCase{"NoneNamed", {"rw", "relatime"}, false},
                      GrantCase{"ThisUser", {"rw", "resuid=1000"}, true},
                      GrantCase{"AnotherUser", {"resuid=1001"}, false},
                      GrantCase{"OneOfTheGroups", {"resuid=1001", "resgid=24"}, true},
                      GrantCase{"AnotherGroup", {"resgid=25"}, false},
                      GrantCase{"NotANumber", {"resuid=1000x"}, false}),
    [](const auto& row) { return std::string(row.param.name); });

// Each part sets up facts to which only the notes under test apply, so the count of notes also
// proves that no other one slipped in. The second argument says whether a trim was asked for.
TEST(FreeSpaceTexts, NotesNameWhatTheWipeCannotReach) {
    const NumberFormat format;
    FreeSpaceFacts facts = Facts("btrfs");
    facts.Snapshots = 2;
    auto notes = FreeSpaceNotes(facts, true, format);
    // btrfs keeps no blocks for root: the gap between its free and available counts is not named.
    ASSERT_EQ(notes.size(), 2u);
    EXPECT_EQ(notes[0],
              "This btrfs file system has 2 snapshots: blocks that a snapshot holds are not free, "
              "and the wipe cannot reach them.");
    EXPECT_EQ(notes[1], "Trimming needs root; the free blocks will not be trimmed.");

    facts = Facts("ext4");
    notes = FreeSpaceNotes(facts, false, format);
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_EQ(notes[0],
              "204,800 bytes of free space are kept for root; an ordinary user cannot fill them, "
              "so the wipe leaves them out. Running as root includes them.");

    facts = Facts("btrfs");
    // An empty optional stands for an unknown number of snapshots, which gets a note of its own
    // instead of a count.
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
    // 995,000 of 1,000,000 is 99.5 percent, which rounds up to 100, and 0.214 s is shown with two
    // decimals.
    result.FreeBefore = 1'000'000;
    result.Written = 995'000;
    result.LongestFull = std::chrono::duration<double>(0.214);
    EXPECT_EQ(WipeClosingText(result, 2, "zeros (0x00)", NumberFormat{}),
              "Done. Wrote 995,000 bytes over 1,000,000 bytes of free space (100%), 2 pass(es) "
              "with zeros (0x00). The disk was full for 0.21 s.");

    // Small files take room that the free count leaves out: all of it is written, no more.
    result.Written = 1'300'000;
    // 1,300,000 of 1,000,000 would be 130 percent; the share is capped at 100.
    EXPECT_NE(WipeClosingText(result, 1, "zeros (0x00)", NumberFormat{}).find("(100%)"),
              std::string::npos);

    result.QuotaReached = true;
    result.Trim = TrimOutcome::NeedsRoot;
    // These facts are an ordinary user's, so the note on the reserve joins the two that result
    // asks for. The order is fixed: reserve, quota, trim.
    const auto notes = WipeClosingNotes(result, Facts("ext4"), NumberFormat{});
    ASSERT_EQ(notes.size(), 3u);
    EXPECT_EQ(notes[0],
              "204,800 bytes kept for root were left out. Running as root includes them.");
    EXPECT_NE(notes[1].find("quota"), std::string::npos);
    EXPECT_EQ(notes[2], "Not trimmed: trimming needs root.");
}

struct ClosingNoteCase {
    const char* name;
    const char* fileSystem;
    // Turns the neutral result and facts into the row's case. It is a plain function pointer, so
    // the lambdas in the table cannot capture anything.
    void (*set)(FreeSpaceResult&, FreeSpaceFacts&);
    const char* expected;
};
void PrintTo(const ClosingNoteCase& row, std::ostream* out) {
    *out << row.name;
}

class ClosingNotesTest : public ::testing::TestWithParam<ClosingNoteCase> {};

TEST_P(ClosingNotesTest, SayWhatHoldsForThisFileSystemAndUser) {
    FreeSpaceResult result;
    FreeSpaceFacts facts = Facts(GetParam().fileSystem);
    // Root and a known count of no snapshots silence the notes that the facts alone could bring,
    // so the single note expected comes from what the row's set changes.
    facts.Root = true;
    facts.Snapshots = 0;
    GetParam().set(result, facts);
    const auto notes = WipeClosingNotes(result, facts, NumberFormat{});
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_EQ(notes[0], GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Table, ClosingNotesTest,
    ::testing::Values(
        ClosingNoteCase{"QuotaOnExt4", "ext4",
                        [](FreeSpaceResult& r, FreeSpaceFacts& f) {
                            r.QuotaReached = true;
                            f.Root = false;
                            // Setting free equal to available closes the gap of 50 blocks. With
                            // Root false the gap would otherwise add the note on root's reserve as
                            // a second one.
                            f.FreeBlocks = f.AvailableBlocks;
                        },
                        "A disk quota ended the fill before the disk was full; the free space "
                        "beyond the quota was left out. Running as root includes it."},
        ClosingNoteCase{"QuotaGroupOnBtrfsBindsRootToo", "btrfs",
                        [](FreeSpaceResult& r, FreeSpaceFacts&) { r.QuotaReached = true; },
                        "A btrfs quota group's limit ended the fill before the disk was full; "
                        "the limit binds root as well, so the free space beyond it was left out. "
                        "Raise or remove the limit (btrfs qgroup limit) and wipe again to "
                        "include it."},
        ClosingNoteCase{"LeftoversRemovedAreCounted", "ext4",
                        [](FreeSpaceResult& r, FreeSpaceFacts&) { r.LeftoversRemoved = 2; },
                        "Removed 2 fill files that an earlier wipe, ended at the wrong moment, "
                        "had left."},
        ClosingNoteCase{"ImageOnCopyOnWriteStorage", "ext4",
                        [](FreeSpaceResult&, FreeSpaceFacts& f) {
                            f.OuterImage = "/srv/disk.img";
                            f.OuterFileSystem = "btrfs";
                            f.OuterMountPoint = "/srv";
                        },
                        "This file system lies in an image file, /srv/disk.img, on /srv (btrfs), "
                        "which writes changed data to new blocks (copy-on-write): the copies of "
                        "what the image held stay in the outer storage, and this wipe cannot "
                        "reach them. Wipe the free space of /srv (btrfs) as well."}),
    [](const auto& row) { return std::string(row.param.name); });

// Gives each test a scratch folder of its own and a limit on what a wipe may write. The wiping
// tests build their FreeSpaceTarget directly and not through OpenFreeSpaceTarget, which lets a
// wipe run with tmpfs facts although JudgeFreeSpace refuses them.
class FolderTest : public ::testing::Test {
protected:
    // Returns -1 if the folder cannot be opened, so callers assert on the result before using it.
    // O_DIRECTORY makes the call fail on anything but a folder. A test that hands the descriptor
    // to no target closes it itself.
    int OpenFolder() const { return ::open(folder_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); }

    // Memory, not a disk: each wipe below writes a few chunks and stops, and the bound holds a
    // wipe whose stop was missed to some dozens of files of a few MiB.
    testing::TemporaryFolder temp_{fs::exists("/dev/shm") ? fs::path("/dev/shm") : fs::path()};
    // Must stand after temp_, because members are built in the order of their declaration and this
    // one reads from it.
    const fs::path folder_ = temp_.Path();
    // 4 << 20 is 4 MiB. Being declared last, the bound is the first member destroyed, so it is
    // gone before temp_ is torn down.
    const testing::FillBound bound_{4 << 20, 64};
};

// Plants one true leftover among three entries that must stay. The folder and the link carry the
// prefix too, so the name alone must not be enough for a removal.
TEST_F(FolderTest, LeftoversOfAKilledWipeAreRemovedAndNothingElse) {
    const std::string prefix(kFillFilePrefix);
    // The token is made from the file's own name, so both uses must have the same string. The
    // unnamed stream closes at the end of the statement, which puts the token in the file before
    // the removal reads it.
    std::ofstream(folder_ / (prefix + "4242-1")) << FillFileToken(prefix + "4242-1");
    // Sets the mode outright, since the bits a new file gets depend on the umask, and a file that
    // others may write is not taken for a leftover.
    fs::permissions(folder_ / (prefix + "4242-1"), fs::perms::owner_read | fs::perms::owner_write);
    std::ofstream(folder_ / "keep.txt") << "x";
    fs::create_directory(folder_ / (prefix + "folder"));
    fs::create_symlink("keep.txt", folder_ / (prefix + "link"));

    const int folder = OpenFolder();
    ASSERT_GE(folder, 0);
    const LeftoverRemoval removal = RemoveLeftoverFillFiles(folder);
    EXPECT_EQ(removal.Removed, 1);
    EXPECT_EQ(removal.Errno, 0);
    ::close(folder);
    EXPECT_FALSE(fs::exists(folder_ / (prefix + "4242-1")));
    EXPECT_TRUE(fs::exists(folder_ / "keep.txt"));
    EXPECT_TRUE(fs::is_directory(folder_ / (prefix + "folder")));
    EXPECT_TRUE(fs::is_symlink(folder_ / (prefix + "link")));
}

// Files that carry a fill file's name but that the wipe cannot prove it made: each is kept.
struct ForgedLeftoverCase {
    const char* name;
    // Makes the file at path, whose token is token.
    void (*make)(const fs::path& path, const std::string& token);
    bool needsRoot;
};
void PrintTo(const ForgedLeftoverCase& row, std::ostream* out) {
    *out << row.name;
}

// FolderTest already derives from ::testing::Test, so only the parameter interface is added;
// TestWithParam would bring in a second Test base.
class ForgedLeftoverTest : public FolderTest,
                           public ::testing::WithParamInterface<ForgedLeftoverCase> {};

TEST_P(ForgedLeftoverTest, IsKept) {
    if (GetParam().needsRoot && ::geteuid() != 0) {
        GTEST_SKIP() << "needs root to give the file to another user";
    }
    const std::string name = std::string(kFillFilePrefix) + "4242-1";
    const fs::path path = folder_ / name;
    // The token passed in is the right one for this name. Each row then spoils one condition and
    // leaves the others as a true leftover has them.
    GetParam().make(path, FillFileToken(name));
    const int folder = OpenFolder();
    ASSERT_GE(folder, 0);
    EXPECT_FALSE(IsLeftoverFillFile(folder, name));
    EXPECT_EQ(RemoveLeftoverFillFiles(folder).Removed, 0);
    ::close(folder);
    EXPECT_TRUE(fs::exists(path));
}

void WriteText(const fs::path& path, const std::string& text) {
    std::ofstream(path) << text;
    fs::permissions(path, fs::perms::owner_read | fs::perms::owner_write);
}

INSTANTIATE_TEST_SUITE_P(
    Table, ForgedLeftoverTest,
    ::testing::Values(
        ForgedLeftoverCase{"Empty", [](const fs::path& p, const std::string&) { WriteText(p, ""); },
                           false},
        ForgedLeftoverCase{"AnotherFillFilesToken",
                           [](const fs::path& p, const std::string&) {
                               WriteText(p, FillFileToken(std::string(kFillFilePrefix) + "1-1"));
                           },
                           false},
        ForgedLeftoverCase{
            "TokenAndMore",
            [](const fs::path& p, const std::string& token) { WriteText(p, token + "user data"); },
            false},
        ForgedLeftoverCase{"WritableByOthers",
                           [](const fs::path& p, const std::string& token) {
                               WriteText(p, token);
                               // The add option keeps the bits that are there; the default would
                               // replace them and take away the owner's access.
                               fs::permissions(p, fs::perms::others_write, fs::perm_options::add);
                           },
                           false},
        ForgedLeftoverCase{"AnotherName",
                           [](const fs::path& p, const std::string& token) {
                               WriteText(p.parent_path() / "elsewhere", token);
                               // The hard link gives one file two names and a link count of 2. Its
                               // content, owner and mode are right, so only the second name can
                               // keep it from being removed.
                               fs::create_hard_link(p.parent_path() / "elsewhere", p);
                           },
                           false},
        ForgedLeftoverCase{"OwnedByAnotherUser",
                           [](const fs::path& p, const std::string& token) {
                               WriteText(p, token);
                               // A failed ASSERT returns from this lambda only; the test around it
                               // goes on, already marked as failed.
                               ASSERT_EQ(::chown(p.c_str(), 65534, 65534), 0);
                           },
                           true}),
    [](const auto& row) { return std::string(row.param.name); });

// Keeps the status line the wipe's events give, as a front end words them.
struct RecordingWipeView : FreeSpaceView {
    void Progress(const FreeSpaceProgress& progress) override {
        Last = FreeSpaceProgressText(progress);
    }
    void Ended(const FreeSpaceEnd& end) override {
        Last = FreeSpaceEndStatus(end);
        Ends.push_back(end);
    }
    void PumpEvents() override {}
    std::string Last;
    std::vector<FreeSpaceEnd> Ends;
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
    const FreeSpaceResult result = WipeFreeSpace(target, {.Passes = 1}, sources, view, &stop);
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
    // Zero passes is below the range. The failure comes back as a result and not as an exception,
    // and the view is told of it too, since Last then holds the failed status.
    const FreeSpaceResult result = WipeFreeSpace(target, {.Passes = 0}, sources, view, nullptr);
    EXPECT_EQ(result.Ending, WipeEnding::Failed);
    EXPECT_EQ(result.Written, 0u);
    EXPECT_EQ(view.Last, kWipeFailedStatus);
}

// Reading the folder takes a descriptor of its own, which is counted as well. Each call has this
// same extra one, so the counts are meant for comparison with each other.
std::size_t OpenDescriptors() {
    return static_cast<std::size_t>(
        std::distance(fs::directory_iterator("/proc/self/fd"), fs::directory_iterator()));
}

// A view that fails the wipe, as a window that cannot draw would, after a number of writes.
struct FailingWipeView : FreeSpaceView {
    void Progress(const FreeSpaceProgress&) override {
        if (++Shown == 3) {
            throw std::runtime_error("the view broke");
        }
    }
    void Ended(const FreeSpaceEnd&) override {}
    void PumpEvents() override {}
    int Shown = 0;
};

TEST_F(FolderTest, AFailedWipeReleasesItsFillFilesItself) {
    const int folder = OpenFolder();
    ASSERT_GE(folder, 0);
    FreeSpaceTarget target(folder, folder_.string(), Facts("tmpfs"));
    FillSources sources;
    FailingWipeView view;
    // Taken after the folder is open, so the descriptor the target works with is in both counts
    // and what the wipe itself leaves open would make the difference.
    const std::size_t before = OpenDescriptors();
    const FreeSpaceResult result = WipeFreeSpace(target, {.Passes = 1}, sources, view, nullptr);
    EXPECT_EQ(result.Ending, WipeEnding::Failed);
    EXPECT_EQ(FreeSpaceFailureReason(result.Failure), "the view broke");
    // Closed by the engine, before the wipe returns: nothing of the fill is held any more.
    EXPECT_EQ(OpenDescriptors(), before);
    EXPECT_TRUE(fs::is_empty(folder_));
}

// Stops the wipe after a number of large writes.
struct StopAfterWritesView : FreeSpaceView {
    StopAfterWritesView(StopRequest& stop, int writes) : stop_(stop), writes_(writes) {}
    void Progress(const FreeSpaceProgress& progress) override {
        // Counts down only on events of the Filling phase. The counter meets zero once and then
        // goes negative, so the stop is requested a single time.
        if (progress.Phase == FreeSpacePhase::Filling && --writes_ == 0) {
            stop_.Request();
        }
    }
    void Ended(const FreeSpaceEnd&) override {}
    void PumpEvents() override {}
    StopRequest& stop_;
    int writes_;
};

TEST_F(FolderTest, AFileAsLargeAsAllowedEndsItsFillAndTheNextFileGoesOn) {
    // The largest file allowed, as FAT's 4 GiB would be, here two writes: EFBIG at the third.
    constexpr rlim_t kLargest = 2 * 256 * 1024;
    rlimit saved{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    // Only the soft limit is lowered. The hard limit stays as it was, which is what lets the
    // process raise the soft one again afterwards.
    rlimit limit = saved;
    limit.rlim_cur = kLargest;
    // By default SIGXFSZ ends the process when a write goes past the limit. With the signal
    // ignored the write fails with EFBIG instead, which is the answer the engine has to handle.
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limit), 0);

    const int folder = OpenFolder();
    ASSERT_GE(folder, 0);
    FreeSpaceTarget target(folder, folder_.string(), Facts("tmpfs"));
    FillSources sources;
    StopRequest stop;
    StopAfterWritesView view(stop, 7);
    const FreeSpaceResult result = WipeFreeSpace(target, {.Passes = 1}, sources, view, &stop);
    ::setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, oldHandler);

    EXPECT_EQ(result.Ending, WipeEnding::Stopped) << FreeSpaceFailureReason(result.Failure);
    // Three files of two writes and the first of the fourth: the disk was never taken as full.
    EXPECT_EQ(result.Written, 7u * 256 * 1024);
    // EFBIG must not be read as a full disk: no small files are made to use up the last room, and
    // no time with a full disk is counted.
    EXPECT_EQ(result.SmallFiles, 0u);
    EXPECT_EQ(result.LongestFull.count(), 0.0);
}

// A descriptor that is not a folder's takes no new file: the fill file cannot be made, and the
// wipe fails before its first write with the step, the call and the system's answer.
TEST_F(FolderTest, AFailureKeepsItsStepCallErrnoAndPass) {
    WriteText(folder_ / "not-a-folder", "x");
    // Opening an ordinary file for reading works; only openat relative to it fails, with ENOTDIR.
    // The failure therefore comes from within the wipe and not from this setup.
    const int file = ::open((folder_ / "not-a-folder").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(file, 0);
    FreeSpaceTarget target(file, folder_.string(), Facts("tmpfs"));
    FillSources sources;
    RecordingWipeView view;
    const FreeSpaceResult result = WipeFreeSpace(target, {.Passes = 2}, sources, view, nullptr);

    ASSERT_EQ(result.Ending, WipeEnding::Failed);
    const FreeSpaceFailure& failure = result.Failure;
    EXPECT_EQ(failure.Step, FreeSpaceStep::MakeFillFile);
    EXPECT_EQ(failure.Operation, "openat");
    EXPECT_EQ(failure.Errno, ENOTDIR);
    EXPECT_EQ(failure.Pass, 1);
    EXPECT_EQ(failure.Passes, 2);
    EXPECT_EQ(FreeSpaceFailureReason(failure), "Could not make the fill file: Not a directory");
    // The view is told the end once, with the same place.
    ASSERT_EQ(view.Ends.size(), 1u);
    EXPECT_EQ(view.Ends[0].Ending, WipeEnding::Failed);
    EXPECT_EQ(view.Ends[0].Failure.Step, failure.Step);
    EXPECT_EQ(view.Ends[0].Failure.Errno, ENOTDIR);
    EXPECT_EQ(view.Last, kWipeFailedStatus);
}

// Keeps every progress event of the first pass's large writes, and stops after a few.
struct ProgressWipeView : FreeSpaceView {
    explicit ProgressWipeView(StopRequest& stop) : stop_(stop) {}
    void Progress(const FreeSpaceProgress& progress) override {
        Events.push_back(progress);
        if (Events.size() == 3) {
            stop_.Request();
        }
    }
    void Ended(const FreeSpaceEnd& end) override { Ends.push_back(end); }
    void PumpEvents() override {}
    StopRequest& stop_;
    std::vector<FreeSpaceProgress> Events;
    std::vector<FreeSpaceEnd> Ends;
};

// The bar and the status line are made from the events alone: the pass of how many, the bytes
// written against those the pass can fill, and the share of the whole wipe, which weighs each
// pass alike.
TEST_F(FolderTest, ProgressTellsThePassTheBytesAndTheShareOfTheWholeWipe) {
    const int folder = OpenFolder();
    ASSERT_GE(folder, 0);
    FreeSpaceTarget target(folder, folder_.string(), Facts("tmpfs"));
    FillSources sources;
    StopRequest stop;
    ProgressWipeView view(stop);
    const FreeSpaceResult result = WipeFreeSpace(target, {.Passes = 2}, sources, view, &stop);

    ASSERT_EQ(result.Ending, WipeEnding::Stopped);
    // Three large writes, then the release that a stop goes to at once.
    ASSERT_EQ(view.Events.size(), 4u);
    EXPECT_EQ(view.Events[3].Phase, FreeSpacePhase::Releasing);
    std::uint64_t before = 0;
    // The fourth event is the release and is left out here; the first three must each move the
    // byte count on.
    for (const FreeSpaceProgress& event : std::span(view.Events).first(3)) {
        EXPECT_EQ(event.Phase, FreeSpacePhase::Filling);
        EXPECT_EQ(event.Pass, 1);
        EXPECT_EQ(event.Passes, 2);
        EXPECT_FALSE(event.DiskFull);
        EXPECT_GT(event.Written, before);
        before = event.Written;
        // Checked first because Fillable is the divisor below; it also keeps the share under 1.
        ASSERT_GT(event.Fillable, event.Written);
        const double passShare =
            static_cast<double>(event.Written) / static_cast<double>(event.Fillable);
        // Fraction covers the whole wipe and Percent the current pass. With a tenth of the first
        // of two passes written, Fraction is 0.05 and Percent is 10.
        EXPECT_DOUBLE_EQ(event.Fraction, passShare / 2);
        EXPECT_EQ(event.Percent, static_cast<int>(passShare * 100 + 0.5));
        EXPECT_EQ(FreeSpaceProgressText(event), WipeProgressText(1, 2, event.Percent));
    }
    EXPECT_EQ(view.Events.back().Written, result.Written);
    ASSERT_EQ(view.Ends.size(), 1u);
    EXPECT_EQ(view.Ends[0].Ending, WipeEnding::Stopped);
    EXPECT_EQ(view.Ends[0].Pass, 1);
    EXPECT_EQ(view.Ends[0].Passes, 2);
}

struct FailureReasonCase {
    const char* name;
    FreeSpaceFailure failure;
    const char* reason;
};
void PrintTo(const FailureReasonCase& row, std::ostream* out) {
    *out << row.name;
}

class FailureReasonTest : public ::testing::TestWithParam<FailureReasonCase> {};

// The words a failed wipe has always said, made now from the failure's step and errno.
TEST_P(FailureReasonTest, SaysTheStepAndTheSystemsAnswer) {
    EXPECT_EQ(FreeSpaceFailureReason(GetParam().failure), GetParam().reason);
}

// Sets only what the wording is made from; the pass numbers and the name of the call stay at their
// defaults. A release errno of 0 means that the flush after the release did not fail.
FreeSpaceFailure Failed(FreeSpaceStep step, int error, std::optional<std::int64_t> offset = {},
                        int releaseError = 0) {
    FreeSpaceFailure failure;
    failure.Step = step;
    failure.Errno = error;
    failure.Reason = std::strerror(error);
    failure.Offset = offset;
    failure.ReleaseErrno = releaseError;
    return failure;
}

// The offset is shown, ungrouped, for a write to the large fill file, but left out for a small
// file even though that row gives 4096. NoFreeInode replaces the system's words for ENOSPC, which
// would speak of space. ReadCounts has no lead of its own and gives the system's words alone.
INSTANTIATE_TEST_SUITE_P(
    Table, FailureReasonTest,
    ::testing::Values(
        FailureReasonCase{"WriteAtAByte", Failed(FreeSpaceStep::WriteFillFile, EIO, 1048576),
                          "Could not write the fill file at byte 1048576: Input/output error"},
        FailureReasonCase{"NoFreeInode", Failed(FreeSpaceStep::NoFreeInode, ENOSPC),
                          "Could not make the fill file: the file system has no free inode left "
                          "(every file it can hold exists)"},
        FailureReasonCase{"SmallFile", Failed(FreeSpaceStep::WriteSmallFile, EROFS, 4096),
                          "Could not write a small fill file: Read-only file system"},
        FailureReasonCase{"NameOfAMarkedFile", Failed(FreeSpaceStep::RemoveFillName, EPERM),
                          "Could not remove the fill file's name: Operation not permitted"},
        FailureReasonCase{"FlushAndTheReleaseAfterIt",
                          Failed(FreeSpaceStep::FlushFillFile, ENOSPC, std::nullopt, EIO),
                          "Could not write the fill file to the disk: No space left on device. "
                          "The file system's pending changes could not be written either: "
                          "Input/output error"},
        FailureReasonCase{"CountsAsTheSystemSaysThem", Failed(FreeSpaceStep::ReadCounts, EIO),
                          "Input/output error"}),
    [](const auto& row) { return std::string(row.param.name); });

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

// The newline in the last path must come out as a backslash and an n, so that a path cannot break
// the message into two lines. The empty path is refused with words of its own, since there is no
// name to show.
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
