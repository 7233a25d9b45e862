#include "velloran/storage/file_systems.h"

#include <gtest/gtest.h>
#include <linux/magic.h>

#include <string>

namespace velloran {
namespace {

// A name or number that two rows shared would make one of them unreachable, and the one a
// look-up finds would depend on the rows' order.
TEST(FileSystems, EveryNameAndNumberLeadsToItsOwnRow) {
    for (const FileSystemInfo& row : KnownFileSystems()) {
        SCOPED_TRACE(std::string(row.Name));
        EXPECT_EQ(FileSystemNamed(row.Name), &row);
        if (row.Magic != 0) {
            EXPECT_EQ(FileSystemWithMagic(row.Magic), &row);
        }
    }
    // ext2 and ext3 report ext4's number; statfs cannot tell them apart.
    EXPECT_EQ(FileSystemWithMagic(EXT4_SUPER_MAGIC)->Name, "ext4");
    EXPECT_EQ(FileSystemWithMagic(0), nullptr);
    EXPECT_EQ(FileSystemNamed("reiser5"), nullptr);
}

TEST(FileSystems, EveryFuseFileSystemIsRunInUserSpace) {
    ASSERT_NE(FileSystemNamed("fuse.sshfs"), nullptr);
    EXPECT_EQ(FileSystemNamed("fuse.sshfs")->Kind, FileSystemKind::UserSpace);
    EXPECT_EQ(FileSystemNamed("fuseblk")->Kind, FileSystemKind::UserSpace);
    EXPECT_EQ(FileSystemNamed("fusectl")->Kind, FileSystemKind::KernelInterface);
}

}  // namespace
}  // namespace velloran
