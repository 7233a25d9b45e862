#pragma once

// What the system says about the storage under an open file: the facts that decide whether an
// overwrite reaches the blocks that held the old contents. GatherStorageFacts is the one place
// that asks /proc, /sys and the file system's ioctls; ClassifyStorage (storage_verdict.h) judges
// the facts without touching anything, so every judgement can be tested with a plain value.

#include <optional>
#include <string>
#include <vector>

namespace velloran {

struct StorageFacts {
    // The kernel's name of the file system that holds the file's data ("ext4", "btrfs",
    // "tmpfs", "fuse.sshfs", ...); for a file on an overlay, that of the upper layer, which is
    // where writes go. Empty when it cannot be found.
    std::string FileSystem;
    // The options of the mount that holds the data, as mountinfo lists them; for ext3 and ext4
    // also the data mode the file system took from its superblock, which mountinfo leaves out
    // (/proc/fs/ext4/DEVICE/options: "data=journal").
    std::vector<std::string> MountOptions;
    // The file's attribute flags, where the file system keeps them: no copy-on-write
    // (chattr +C), data journaling (chattr +j).
    std::optional<bool> NoCopyOnWrite;
    std::optional<bool> JournalsData;
    bool OnOverlay = false;
    // On an overlay: a copy of the file is in a lower layer (the file was never copied up, or it
    // was and the lower original stays). Unset when the layers cannot be looked at.
    std::optional<bool> InLowerLayer;
    // Some block device at the bottom of the file system (through partitions, device-mapper and
    // loop devices) is non-rotational. Unset without a block device or when sysfs cannot tell.
    std::optional<bool> OnFlash;
    // Some swap area is in use, so pages of a memory file system may have been written out.
    bool SwapActive = false;
    // From the file's extent map before the run: blocks shared with another file or a snapshot;
    // data kept inline in the file system's records. Unset when the map cannot be read.
    std::optional<bool> SharedBlocks;
    std::optional<bool> InlineData;
    // When the file system lies in an image file through a loop device: the facts about that
    // image file, whose own storage keeps whatever the image's blocks ever held.
    std::vector<StorageFacts> BackingFiles;
};

// Gathers the facts for the open file fd. Never throws: what cannot be found stays unset or
// empty, which the classifier reads as "cannot tell". Flushes the file's data (reading its
// extent map settles delayed allocations). The image file under a loop device is looked at the
// same way, down to a few levels.
StorageFacts GatherStorageFacts(int fd);

// While one is alive, GatherStorageFacts on the same thread learns what belongs to a whole file
// system once and looks it up by the file's mount afterwards: the mount table, the mount's
// options (with ext4's data mode), the device under it and its disk (flash, a loop device's image
// file) and the swap list. What belongs to the file itself (its flags, its extent map, its place
// in an overlay's layers) is still asked for every file. A job of a hundred thousand small files
// would otherwise read /proc and /sys a few hundred thousand times for the same answers.
//
// A file on another file system is found by its own mount id (statx), which a mount keeps for
// its life and a new mount never shares; any change to the mount table (a mount, an unmount, a
// remount with other options) is seen through the kernel's change signal on
// /proc/self/mountinfo, and everything learned is forgotten then. The swap list is read once for
// the memo's life. A memo made while another is alive on the thread leaves that one in charge.
class StorageFactsMemo {
public:
    StorageFactsMemo();
    ~StorageFactsMemo();
    StorageFactsMemo(const StorageFactsMemo&) = delete;
    StorageFactsMemo& operator=(const StorageFactsMemo&) = delete;

    struct State;

private:
    State* state_ = nullptr;
};

}  // namespace velloran
