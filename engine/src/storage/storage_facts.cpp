#include "velloran/storage/storage_facts.h"

#include <fcntl.h>
#include <linux/fiemap.h>
#include <linux/fs.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/sysmacros.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string_view>
#include <utility>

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

// The mount that holds the open file fd, whose mount id is id: by that id, or else the last mount
// of its device.
const MountEntry* MountOfFd(const std::vector<MountEntry>& table, int fd,
                            std::optional<std::uint64_t> id) {
    if (const MountEntry* entry = FindById(table, id)) {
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

std::optional<bool> IsOnFlash(const std::vector<MountEntry>& table, dev_t device, int depth);

fs::path SysfsNode(dev_t device, std::error_code& error) {
    return fs::canonical(
        "/sys/dev/block/" + std::to_string(major(device)) + ":" + std::to_string(minor(device)),
        error);
}

// The sysfs folder of the disk a block device is, or is a partition of: a partition's queue and
// loop settings are its disk's, one folder up.
std::optional<fs::path> DiskNode(dev_t device) {
    std::error_code error;
    fs::path node = SysfsNode(device, error);
    if (error) {
        return std::nullopt;
    }
    if (fs::exists(node / "partition", error)) {
        node = node.parent_path();
    }
    return node;
}

// The image file the loop device whose disk folder is disk reads and writes, if it is one.
std::optional<std::string> BackingFile(const fs::path& disk) {
    std::error_code error;
    if (!fs::exists(disk / "loop" / "backing_file", error)) {
        return std::nullopt;
    }
    return ReadFirstLine(disk / "loop" / "backing_file");
}

// The image file a loop device (or a partition of one) reads and writes, if the device is one.
std::optional<std::string> LoopBackingFile(dev_t device) {
    const std::optional<fs::path> disk = DiskNode(device);
    return disk ? BackingFile(*disk) : std::nullopt;
}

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
    const std::optional<fs::path> disk = DiskNode(device);
    if (!disk) {
        return std::nullopt;
    }
    const fs::path& node = *disk;
    // A loop device's own queue says rotational whatever holds its file; ask that file's device.
    if (const std::optional<std::string> backing = BackingFile(node)) {
        const MountEntry* mount = MountOfPath(table, *backing);
        const std::optional<dev_t> below = mount ? BlockDeviceOf(*mount) : std::nullopt;
        return below ? IsOnFlash(table, *below, depth + 1) : std::nullopt;
    }
    std::error_code error;
    if (!fs::is_empty(node / "slaves", error) && !error) {
        return AnySlaveOnFlash(table, node / "slaves", depth);
    }
    const std::string rotational = ReadFirstLine(node / "queue" / "rotational");
    if (rotational == "0" || rotational == "1") {
        return rotational == "0";
    }
    return std::nullopt;
}

// A layer folder as the overlay's options give it: the mount takes a backslash before any
// character as that character ("\," for a comma, "\:" for a colon), and mountinfo shows the
// option as it was given.
std::string UnescapeLayer(std::string_view text) {
    std::string folder;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\\' && i + 1 < text.size()) {
            ++i;
        }
        folder += text[i];
    }
    return folder;
}

// The folders of an overlay's lower layers, from its options: "lowerdir=a:b" (colons inside a
// folder name written as "\:"), or one "lowerdir+=" or "datadir+=" option per folder.
std::vector<std::string> LowerLayers(const std::vector<std::string>& options) {
    std::vector<std::string> layers;
    if (const auto list = OptionValue(options, "lowerdir")) {
        std::size_t start = 0;
        for (std::size_t i = 0; i <= list->size(); ++i) {
            if (i < list->size() && (*list)[i] == '\\') {
                ++i;
            } else if (i == list->size() || (*list)[i] == ':') {
                layers.push_back(UnescapeLayer(std::string_view(*list).substr(start, i - start)));
                start = i + 1;
            }
        }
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
// gives the descriptor. A file bind-mounted on its own is the mount's root.
std::optional<std::string> PathInsideMount(int fd, const MountEntry& mount) {
    std::error_code error;
    std::string path = fs::read_symlink("/proc/self/fd/" + std::to_string(fd), error).string();
    constexpr std::string_view kDeleted = " (deleted)";
    if (error || path.ends_with(kDeleted)) {
        return std::nullopt;
    }
    std::string relative;
    if (path == mount.MountPoint) {
        relative.clear();
    } else if (mount.MountPoint == "/") {
        relative = path;
    } else if (path.starts_with(mount.MountPoint + "/")) {
        relative = path.substr(mount.MountPoint.size());
    } else {
        return std::nullopt;
    }
    if (mount.Root == "/") {
        return relative.empty() ? std::nullopt : std::optional(relative);
    }
    return mount.Root + relative;
}

bool Exists(const std::string& path) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0;
}

std::optional<std::string> Attribute(const std::string& path, const std::string& name) {
    char value[4096];
    const ssize_t size = ::lgetxattr(path.c_str(), name.c_str(), value, sizeof value);
    if (size < 0) {
        return std::nullopt;
    }
    return std::string(value, static_cast<std::size_t>(size));
}

// Where the lower layers keep the file that the upper layer has at relative: the same path, but
// for folders that were renamed in the merged view, whose upper copy names its lower original in
// a redirect attribute (absolute from the layer's root, or a name in the same parent folder).
std::string LowerPathOf(const std::string& upper, const std::string& relative,
                        const std::string& attributes) {
    std::string upperPath = upper, lowerPath;
    std::size_t start = 1;
    for (std::size_t slash; (slash = relative.find('/', start)) != std::string::npos;
         start = slash + 1) {
        const std::string component = relative.substr(start, slash - start);
        upperPath += "/" + component;
        const auto redirect = Attribute(upperPath, attributes + "redirect");
        if (redirect && redirect->starts_with('/')) {
            lowerPath = *redirect;
        } else {
            lowerPath += "/" + (redirect ? *redirect : component);
        }
    }
    return lowerPath + relative.substr(start - 1);
}

// Adds what the overlay's layers say about the file; returns the mount of the upper layer, which
// holds what is written, when it can be found.
const MountEntry* AddOverlayFacts(int fd, const std::vector<MountEntry>& table,
                                  const MountEntry& overlay, StorageFacts& facts) {
    facts.OnOverlay = true;
    const std::optional<std::string> upperOption = OptionValue(overlay.Options, "upperdir");
    const std::optional<std::string> upper =
        upperOption ? std::optional(UnescapeLayer(*upperOption)) : std::nullopt;
    const std::vector<std::string> lowers = LowerLayers(overlay.Options);
    // Folders given relative to the mounting program's folder cannot be found from here.
    const bool layersKnown =
        upper && upper->starts_with('/') &&
        std::all_of(lowers.begin(), lowers.end(),
                    [](const std::string& lower) { return lower.starts_with('/'); });
    const auto relative = PathInsideMount(fd, overlay);
    if (layersKnown && relative) {
        const std::string attributes = std::find(overlay.Options.begin(), overlay.Options.end(),
                                                 "userxattr") != overlay.Options.end()
                                           ? "user.overlay."
                                           : "trusted.overlay.";
        const std::string upperFile = *upper + *relative;
        if (!Exists(upperFile)) {
            // Not copied up yet: the file the user sees is the lower one.
            facts.InLowerLayer = true;
        } else if (Attribute(upperFile, attributes + "origin")) {
            // Copied up, perhaps under another name since; the lower original stays.
            facts.InLowerLayer = true;
        } else {
            const std::string lowerFile = LowerPathOf(*upper, *relative, attributes);
            facts.InLowerLayer =
                std::any_of(lowers.begin(), lowers.end(),
                            [&](const std::string& lower) { return Exists(lower + lowerFile); });
        }
    }
    // Writes land in the upper layer: its file system and device are what the pass reaches.
    const MountEntry* upperMount = upper ? MountOfPath(table, *upper) : nullptr;
    if (upperMount != nullptr) {
        facts.FileSystem = upperMount->Type;
        facts.MountOptions = upperMount->Options;
    }
    return upperMount;
}

// The data mode ext4 took from its superblock's defaults (tune2fs -o journal_data), which
// mountinfo does not list but the file system's own options file does.
void AddExt4DataMode(const MountEntry& mount, StorageFacts& facts) {
    std::error_code error;
    const fs::path node = SysfsNode(makedev(mount.Major, mount.Minor), error);
    if (error) {
        return;
    }
    std::ifstream in(fs::path("/proc/fs/ext4") / node.filename() / "options");
    for (std::string line; std::getline(in, line);) {
        if (line.starts_with("data=")) {
            facts.MountOptions.push_back(line);
        }
    }
}

StorageFacts GatherFacts(int fd, int depth);

// What the device under a mount says, the same for every file on it.
}  // namespace

// What is learned once of one device. Outside the anonymous namespace, as the memo's state (a
// class with a name outside this file) holds it.
struct StorageDeviceFacts {
    // ext4's data mode from its superblock, as further mount options.
    std::vector<std::string> ExtraOptions;
    std::optional<bool> OnFlash;
    std::vector<StorageFacts> BackingFiles;
};

namespace {

// Facts about the device under the mount that holds the data: flash, and the image file of a
// loop device, whose own storage decides as much as the file system in it.
StorageDeviceFacts LearnDeviceFacts(const std::vector<MountEntry>& table, const MountEntry& mount,
                                    int depth) {
    StorageDeviceFacts learned;
    if (mount.Type == "ext4" || mount.Type == "ext3") {
        StorageFacts dataMode;
        AddExt4DataMode(mount, dataMode);
        learned.ExtraOptions = std::move(dataMode.MountOptions);
    }
    const std::optional<dev_t> device = BlockDeviceOf(mount);
    if (!device) {
        return learned;
    }
    learned.OnFlash = IsOnFlash(table, *device, 0);
    const std::optional<std::string> image = LoopBackingFile(*device);
    if (!image || depth >= kMaxDeviceDepth) {
        return learned;
    }
    struct stat info {};
    if (::stat(image->c_str(), &info) != 0 || !S_ISREG(info.st_mode)) {
        return learned;
    }
    const int imageFd =
        ::open(image->c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_NOFOLLOW | O_CLOEXEC);
    if (imageFd < 0) {
        // The image cannot be looked at: its storage is not known.
        learned.BackingFiles.emplace_back();
        return learned;
    }
    learned.BackingFiles.push_back(GatherFacts(imageFd, depth + 1));
    ::close(imageFd);
    return learned;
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

struct StorageFactsMemo::State {
    // /proc/self/mountinfo, kept open for the kernel's signal that the mount table changed;
    // -1 when it could not be opened, and then nothing of the mounts is kept.
    int ChangesFd = -1;
    std::optional<std::vector<MountEntry>> Table;
    std::optional<bool> SwapActive;
    // By mount id and depth below the first file.
    std::map<std::pair<std::uint64_t, int>, StorageDeviceFacts> Devices;

    // Forgets every fact of the mounts when the table changed since the last look. poll answers
    // POLLPRI once per change seen through this descriptor, and nothing without one.
    void ForgetChangedMounts() {
        pollfd changes{ChangesFd, POLLPRI, 0};
        if (ChangesFd >= 0 && ::poll(&changes, 1, 0) == 0) {
            return;
        }
        Table.reset();
        Devices.clear();
    }
};

namespace {

thread_local StorageFactsMemo::State* tMemo = nullptr;

// The mount table: the memo's, read once after each change, or own, read now.
const std::vector<MountEntry>& MountTable(std::vector<MountEntry>& own) {
    if (tMemo == nullptr) {
        own = ReadMountTable();
        return own;
    }
    if (!tMemo->Table) {
        tMemo->Table = ReadMountTable();
    }
    return *tMemo->Table;
}

void AddDeviceFacts(const std::vector<MountEntry>& table, const MountEntry& mount,
                    StorageFacts& facts, int depth) {
    const StorageDeviceFacts* device = nullptr;
    StorageDeviceFacts own;
    if (tMemo != nullptr && tMemo->ChangesFd >= 0) {
        const auto key = std::make_pair(mount.Id, depth);
        auto found = tMemo->Devices.find(key);
        if (found == tMemo->Devices.end()) {
            StorageDeviceFacts learned = LearnDeviceFacts(table, mount, depth);
            found = tMemo->Devices.emplace(key, std::move(learned)).first;
        }
        device = &found->second;
    } else {
        own = LearnDeviceFacts(table, mount, depth);
        device = &own;
    }
    facts.MountOptions.insert(facts.MountOptions.end(), device->ExtraOptions.begin(),
                              device->ExtraOptions.end());
    facts.OnFlash = device->OnFlash;
    facts.BackingFiles = device->BackingFiles;
}

bool SwapInUse() {
    if (tMemo == nullptr) {
        return AnySwapInUse();
    }
    if (!tMemo->SwapActive) {
        tMemo->SwapActive = AnySwapInUse();
    }
    return *tMemo->SwapActive;
}

StorageFacts GatherFacts(int fd, int depth) {
    StorageFacts facts;
    try {
        // Only before the first file: the facts of an image file below it are gathered while
        // the table above is in use.
        if (tMemo != nullptr && depth == 0) {
            tMemo->ForgetChangedMounts();
        }
        const std::optional<std::uint64_t> mountId = MountIdOf(fd, "", AT_EMPTY_PATH);
        // A mount made just after the look for changes is not in the table kept: read it again.
        if (tMemo != nullptr && depth == 0 && tMemo->Table && mountId &&
            FindById(*tMemo->Table, mountId) == nullptr) {
            tMemo->Table.reset();
            tMemo->Devices.clear();
        }
        std::vector<MountEntry> ownTable;
        const std::vector<MountEntry>& table = MountTable(ownTable);
        const MountEntry* mount = MountOfFd(table, fd, mountId);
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

        const MountEntry* dataMount = mount;
        if (byMagic == "overlay" || facts.FileSystem == "overlay") {
            facts.OnOverlay = true;
            dataMount = mount != nullptr ? AddOverlayFacts(fd, table, *mount, facts) : nullptr;
        }
        if (dataMount != nullptr) {
            AddDeviceFacts(table, *dataMount, facts, depth);
        }
        facts.SwapActive = SwapInUse();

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

}  // namespace

StorageFacts GatherStorageFacts(int fd) {
    return GatherFacts(fd, 0);
}

StorageFactsMemo::StorageFactsMemo() {
    if (tMemo != nullptr) {
        return;
    }
    state_ = new State;
    state_->ChangesFd = ::open("/proc/self/mountinfo", O_RDONLY | O_CLOEXEC);
    tMemo = state_;
}

StorageFactsMemo::~StorageFactsMemo() {
    if (state_ == nullptr) {
        return;
    }
    tMemo = nullptr;
    if (state_->ChangesFd >= 0) {
        ::close(state_->ChangesFd);
    }
    delete state_;
}

}  // namespace velloran
