#pragma once

// Where a file lies, as the system names it: the file system and mount of its device, and the disk
// at the bottom of the block devices under it (through partitions, device-mapper and md), with
// what sysfs says of that disk. Storage knowledge, read for a job's report.

#include <cstdint>
#include <string>
#include <vector>

#include "velloran/storage/mount_table.h"

namespace velloran {

// Where a file lay: its file system, the mount, and the disk underneath as the system names it.
struct PlaceFacts {
    // The file's device number (st_dev).
    std::uint32_t Major = 0, Minor = 0;
    // Empty when the mount table has no mount of that device.
    std::string FileSystem;
    std::string MountPoint;
    // The kernel's name of the disk at the bottom ("sda", "nvme0n1", "loop0"), through partitions
    // and device-mapper; empty when the file system has no block device (tmpfs, network).
    std::string DiskName;
    // What sysfs says of that disk; empty when it says nothing.
    std::string DiskModel, DiskSerial;
    // For a loop device: the image file it reads and writes.
    std::string LoopBackingFile;
};

// Looks the device up in mounts (ReadMountTable) and sysfs. Never throws: what cannot be found
// stays empty.
PlaceFacts LookUpPlace(std::uint64_t device, const std::vector<MountEntry>& mounts);

}  // namespace velloran
