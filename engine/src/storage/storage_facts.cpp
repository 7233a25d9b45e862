#include "velloran/storage/storage_facts.h"

#include <fcntl.h>
#include <linux/fiemap.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string_view>

#include "velloran/storage/file_extents.h"
#include "velloran/storage/file_systems.h"
#include "velloran/storage/mount_table.h"

namespace velloran {

namespace {

namespace fs = std::filesystem;

// Loop devices over files on loop devices are possible; a chain this deep is not a real set-up.
constexpr int kMaxDeviceDepth = 8;

// The name of the file system statfs reports, for when the mount table cannot be read; empty for
// one the table does not know.
std::string NameOfMagic(std::uint64_t magic) {
    const FileSystemInfo* info = FileSystemWithMagic(magic);
    return info ? std::string(info->Name) : std::string();
}

std::string ReadFirstLine(const fs::path& path) {
    std::ifstream in(path);
    std::string line;
    std::getline(in, line);
    return line;
}

std::optional<std::uint64_t> MountIdOf(int dirFd, const char* path, int flags) {
    struct statx info {};
    if (::statx(dirFd, path, flags, STATX_MNT_ID, &info) != 0 ||
        (info.stx_mask & STATX_MNT_ID) == 0) {
        return std::nullopt;
    }
    return info.stx_mnt_id;
}

const MountEntry* FindById(const std::vector<MountEntry>& table, std::optional<std::uint64_t> id) {
    if (!id) {
        return nullptr;
    }
    const auto found = std::find_if(table.begin(), table.end(),
                                    [&](const MountEntry& entry) { return entry.Id == *id; });
    return found == table.end() ? nullptr : &*found;
}

// The mount that holds the open file: by mount id, or else the last mount of its device.
const MountEntry* MountOfFd(const std::vector<MountEntry>& table, int fd) {
    if (const MountEntry* entry = FindById(table, MountIdOf(fd, "", AT_EMPTY_PATH))) {
        return entry;
    }
    struct stat info {};
    if (::fstat(fd, &info) != 0) {
        return nullptr;
    }
    const auto found = std::find_if(table.rbegin(), table.rend(), [&](const MountEntry& entry) {
        return entry.Major == major(info.st_dev) && entry.Minor == minor(info.st_dev);
    });
    return found == table.rend() ? nullptr : &*found;
}

const MountEntry* MountOfPath(const std::vector<MountEntry>& table, const std::string& path) {
    return FindById(table, MountIdOf(AT_FDCWD, path.c_str(), 0));
}

// The block device a mount was made from, if it has one.
std::optional<dev_t> BlockDeviceOf(const MountEntry& mount) {
    struct stat info {};
    if (mount.Source.starts_with('/') && ::stat(mount.Source.c_str(), &info) == 0 &&
        S_ISBLK(info.st_mode)) {
        return info.st_rdev;
    }
    // File systems without a device of their own have major number 0 (btrfs has one per
    // subvolume, which names no device).
    if (mount.Major != 0) {
        return makedev(mount.Major, mount.Minor);
    }
    return std::nullopt;
}

std::optional<bool> IsOnFlash(const std::vector<MountEntry>& table, dev_t device, int depth);

// Whether any of the devices a device-mapper or md device sits on is flash.
std::optional<bool> AnySlaveOnFlash(const std::vector<MountEntry>& table, const fs::path& slaves,
                                    int depth) {
    std::optional<bool> answer;
    std::error_code error;
    for (const auto& slave : fs::directory_iterator(slaves, error)) {
        const std::string numbers = ReadFirstLine(slave.path() / "dev");
        unsigned deviceMajor = 0, deviceMinor = 0;
        if (std::sscanf(numbers.c_str(), "%u:%u", &deviceMajor, &deviceMinor) != 2) {
            return std::nullopt;
        }
        const std::optional<bool> flash =
            IsOnFlash(table, makedev(deviceMajor, deviceMinor), depth + 1);
        if (!flash) {
            return std::nullopt;
        }
        answer = answer.value_or(false) || *flash;
    }
    return answer;
}

std::optional<bool> IsOnFlash(const std::vector<MountEntry>& table, dev_t device, int depth) {
    if (depth > kMaxDeviceDepth) {
        return std::nullopt;
    }
    std::error_code error;
    fs::path node = fs::canonical(
        "/sys/dev/block/" + std::to_string(major(device)) + ":" + std::to_string(minor(device)),
        error);
    if (error) {
        return std::nullopt;
    }
    // A partition's queue settings are its disk's, one folder up.
    if (fs::exists(node / "partition", error)) {
        node = node.parent_path();
    }
    // A loop device's own queue says rotational whatever holds its file; ask that file's device.
    if (fs::exists(node / "loop" / "backing_file", error)) {
        std::string backing = ReadFirstLine(node / "loop" / "backing_file");
        const MountEntry* mount = MountOfPath(table, backing);
        const std::optional<dev_t> below = mount ? BlockDeviceOf(*mount) : std::nullopt;
        return below ? IsOnFlash(table, *below, depth + 1) : std::nullopt;
    }
    if (!fs::is_empty(node / "slaves", error) && !error) {
        return AnySlaveOnFlash(table, node / "slaves", depth);
    }
    const std::string rotational = ReadFirstLine(node / "queue" / "rotational");
    if (rotational == "0" || rotational == "1") {
        return rotational == "0";
    }
    return std::nullopt;
}

// The folders of an overlay's lower layers, from its options: "lowerdir=a:b" (colons inside a
// folder name written as "\:"), or one "lowerdir+=" or "datadir+=" option per folder.
std::vector<std::string> LowerLayers(const std::vector<std::string>& options) {
    std::vector<std::string> layers;
    if (const auto list = OptionValue(options, "lowerdir")) {
        std::string current;
        for (std::size_t i = 0; i < list->size(); ++i) {
            const char c = (*list)[i];
            if (c == '\\' && i + 1 < list->size()) {
                current += (*list)[++i];
            } else if (c == ':') {
                layers.push_back(std::move(current));
                current.clear();
            } else {
                current += c;
            }
        }
        layers.push_back(std::move(current));
    }
    for (const std::string& option : options) {
        for (const std::string_view prefix : {"lowerdir+=", "datadir+="}) {
            if (option.starts_with(prefix)) {
                layers.push_back(option.substr(prefix.size()));
            }
        }
    }
    return layers;
}

// The file's path inside the overlay's own tree ("/dir/name"), from the name the process table
// gives the descriptor.
std::optional<std::string> PathInsideMount(int fd, const MountEntry& mount) {
    std::error_code error;
    std::string path = fs::read_symlink("/proc/self/fd/" + std::to_string(fd), error).string();
    constexpr std::string_view kDeleted = " (deleted)";
    if (error || path.ends_with(kDeleted)) {
        return std::nullopt;
    }
    std::string relative;
    if (mount.MountPoint == "/") {
        relative = path;
    } else if (path.starts_with(mount.MountPoint + "/")) {
        relative = path.substr(mount.MountPoint.size());
    } else {
        return std::nullopt;
    }
    return mount.Root == "/" ? relative : mount.Root + relative;
}

bool Exists(const std::string& path) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0;
}

void AddOverlayFacts(int fd, const std::vector<MountEntry>& table, const MountEntry& overlay,
                     StorageFacts& facts) {
    facts.OnOverlay = true;
    const std::optional<std::string> upper = OptionValue(overlay.Options, "upperdir");
    if (const auto relative = PathInsideMount(fd, overlay)) {
        const std::vector<std::string> lowers = LowerLayers(overlay.Options);
        facts.InLowerLayer =
            !upper || !Exists(*upper + *relative) ||
            std::any_of(lowers.begin(), lowers.end(),
                        [&](const std::string& lower) { return Exists(lower + *relative); });
    }
    // Writes land in the upper layer: its file system and device are what the pass reaches.
    const MountEntry* upperMount = upper ? MountOfPath(table, *upper) : nullptr;
    if (upperMount != nullptr) {
        facts.FileSystem = upperMount->Type;
        facts.MountOptions = upperMount->Options;
        if (const auto device = BlockDeviceOf(*upperMount)) {
            facts.OnFlash = IsOnFlash(table, *device, 0);
        }
    }
}

bool AnySwapInUse() {
    std::ifstream in("/proc/swaps");
    std::string line;
    int lines = 0;
    while (std::getline(in, line)) {
        ++lines;
    }
    // The first line is the column headings.
    return lines > 1;
}

}  // namespace

StorageFacts GatherStorageFacts(int fd) {
    StorageFacts facts;
    try {
        const std::vector<MountEntry> table = ReadMountTable();
        const MountEntry* mount = MountOfFd(table, fd);
        struct statfs info {};
        const std::string byMagic =
            ::fstatfs(fd, &info) == 0 ? NameOfMagic(static_cast<std::uint64_t>(info.f_type)) : "";
        facts.FileSystem = mount != nullptr ? mount->Type : byMagic;
        if (mount != nullptr) {
            facts.MountOptions = mount->Options;
        }

        int flags = 0;
        if (::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0) {
            facts.NoCopyOnWrite = (flags & FS_NOCOW_FL) != 0;
            facts.JournalsData = (flags & FS_JOURNAL_DATA_FL) != 0;
        }

        if (byMagic == "overlay" || facts.FileSystem == "overlay") {
            if (mount != nullptr) {
                AddOverlayFacts(fd, table, *mount, facts);
            } else {
                facts.OnOverlay = true;
            }
        } else if (mount != nullptr) {
            if (const auto device = BlockDeviceOf(*mount)) {
                facts.OnFlash = IsOnFlash(table, *device, 0);
            }
        }
        facts.SwapActive = AnySwapInUse();

        const ExtentMap extents = ReadExtents(fd);
        if (extents.Known) {
            const auto any = [&](std::uint32_t flag) {
                return std::any_of(extents.Extents.begin(), extents.Extents.end(),
                                   [&](const FileExtent& e) { return (e.Flags & flag) != 0; });
            };
            facts.SharedBlocks = any(FIEMAP_EXTENT_SHARED);
            facts.InlineData = any(FIEMAP_EXTENT_DATA_INLINE);
        }
    } catch (...) {
        // Whatever was found so far stands; the rest stays unknown.
    }
    return facts;
}

}  // namespace velloran
