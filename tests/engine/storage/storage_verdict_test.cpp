/*
 * Checks the verdict on whether overwriting a file reaches its old contents, given facts about
 * where the file is stored. Rows start from facts that allow an in-place overwrite and change only
 * what the case is about, so a different answer can be traced to that change. ClassifyStorage
 * works on these facts alone, which lets file systems be covered that the test machine does not
 * have. Two further tests look at the explanation text: that a hostile type name is escaped in it,
 * and that it mentions the free-space wipe only where that helps.
 */
#include "velloran/storage/storage_verdict.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <ostream>
#include <string>

#include "support/engine_test_support.h"

namespace velloran {
namespace {

using enum StorageAnswer;
using enum StorageReason;

// A file on a local disk that spins, where nothing is in the way of an in-place overwrite.
StorageFacts Plain(const char* fileSystem) {
    StorageFacts facts = testing::InPlaceFacts(fileSystem);
    facts.MountOptions = {"rw", "relatime"};
    return facts;
}

// Applies one change to a fresh copy of the plain facts, so rows cannot affect each other. The
// callable must take its argument by reference, as the rows do with auto&; by value it would alter
// a copy and the row would test the plain facts.
template <typename Change>
StorageFacts With(const char* fileSystem, Change change) {
    StorageFacts facts = Plain(fileSystem);
    change(facts);
    return facts;
}

// Answer and reason are checked separately, because several reasons share one answer and the right
// answer for the wrong reason would mislead the user.
struct VerdictCase {
    const char* name;
    StorageFacts facts;
    StorageAnswer answer;
    StorageReason reason;
};
// A row prints as its name, in failure messages and in the test list that ctest reads.
void PrintTo(const VerdictCase& row, std::ostream* out) {
    *out << row.name;
}

class ClassifyStorageTest : public ::testing::TestWithParam<VerdictCase> {};

TEST_P(ClassifyStorageTest, AnswersWithItsReason) {
    const StorageVerdict verdict = ClassifyStorage(GetParam().facts);
    EXPECT_EQ(verdict.Answer, GetParam().answer);
    EXPECT_EQ(verdict.Reason, GetParam().reason);
    // The wording is left open here, but no verdict may come without a text.
    EXPECT_FALSE(verdict.Explanation.empty());
}

// The rows are grouped by answer: in place, not in place, cannot tell. Several fix which fact
// wins: btrfs on flash is still CopyOnWrite, and flash decides only once copy-on-write is off.
// Unknown facts are not all treated alike: an unknown OnFlash leaves ext4 in place, while an
// unknown NoCopyOnWrite leaves btrfs copying on write.
INSTANTIATE_TEST_SUITE_P(
    Table, ClassifyStorageTest,
    ::testing::Values(
        VerdictCase{"Ext4Ordered", Plain("ext4"), InPlace, OverwritesInPlace},
        VerdictCase{"Ext4Writeback",
                    With("ext4", [](auto& f) { f.MountOptions.push_back("data=writeback"); }),
                    InPlace, OverwritesInPlace},
        VerdictCase{"Ext3", Plain("ext3"), InPlace, OverwritesInPlace},
        VerdictCase{"Xfs", Plain("xfs"), InPlace, OverwritesInPlace},
        VerdictCase{"Vfat", Plain("vfat"), InPlace, OverwritesInPlace},
        VerdictCase{"Exfat", Plain("exfat"), InPlace, OverwritesInPlace},
        VerdictCase{"Ntfs3", Plain("ntfs3"), InPlace, OverwritesInPlace},
        VerdictCase{"BtrfsNoCow", With("btrfs", [](auto& f) { f.NoCopyOnWrite = true; }), InPlace,
                    OverwritesInPlace},
        VerdictCase{"TmpfsWithoutSwap", Plain("tmpfs"), InPlace, OverwritesInPlace},
        VerdictCase{"TmpfsThatNeverSwaps",
                    With("tmpfs",
                         [](auto& f) {
                             // Active swap alone would give MemoryWithSwap, as in TmpfsWithSwap;
                             // the noswap option cancels it for this mount.
                             f.SwapActive = true;
                             f.MountOptions.push_back("noswap");
                         }),
                    InPlace, OverwritesInPlace},
        VerdictCase{"RamfsWithSwap", With("ramfs", [](auto& f) { f.SwapActive = true; }), InPlace,
                    OverwritesInPlace},
        VerdictCase{"OverlayUpperOnlyOnExt4",
                    With("ext4",
                         [](auto& f) {
                             // InLowerLayer has to be set to false explicitly. With only OnOverlay
                             // set, the layers count as unseen and the answer is CannotTell, as in
                             // OverlayLayersUnseen.
                             f.OnOverlay = true;
                             f.InLowerLayer = false;
                         }),
                    InPlace, OverwritesInPlace},
        VerdictCase{"RotationUnknown", With("ext4", [](auto& f) { f.OnFlash.reset(); }), InPlace,
                    OverwritesInPlace},

        VerdictCase{"Btrfs", Plain("btrfs"), NotInPlace, CopyOnWrite},
        VerdictCase{"BtrfsFlagsUnreadable", With("btrfs", [](auto& f) { f.NoCopyOnWrite.reset(); }),
                    NotInPlace, CopyOnWrite},
        VerdictCase{"Zfs", Plain("zfs"), NotInPlace, CopyOnWrite},
        VerdictCase{"Bcachefs", Plain("bcachefs"), NotInPlace, CopyOnWrite},
        VerdictCase{"F2fs", Plain("f2fs"), NotInPlace, LogStructured},
        VerdictCase{"Nilfs2", Plain("nilfs2"), NotInPlace, LogStructured},
        VerdictCase{"Ext4DataJournal",
                    With("ext4", [](auto& f) { f.MountOptions.push_back("data=journal"); }),
                    NotInPlace, DataJournal},
        VerdictCase{"Ext4FileJournalsData", With("ext4", [](auto& f) { f.JournalsData = true; }),
                    NotInPlace, DataJournal},
        VerdictCase{"XfsReflinkedCopy", With("xfs", [](auto& f) { f.SharedBlocks = true; }),
                    NotInPlace, SharedBlocks},
        VerdictCase{"BtrfsNoCowInSnapshot",
                    With("btrfs",
                         [](auto& f) {
                             // Turning copy-on-write off is not enough while blocks are shared: a
                             // write then still has to go elsewhere, so that the other holder
                             // keeps its data.
                             f.NoCopyOnWrite = true;
                             f.SharedBlocks = true;
                         }),
                    NotInPlace, SharedBlocks},
        VerdictCase{"SmallFileInline", With("ext4", [](auto& f) { f.InlineData = true; }),
                    NotInPlace, InlineData},
        VerdictCase{"OverlayLowerLayer",
                    With("ext4",
                         [](auto& f) {
                             // A lower layer is not written through the overlay; a change goes to
                             // a copy in the upper layer, and the old contents stay below, even on
                             // ext4.
                             f.OnOverlay = true;
                             f.InLowerLayer = true;
                         }),
                    NotInPlace, OverlayLowerLayer},
        VerdictCase{"TmpfsWithSwap", With("tmpfs", [](auto& f) { f.SwapActive = true; }),
                    NotInPlace, MemoryWithSwap},
        VerdictCase{"CopyOnWriteOnFlash", With("btrfs", [](auto& f) { f.OnFlash = true; }),
                    NotInPlace, CopyOnWrite},

        VerdictCase{"Nfs4", Plain("nfs4"), CannotTell, NetworkFileSystem},
        VerdictCase{"Cifs", Plain("cifs"), CannotTell, NetworkFileSystem},
        VerdictCase{"Virtiofs", Plain("virtiofs"), CannotTell, NetworkFileSystem},
        VerdictCase{"Sshfs", Plain("fuse.sshfs"), CannotTell, UserSpaceFileSystem},
        VerdictCase{"NtfsThroughFuse", Plain("fuseblk"), CannotTell, UserSpaceFileSystem},
        VerdictCase{"Ext4OnSsd", With("ext4", [](auto& f) { f.OnFlash = true; }), CannotTell,
                    FlashStorage},
        VerdictCase{"BtrfsNoCowOnSsd",
                    With("btrfs",
                         [](auto& f) {
                             // Without this flag the row would stop at CopyOnWrite and never show
                             // that flash is looked at.
                             f.NoCopyOnWrite = true;
                             f.OnFlash = true;
                         }),
                    CannotTell, FlashStorage},
        VerdictCase{"OverlayLayersUnseen", With("ext4", [](auto& f) { f.OnOverlay = true; }),
                    CannotTell, OverlayLayersUnknown},
        VerdictCase{"UnknownType", Plain("reiser5"), CannotTell, UnknownFileSystem},
        VerdictCase{"NothingFound", StorageFacts{}, CannotTell, UnknownFileSystem}),
    [](const auto& row) { return std::string(row.param.name); });

// The type name comes from the mount table and ends up on a terminal, so control characters in it
// must be shown as visible escapes instead of being acted on.
TEST(ClassifyStorage, NamesTheFileSystemWithoutControlCharacters) {
    // C0 controls, the escape that starts a terminal command, and its one-character C1 form.
    const StorageVerdict verdict = ClassifyStorage(Plain("fuse.evil\n\x1b[2J\xc2\x9bname"));
    EXPECT_NE(verdict.Explanation.find("fuse.evil\\n\\x1b[2J\\u009bname"), std::string::npos)
        << verdict.Explanation;
    // The cast matters where char is signed: a byte such as 0xc2 would be negative there and
    // wrongly count as below 0x20.
    EXPECT_TRUE(std::none_of(verdict.Explanation.begin(), verdict.Explanation.end(),
                             [](char c) { return static_cast<unsigned char>(c) < 0x20; }));
    // The check above cannot catch this form, since both of its bytes are larger than 0x20.
    EXPECT_EQ(verdict.Explanation.find("\xc2\x9b"), std::string::npos);
}

// Where the file system has let go of the old copies, they lie in its free blocks (or a journal
// that new data runs through), and the text points at the wipe that reaches them; where a snapshot
// or another file holds them, or nobody can see, it does not.
TEST(ClassifyStorage, NamesTheFreeSpaceWipeWhereTheOldCopiesLieInFreeBlocks) {
    // Looks for the option's name in the explanation, so rewording the text is fine as long as
    // --free-space stays spelled this way.
    const auto namesWipe = [](const StorageFacts& facts) {
        return ClassifyStorage(facts).Explanation.find("--free-space") != std::string::npos;
    };
    EXPECT_TRUE(namesWipe(Plain("btrfs")));
    EXPECT_TRUE(namesWipe(Plain("f2fs")));
    EXPECT_TRUE(namesWipe(With("ext4", [](auto& f) { f.MountOptions.push_back("data=journal"); })));
    // An in-place overwrite leaves no old copies behind, so there is nothing for the wipe to
    // reach.
    EXPECT_FALSE(namesWipe(Plain("ext4")));
    EXPECT_FALSE(namesWipe(With("xfs", [](auto& f) { f.SharedBlocks = true; })));
    EXPECT_FALSE(namesWipe(Plain("nfs4")));
}

}  // namespace
}  // namespace velloran
