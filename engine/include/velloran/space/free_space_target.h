#pragma once

// The file system whose free space is to be wiped: found from any folder on it, judged before
// anything is written, and held open by that folder for the whole wipe.
//
// The space folder sits beside target/: it uses text, fill, storage and target's folder
// operations, and only the front ends use it.

#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "velloran/target/folder_operations.h"

namespace velloran {

// What the system says about the file system under a folder; JudgeFreeSpace reads only this.
struct FreeSpaceFacts {
    // The kernel's name of the file system ("ext4", "btrfs", "tmpfs", "fuse.sshfs", ...).
    std::string FileSystem;
    // Where it is mounted, as the mount table gives it.
    std::string MountPoint;
    // The mount, or the file system under it, takes no writes.
    bool ReadOnly = false;
    // statvfs: the size of a counted block, all blocks, free blocks, and the free blocks an
    // ordinary user may fill (ext4 keeps the difference for root).
    std::uint64_t BlockSize = 0;
    std::uint64_t TotalBlocks = 0;
    std::uint64_t FreeBlocks = 0;
    std::uint64_t AvailableBlocks = 0;
    // The wipe runs with the right to fill the blocks kept for root.
    bool Root = false;
    // The file system keeps blocks that only root, and the user or group its superblock names
    // (ext2, ext3, ext4: resuid, resgid), may fill; the gap between free and available blocks
    // of any other file system is its own bookkeeping, not room kept for root.
    bool KeepsBlocksForRoot = false;
    // The user running the wipe, or one of its groups, is the one allowed those blocks.
    bool ReserveGranted = false;
    // ext4: the file in sysfs that holds the clusters it keeps back from every writer, root too
    // (reserved_clusters, 2% of the file system up to 4096 clusters); empty elsewhere.
    std::string ReservedClustersFile;
    // The disk under the file system is flash; unset when it cannot be told.
    std::optional<bool> OnFlash;
    // btrfs: the snapshots found on the file system, or unset when they cannot be looked for
    // (only root may search the file system's trees).
    std::optional<std::uint64_t> Snapshots;
    // When the file system lies in an image file (a loop device) on storage that keeps the
    // image's old blocks (copy on write, as the overwrite's storage verdict judges it): the image
    // file, and the file system that holds it with its mount point. Empty otherwise.
    std::string OuterImage;
    std::string OuterFileSystem;
    std::string OuterMountPoint;

    // The bytes the wipe can fill: the available blocks, and on a file system that keeps blocks
    // for root also those when the user may fill them.
    std::uint64_t FillableBytes() const;
    // The bytes kept for root that this user's wipe leaves out; 0 when the user may fill them
    // or the file system keeps none.
    std::uint64_t LeftOutBytes() const;
};

// Whether the mount options (ext4 lists the superblock's resuid and resgid there when they are
// not root's) give the blocks kept for root to user uid or to one of groups as well. Pure.
bool GrantsReserve(const std::vector<std::string>& mountOptions, uid_t uid,
                   const std::vector<gid_t>& groups);

// Why a file system is refused, before anything is written.
enum class FreeSpaceRefusal {
    // tmpfs, ramfs: memory, which has no free blocks that keep old contents.
    Memory,
    // The data lives on another machine: its free space is that machine's.
    Network,
    // A program in user space decides where the data goes.
    UserSpace,
    // proc, sysfs and the like: no data blocks at all.
    Pseudo,
    // An overlay: its writes land on the file system under its upper folder.
    Overlay,
    ReadOnly,
};

// Judges the facts. Pure. Nothing when the file system's free space can be wiped.
std::optional<FreeSpaceRefusal> JudgeFreeSpace(const FreeSpaceFacts& facts);

// The message for a refusal, naming the file system and its mount point (shown safely).
std::string FreeSpaceRefusalText(FreeSpaceRefusal refusal, const FreeSpaceFacts& facts);

// The refusal of a path: its message, ready for the user.
struct FreeSpacePathRefusal {
    std::string Message;
};

// A folder opened for the wipe. Owns the folder's descriptor; the wipe creates its fill files in
// that folder, through the descriptor, so a name swapped after the check does not move the wipe.
class FreeSpaceTarget {
public:
    FreeSpaceTarget(int folder, std::string path, FreeSpaceFacts facts);
    ~FreeSpaceTarget();
    FreeSpaceTarget(FreeSpaceTarget&& other) noexcept;
    FreeSpaceTarget& operator=(FreeSpaceTarget&&) = delete;
    FreeSpaceTarget(const FreeSpaceTarget&) = delete;
    FreeSpaceTarget& operator=(const FreeSpaceTarget&) = delete;

    int Folder() const { return folder_; }
    // The path as the user gave it.
    const std::string& Path() const { return path_; }
    const FreeSpaceFacts& Facts() const { return facts_; }
    // Reads the block counts again (fstatvfs, through folders). Throws std::system_error when it
    // cannot.
    void RefreshCounts(FolderOperations& folders = SystemFolderOperations());

private:
    friend std::variant<FreeSpaceTarget, FreeSpacePathRefusal> OpenFreeSpaceTarget(
        const std::string& path, FolderOperations& folders);

    int folder_ = -1;
    std::string path_;
    FreeSpaceFacts facts_;
};

// Opens the folder path (links followed: any folder on the file system will do), gathers its
// facts and judges them. A missing path, one that is not a folder, and a refused file system
// each give a refusal whose message names the path or the mount point; so does a folder that
// cannot be opened or whose counts cannot be read, with the system's reason. The folder is opened
// and its counts read through folders. Writes nothing and never throws.
std::variant<FreeSpaceTarget, FreeSpacePathRefusal> OpenFreeSpaceTarget(
    const std::string& path, FolderOperations& folders = SystemFolderOperations());

}  // namespace velloran
