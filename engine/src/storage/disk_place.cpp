#include "velloran/storage/disk_place.h"

#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <optional>

namespace velloran {

namespace {

namespace fs = std::filesystem;

// Device-mapper over device-mapper over a partition is usual; a chain this deep is not.
constexpr int kMaxDeviceDepth = 8;

// The first line of a sysfs file without the blanks sysfs pads some values with; empty when the
// file is not there.
std::string SysfsValue(const fs::path& path) {
    std::ifstream in(path);
    std::string line;
    std::getline(in, line);
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
    while (!line.empty() && blank(line.back())) {
        line.pop_back();
    }
    const auto first = std::find_if_not(line.begin(), line.end(), blank);
    return std::string(first, line.end());
}

// Fills the disk's name, model, serial and loop image from the sysfs node of device: a partition
// is its disk's, a device-mapper or md device the first device it sits on.
void AddDiskFacts(dev_t device, PlaceFacts& place) {
    std::error_code error;
    fs::path node = fs::canonical(
        "/sys/dev/block/" + std::to_string(major(device)) + ":" + std::to_string(minor(device)),
        error);
    if (error) {
        return;
    }
    for (int depth = 0; depth < kMaxDeviceDepth; ++depth) {
        if (fs::exists(node / "partition", error)) {
            node = node.parent_path();
        }
        fs::path next;
        for (const auto& slave : fs::directory_iterator(node / "slaves", error)) {
            next = fs::canonical(slave.path(), error);
            break;
        }
        if (next.empty() || error) {
            break;
        }
        node = next;
    }
    place.DiskName = node.filename().string();
    place.DiskModel = SysfsValue(node / "device" / "model");
    place.DiskSerial = SysfsValue(node / "device" / "serial");
    if (place.DiskSerial.empty()) {
        place.DiskSerial = SysfsValue(node / "serial");
    }
    place.LoopBackingFile = SysfsValue(node / "loop" / "backing_file");
}

}  // namespace

PlaceFacts LookUpPlace(std::uint64_t device, const std::vector<MountEntry>& mounts) {
    PlaceFacts place;
    const auto id = static_cast<dev_t>(device);
    place.Major = major(id);
    place.Minor = minor(id);
    // The last mount of the device is the one a path reaches when several are stacked. A btrfs
    // subvolume's files carry a device number of their own that the table does not list, but
    // the subvolume's mounted root carries it too. (Only btrfs mounts are looked at that way: a
    // look at a mount point of a network file system that went away could hang.)
    const auto found = std::find_if(mounts.rbegin(), mounts.rend(), [&](const MountEntry& entry) {
        if (entry.Major == place.Major && entry.Minor == place.Minor) {
            return true;
        }
        struct stat root {};
        return entry.Type == "btrfs" && ::stat(entry.MountPoint.c_str(), &root) == 0 &&
               root.st_dev == id;
    });
    if (found == mounts.rend()) {
        return place;
    }
    place.FileSystem = found->Type;
    place.MountPoint = found->MountPoint;
    if (const std::optional<dev_t> block = BlockDeviceOf(*found)) {
        AddDiskFacts(*block, place);
    }
    return place;
}

}  // namespace velloran
