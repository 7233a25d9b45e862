/*
 * Opens a folder, gathers what a free-space wipe must know about the file system under it, and
 * either hands back a target that owns the open folder or a refusal in words. OpenFreeSpaceTarget
 * drives the rest: it finds the folder's mount by id, reads the block counts, adds the facts
 * special to ext, btrfs and loop images, and lets JudgeFreeSpace decide last. Facts that merely
 * inform, such as snapshots or the outer storage, stay unset when they cannot be read; a failed
 * read of the counts refuses the wipe. The byte sums are computed from the counts on each call, so
 * they follow RefreshCounts.
 */
#include "velloran/space/free_space_target.h"

#include <fcntl.h>
#include <linux/btrfs.h>
#include <linux/btrfs_tree.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <string_view>
#include <system_error>
#include <utility>

#include "velloran/storage/mount_table.h"
#include "velloran/storage/storage_facts.h"
#include "velloran/storage/storage_verdict.h"
#include "velloran/text/shown_name.h"
#include "velloran/text/translation.h"

namespace velloran {

namespace {

using namespace std::string_view_literals;

// The sv suffix makes the element type std::string_view, which IsOneOf needs to deduce its
// argument.
constexpr std::array kMemory = {"tmpfs"sv, "ramfs"sv, "devtmpfs"sv};
constexpr std::array kNetwork = {"nfs"sv,  "nfs4"sv,  "cifs"sv,     "smb3"sv,     "smbfs"sv,
                                 "9p"sv,   "ceph"sv,  "afs"sv,      "coda"sv,     "lustre"sv,
                                 "gfs2"sv, "ocfs2"sv, "virtiofs"sv, "glusterfs"sv};
// File systems that the kernel makes up from its own state: they have no data blocks.
constexpr std::array kPseudo = {
    "proc"sv,       "sysfs"sv,      "devpts"sv,   "cgroup"sv,      "cgroup2"sv, "debugfs"sv,
    "tracefs"sv,    "securityfs"sv, "configfs"sv, "pstore"sv,      "bpf"sv,     "efivarfs"sv,
    "hugetlbfs"sv,  "mqueue"sv,     "autofs"sv,   "binfmt_misc"sv, "fusectl"sv, "nsfs"sv,
    "rpc_pipefs"sv, "selinuxfs"sv,  "pipefs"sv,   "sockfs"sv};

// The length is a template parameter because the lists differ in size. Names must match whole and
// in the same case.
template <std::size_t N>
bool IsOneOf(std::string_view name, const std::array<std::string_view, N>& names) {
    return std::find(names.begin(), names.end(), name) != names.end();
}

// The dot matters: "fuse.sshfs" matches, while "fusectl", the kernel's own control file system,
// does not and is left to kPseudo.
bool IsUserSpace(std::string_view name) {
    return name == "fuse" || name == "fuseblk" || name.starts_with("fuse.");
}

// The mount that holds the open folder, found by the mount id statx reports.
const MountEntry* MountOf(const std::vector<MountEntry>& table, int folder) {
    // The empty path with AT_EMPTY_PATH asks about the descriptor itself, so a folder renamed or
    // mounted over since it was opened is still judged by its own mount. A kernel that does not
    // report mount ids leaves the bit out of stx_mask, and stx_mnt_id then means nothing.
    struct statx info {};
    if (::statx(folder, "", AT_EMPTY_PATH, STATX_MNT_ID, &info) != 0 ||
        (info.stx_mask & STATX_MNT_ID) == 0) {
        return nullptr;
    }
    const auto found = std::find_if(table.begin(), table.end(), [&](const MountEntry& entry) {
        return entry.Id == info.stx_mnt_id;
    });
    // The result points into table: it is valid only while the table lives unchanged. Null means
    // that no entry has the id.
    return found == table.end() ? nullptr : &*found;
}

// Compares whole options, so "ro" is not found in "errors=remount-ro".
bool HasOption(const std::vector<std::string>& options, std::string_view option) {
    return std::find(options.begin(), options.end(), option) != options.end();
}

// The snapshots of the btrfs file system under folder: subvolumes made as a copy of another
// (their root item names a parent). Unset when the trees cannot be searched: that needs root.
std::optional<std::uint64_t> CountBtrfsSnapshots(int folder) {
    // Zeroed, so the lower bounds that are not set below, offset and transaction id, start at 0.
    btrfs_ioctl_search_args search{};
    search.key.tree_id = BTRFS_ROOT_TREE_OBJECTID;
    search.key.min_objectid = BTRFS_FIRST_FREE_OBJECTID;
    search.key.max_objectid = BTRFS_LAST_FREE_OBJECTID;
    search.key.min_type = BTRFS_ROOT_ITEM_KEY;
    search.key.max_type = BTRFS_ROOT_ITEM_KEY;
    search.key.max_offset = ~0ULL;
    search.key.max_transid = ~0ULL;
    // A set of object ids, so a subvolume met in more than one root item counts once.
    std::set<std::uint64_t> snapshots;
    for (;;) {
        // The field goes both ways: the most items wanted going in, the number found coming out.
        // It must be set again before each call, or the last answer would become the next limit.
        search.key.nr_items = 4096;
        if (::ioctl(folder, BTRFS_IOC_TREE_SEARCH, &search) != 0) {
            return std::nullopt;
        }
        // No items means that the range after the last key is used up; this is the usual end of
        // the loop.
        if (search.key.nr_items == 0) {
            break;
        }
        std::size_t at = 0;
        btrfs_ioctl_search_header header{};
        for (std::uint32_t i = 0; i < search.key.nr_items; ++i) {
            // Headers and items are packed one after another in the buffer without alignment, so
            // each header is copied out instead of being read through a pointer.
            std::memcpy(&header, search.buf + at, sizeof header);
            at += sizeof header;
            // The bounds apply to the key as a whole (object id, then type, then offset), so items
            // of other types can turn up between two root items. The length check makes sure that
            // the item reaches to the end of parent_uuid, which lies just before received_uuid; a
            // shorter item has no parent to read.
            if (header.type == BTRFS_ROOT_ITEM_KEY &&
                header.len >= offsetof(btrfs_root_item, received_uuid)) {
                std::array<std::uint8_t, BTRFS_UUID_SIZE> parent{};
                std::memcpy(parent.data(), search.buf + at + offsetof(btrfs_root_item, parent_uuid),
                            parent.size());
                // A parent of all zero bytes means that the subvolume was not made as a copy.
                if (std::any_of(parent.begin(), parent.end(), [](auto b) { return b != 0; })) {
                    snapshots.insert(header.objectid);
                }
            }
            at += header.len;
        }
        // Go on after the last key found.
        search.key.min_objectid = header.objectid;
        // After the loop header still holds the last item of the batch. If that was object 260
        // with offset 7, the next search starts at object 260, same type, offset 8, so nothing is
        // read twice.
        search.key.min_type = static_cast<std::uint8_t>(header.type);
        search.key.min_offset = header.offset + 1;
        // The offset cannot go past its largest value: adding 1 would wrap to 0 and find the same
        // items again without end.
        if (header.offset == ~0ULL) {
            break;
        }
    }
    return snapshots.size();
}

// Throws std::system_error when the counts cannot be read, so callers need a handler.
void ReadCounts(int folder, FreeSpaceFacts& facts, FolderOperations& folders) {
    struct statvfs counts {};
    if (folders.FileSystemCounts(folder, counts) != 0) {
        throw std::system_error(errno, std::generic_category());
    }
    // The counts that follow are in units of f_frsize, not of f_bsize.
    facts.BlockSize = counts.f_frsize;
    facts.TotalBlocks = counts.f_blocks;
    facts.FreeBlocks = counts.f_bfree;
    facts.AvailableBlocks = counts.f_bavail;
    // Only ever turns the flag on: a read-only state already learned from the mount options is
    // kept.
    facts.ReadOnly = facts.ReadOnly || (counts.f_flag & ST_RDONLY) != 0;
}

// The groups of the process: the effective one and the supplementary ones.
std::vector<gid_t> Groups() {
    std::vector<gid_t> groups(1, ::getegid());
    // A size of 0 asks only for the number of groups. Should the second call fail, the effective
    // group alone is returned. The effective group may appear twice, which does no harm in a list
    // that is only searched.
    const int count = ::getgroups(0, nullptr);
    if (count > 0) {
        std::vector<gid_t> more(static_cast<std::size_t>(count));
        const int got = ::getgroups(count, more.data());
        if (got > 0) {
            groups.insert(groups.end(), more.begin(), more.begin() + got);
        }
    }
    return groups;
}

// The image file behind a loop device that mount was made from, as the kernel names it.
std::optional<std::string> LoopImageOf(const MountEntry& mount) {
    const std::optional<dev_t> device = BlockDeviceOf(mount);
    if (!device) {
        return std::nullopt;
    }
    // For device 7:0 this reads /sys/dev/block/7:0/loop/backing_file. A device that is not a loop
    // device has no such file, so the read fails and the result is unset.
    std::ifstream in("/sys/dev/block/" + std::to_string(major(*device)) + ":" +
                     std::to_string(minor(*device)) + "/loop/backing_file");
    std::string image;
    if (!std::getline(in, image) || image.empty()) {
        return std::nullopt;
    }
    return image;
}

// ext4's sysfs file of the clusters it keeps back, named after the block device; empty when the
// file system has none or sysfs does not show it.
std::string Ext4ReservedClustersFile(const MountEntry& mount) {
    const std::optional<dev_t> device = BlockDeviceOf(mount);
    if (!device) {
        return {};
    }
    std::error_code error;
    // The link in /sys/dev/block is followed to get the kernel's name: 8:1 may lead to a folder
    // ending in sda1, which gives /sys/fs/ext4/sda1/reserved_clusters. With the error argument, a
    // missing link is reported and not thrown.
    const std::filesystem::path node = std::filesystem::canonical(
        "/sys/dev/block/" + std::to_string(major(*device)) + ":" + std::to_string(minor(*device)),
        error);
    if (error) {
        return {};
    }
    const std::string file = "/sys/fs/ext4/" + node.filename().string() + "/reserved_clusters";
    return ::access(file.c_str(), F_OK) == 0 ? file : std::string();
}

// When the file system lies in an image file whose own storage keeps the image's old blocks
// (copy on write), the wipe inside reaches only the image's current blocks: the outer file
// system is named, as the overwrite's verdict judges the same stack.
void AddOuterStorage(const std::vector<MountEntry>& table, const MountEntry& mount,
                     FreeSpaceFacts& facts) {
    const std::optional<std::string> image = LoopImageOf(mount);
    if (!image) {
        return;
    }
    // The kernel's path may by now name something else. O_NONBLOCK keeps the open from waiting on
    // a pipe, and O_NOFOLLOW refuses a link as the last part. An image that cannot be opened only
    // leaves the outer storage unnamed.
    const int imageFd =
        ::open(image->c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_NOFOLLOW | O_CLOEXEC);
    if (imageFd < 0) {
        return;
    }
    const StorageVerdict verdict = ClassifyStorage(GatherStorageFacts(imageFd));
    const MountEntry* outer = MountOf(table, imageFd);
    ::close(imageFd);
    if (verdict.Answer != StorageAnswer::NotInPlace) {
        return;
    }
    // A filled OuterImage is what the notes test for. The other two stay empty when the image's
    // mount is not in the table, and the note then has a wording without them.
    facts.OuterImage = *image;
    facts.OuterFileSystem = outer ? outer->Type : std::string();
    facts.OuterMountPoint = outer ? outer->MountPoint : std::string();
}

std::string At(const FreeSpaceFacts& facts) {
    return ShownName(facts.MountPoint) + " (" + ShownName(facts.FileSystem) + ")";
}

}  // namespace

// With blocks of 4,096 bytes, 1,000 free and 950 available, an ordinary user on ext4 can fill 950
// * 4,096 = 3,891,200 bytes, and root 4,096,000.
std::uint64_t FreeSpaceFacts::FillableBytes() const {
    // Elsewhere the free blocks beyond the available ones are no room for a file (btrfs counts
    // space its own records need), root or not.
    return (KeepsBlocksForRoot && (Root || ReserveGranted) ? FreeBlocks : AvailableBlocks) *
           BlockSize;
}

// The other part of the free space: in the example above (1,000 - 950) * 4,096 = 204,800 bytes for
// an ordinary user, and 0 for root. The counts are unsigned, so fewer free than available blocks
// must give 0 before the subtraction could wrap.
std::uint64_t FreeSpaceFacts::LeftOutBytes() const {
    return !KeepsBlocksForRoot || Root || ReserveGranted || FreeBlocks < AvailableBlocks
               ? 0
               : (FreeBlocks - AvailableBlocks) * BlockSize;
}

bool GrantsReserve(const std::vector<std::string>& mountOptions, uid_t uid,
                   const std::vector<gid_t>& groups) {
    // Root's own ids are the default and grant nothing beyond root.
    const auto id = [&](std::string_view name) -> std::optional<unsigned long> {
        const std::optional<std::string> value = OptionValue(mountOptions, name);
        // Only plain digits go on to std::stoul, which would throw on a text without a number and
        // would accept a sign or trailing letters.
        if (!value || value->empty() ||
            value->find_first_not_of("0123456789") != std::string::npos) {
            return std::nullopt;
        }
        const unsigned long number = std::stoul(*value);
        return number == 0 ? std::nullopt : std::optional<unsigned long>(number);
    };
    // Either option is enough: the user id must equal resuid, or one of the groups must equal
    // resgid.
    if (const auto user = id("resuid"); user && *user == uid) {
        return true;
    }
    const auto group = id("resgid");
    return group && std::find(groups.begin(), groups.end(), *group) != groups.end();
}

// Unset means that the wipe may go on. The kind of file system is judged before the read-only
// flag, so a proc mounted read-only is refused as Pseudo: mounting it writable would not help.
std::optional<FreeSpaceRefusal> JudgeFreeSpace(const FreeSpaceFacts& facts) {
    const std::string_view fs = facts.FileSystem;
    if (IsOneOf(fs, kMemory)) {
        return FreeSpaceRefusal::Memory;
    }
    if (IsOneOf(fs, kNetwork)) {
        return FreeSpaceRefusal::Network;
    }
    if (IsUserSpace(fs)) {
        return FreeSpaceRefusal::UserSpace;
    }
    if (IsOneOf(fs, kPseudo)) {
        return FreeSpaceRefusal::Pseudo;
    }
    if (fs == "overlay") {
        return FreeSpaceRefusal::Overlay;
    }
    if (facts.ReadOnly) {
        return FreeSpaceRefusal::ReadOnly;
    }
    return std::nullopt;
}

std::string FreeSpaceRefusalText(FreeSpaceRefusal refusal, const FreeSpaceFacts& facts) {
    const std::string at = At(facts);
    switch (refusal) {
        case FreeSpaceRefusal::Memory:
            // TRANSLATORS: %1 is a mount point and its file system: "/run (tmpfs)".
            return Args(Tr("Not wiped: %1 keeps its files in memory and has no free blocks to "
                           "wipe."),
                        {at});
        case FreeSpaceRefusal::Network:
            return Args(Tr("Not wiped: %1 is a network file system; its free space is on the other "
                           "machine, which Velloran cannot reach."),
                        {at});
        case FreeSpaceRefusal::UserSpace:
            return Args(Tr("Not wiped: %1 is a FUSE file system, run by a program that decides "
                           "where the data goes; filling it would not reach the disk's free "
                           "blocks."),
                        {at});
        case FreeSpaceRefusal::Pseudo:
            return Args(Tr("Not wiped: %1 is made up by the kernel and has no data blocks to "
                           "wipe."),
                        {at});
        case FreeSpaceRefusal::Overlay:
            return Args(Tr("Not wiped: %1 is an overlay; wipe the free space of the file system "
                           "that holds its upper folder instead."),
                        {at});
        case FreeSpaceRefusal::ReadOnly:
            return Args(Tr("Not wiped: %1 is mounted read-only."), {at});
    }
    // Reached only by a value that none of the cases names.
    return Tr("Not wiped.");
}

// Takes over the descriptor: the target closes it, and the caller must not.
FreeSpaceTarget::FreeSpaceTarget(int folder, std::string path, FreeSpaceFacts facts)
    : folder_(folder), path_(std::move(path)), facts_(std::move(facts)) {}

FreeSpaceTarget::~FreeSpaceTarget() {
    if (folder_ >= 0) {
        ::close(folder_);
    }
}

// The source is left with -1, which its destructor skips, so the descriptor is closed once.
FreeSpaceTarget::FreeSpaceTarget(FreeSpaceTarget&& other) noexcept
    : folder_(std::exchange(other.folder_, -1)),
      path_(std::move(other.path_)),
      facts_(std::move(other.facts_)) {}

// Changes the counts, the block size and perhaps ReadOnly; the other facts stay as they were at
// opening. Throws std::system_error as ReadCounts does.
void FreeSpaceTarget::RefreshCounts(FolderOperations& folders) {
    ReadCounts(folder_, facts_, folders);
}

std::variant<FreeSpaceTarget, FreeSpacePathRefusal> OpenFreeSpaceTarget(const std::string& path,
                                                                        FolderOperations& folders) {
    const std::string shown = ShownName(path);
    if (path.empty()) {
        return FreeSpacePathRefusal{Tr("Not wiped: no folder was given.")};
    }
    int folder = -1;
    // A signal can interrupt the open before it is done; that is no refusal, so it is tried again.
    do {
        folder = folders.OpenFolder(AT_FDCWD, path, O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOCTTY);
    } while (folder < 0 && errno == EINTR);
    if (folder < 0) {
        // Kept at once, since building the text below may change errno.
        const int error = errno;
        if (error == ENOTDIR) {
            return FreeSpacePathRefusal{
                Args(Tr("Not wiped: %1 is not a folder. Give a folder on the file system whose "
                        "free space is to be wiped."),
                     {shown})};
        }
        // TRANSLATORS: %1 is the folder, %2 the system's reason.
        return FreeSpacePathRefusal{Args(Tr("Not wiped: %1: %2"), {shown, std::strerror(error)})};
    }
    // Closes the folder on every way out; the facts join it once they are complete.
    FreeSpaceTarget target(folder, path, {});
    FreeSpaceFacts& facts = target.facts_;
    std::vector<MountEntry> table;
    // A copy of the entry, used after the try block together with the table.
    std::optional<MountEntry> mount;
    try {
        table = ReadMountTable();
        const StorageFacts storage = GatherStorageFacts(folder);
        facts.FileSystem = storage.FileSystem;
        facts.OnFlash = storage.OnFlash;
        // The mount table's type replaces the one from the storage facts, which stands only when
        // the mount is not found.
        if (const MountEntry* found = MountOf(table, folder)) {
            mount = *found;
            facts.MountPoint = mount->MountPoint;
            facts.FileSystem = mount->Type;
            facts.ReadOnly = HasOption(mount->Options, "ro");
        }
        // Without a mount the texts still need a place to name, so the path given stands in.
        if (facts.MountPoint.empty()) {
            facts.MountPoint = path;
        }
        ReadCounts(folder, facts, folders);
    } catch (const std::exception& error) {
        return FreeSpacePathRefusal{Args(Tr("Not wiped: %1: %2"), {shown, error.what()})};
    }
    facts.Root = ::geteuid() == 0;
    if (facts.FileSystem == "ext2" || facts.FileSystem == "ext3" || facts.FileSystem == "ext4") {
        facts.KeepsBlocksForRoot = true;
        // Left false for root, who has the reserve anyway. Without a mount entry there are no
        // options to read, and the reserve counts as not granted.
        facts.ReserveGranted =
            !facts.Root && mount && GrantsReserve(mount->Options, ::geteuid(), Groups());
    }
    if (mount) {
        AddOuterStorage(table, *mount, facts);
        if (facts.KeepsBlocksForRoot) {
            facts.ReservedClustersFile = Ext4ReservedClustersFile(*mount);
        }
    }
    if (facts.FileSystem == "btrfs") {
        facts.Snapshots = CountBtrfsSnapshots(folder);
    }
    if (const auto refusal = JudgeFreeSpace(facts)) {
        return FreeSpacePathRefusal{FreeSpaceRefusalText(*refusal, facts)};
    }
    // Moved into the result, so the local target's destructor finds -1 and leaves the folder open
    // for the caller.
    return target;
}

}  // namespace velloran
