/*
 * Sorts file systems by how they treat rewritten data, from one constant table that holds a name,
 * a statfs magic number and a kind in each row. A caller can walk the whole table or look up a row
 * by name or by number. Both lookups scan from the front and return a pointer into the table,
 * which stays valid for the whole run, or nullptr when no row fits.
 */
#include "velloran/storage/file_systems.h"

#include <linux/magic.h>

#include <algorithm>
#include <array>

namespace velloran {

namespace {

using enum FileSystemKind;

// Numbers that linux/magic.h does not name.
constexpr std::uint64_t kConfigFsMagic = 0x62656570;
constexpr std::uint64_t kFuseCtlMagic = 0x65735543;
constexpr std::uint64_t kMqueueMagic = 0x19800202;
constexpr std::uint64_t kRpcPipeFsMagic = 0x67596969;

// A 0 marks a row that cannot be found by number. Some of these share a number with a row that has
// it: ext2 and ext3 report the same one as ext4, so FileSystemWithMagic answers ext4 for all
// three. A second row with a number already in the table would never be found by it.
constexpr std::array kFileSystems = std::to_array<FileSystemInfo>({
    {"ext4", EXT4_SUPER_MAGIC, InPlace, true},
    {"ext3", 0, InPlace, true},
    {"ext2", 0, InPlace},
    {"xfs", XFS_SUPER_MAGIC, InPlace},
    {"vfat", MSDOS_SUPER_MAGIC, InPlace},
    {"msdos", 0, InPlace},
    {"exfat", EXFAT_SUPER_MAGIC, InPlace},
    {"ntfs", 0, InPlace},
    {"ntfs3", 0, InPlace},
    {"jfs", 0, InPlace},
    {"hfs", 0, InPlace},
    {"hfsplus", 0, InPlace},
    {"minix", 0, InPlace},
    {"btrfs", BTRFS_SUPER_MAGIC, CopyOnWrite},
    {"zfs", 0, CopyOnWrite},
    {"bcachefs", 0, CopyOnWrite},
    {"f2fs", F2FS_SUPER_MAGIC, LogStructured},
    {"nilfs2", NILFS_SUPER_MAGIC, LogStructured},
    {"tmpfs", TMPFS_MAGIC, Memory},
    {"ramfs", RAMFS_MAGIC, Memory},
    {"nfs", NFS_SUPER_MAGIC, Network},
    {"nfs4", 0, Network},
    {"cifs", CIFS_SUPER_MAGIC, Network},
    {"smb3", SMB2_SUPER_MAGIC, Network},
    {"smbfs", 0, Network},
    {"9p", V9FS_MAGIC, Network},
    {"ceph", 0, Network},
    {"afs", 0, Network},
    {"coda", 0, Network},
    {"lustre", 0, Network},
    {"gfs2", 0, Network},
    {"ocfs2", 0, Network},
    {"virtiofs", 0, Network},
    {"glusterfs", 0, Network},
    {"fuse", FUSE_SUPER_MAGIC, UserSpace},
    {"fuseblk", 0, UserSpace},
    {"overlay", OVERLAYFS_SUPER_MAGIC, Overlay},
    {"proc", PROC_SUPER_MAGIC, KernelInterface},
    {"sysfs", SYSFS_MAGIC, KernelInterface},
    {"debugfs", DEBUGFS_MAGIC, KernelInterface},
    {"tracefs", TRACEFS_MAGIC, KernelInterface},
    {"securityfs", SECURITYFS_MAGIC, KernelInterface},
    {"cgroup", CGROUP_SUPER_MAGIC, KernelInterface},
    {"cgroup2", CGROUP2_SUPER_MAGIC, KernelInterface},
    {"configfs", kConfigFsMagic, KernelInterface},
    {"efivarfs", EFIVARFS_MAGIC, KernelInterface},
    {"devpts", DEVPTS_SUPER_MAGIC, KernelInterface},
    {"bpf", BPF_FS_MAGIC, KernelInterface},
    {"pstore", PSTOREFS_MAGIC, KernelInterface},
    {"selinuxfs", SELINUX_MAGIC, KernelInterface},
    {"smackfs", SMACK_MAGIC, KernelInterface},
    {"binfmt_misc", BINFMTFS_MAGIC, KernelInterface},
    {"fusectl", kFuseCtlMagic, KernelInterface},
    {"mqueue", kMqueueMagic, KernelInterface},
    {"nsfs", NSFS_MAGIC, KernelInterface},
    {"rpc_pipefs", kRpcPipeFsMagic, KernelInterface},
    {"usbfs", USBDEVICE_SUPER_MAGIC, KernelInterface},
});

}  // namespace

std::span<const FileSystemInfo> KnownFileSystems() {
    return kFileSystems;
}

const FileSystemInfo* FileSystemNamed(std::string_view name) {
    // A mount table names a FUSE file system with its subtype, such as fuse.sshfs; all of these
    // share the fuse row. The dot keeps fuseblk out of this, which has its own row.
    if (name.starts_with("fuse.")) {
        name = "fuse";
    }
    const auto found = std::find_if(kFileSystems.begin(), kFileSystems.end(),
                                    [&](const FileSystemInfo& row) { return row.Name == name; });
    return found == kFileSystems.end() ? nullptr : &*found;
}

const FileSystemInfo* FileSystemWithMagic(std::uint64_t magic) {
    const auto found = std::find_if(kFileSystems.begin(), kFileSystems.end(),
                                    [&](const FileSystemInfo& row) { return row.Magic == magic; });
    // Without the test for 0 a search for it would stop at ext3, the first row that has no number.
    return magic == 0 || found == kFileSystems.end() ? nullptr : &*found;
}

}  // namespace velloran
