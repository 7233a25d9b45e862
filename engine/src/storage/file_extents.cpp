/*
 * Asks the kernel through FIEMAP where a file's data lies on its device, and tells from a map
 * taken before a rewrite and one taken after whether the new data went over the old. ReadExtents
 * collects a map in batches and sets Known only once the walk ends without an error.
 * CompareExtents declines to judge maps that are not Known or not settled; otherwise it reports
 * the first outcome that applies, and DescribeExtentChange gives the message for it, or an empty
 * view where there is none.
 */
#include "velloran/storage/file_extents.h"

#include <linux/fiemap.h>
#include <linux/fs.h>
#include <sys/ioctl.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

#include "velloran/text/translation.h"

namespace velloran {

namespace {

// Extents asked for per call: a few kilobytes of buffer, and one call for most files.
constexpr std::uint32_t kExtentsPerCall = 256;

// Flags that mean the extent has no settled place on the device yet.
constexpr std::uint32_t kPlaceUnknown = FIEMAP_EXTENT_UNKNOWN | FIEMAP_EXTENT_DELALLOC;

bool AnyFlag(const ExtentMap& map, std::uint32_t flags) {
    return std::any_of(map.Extents.begin(), map.Extents.end(),
                       [flags](const FileExtent& extent) { return (extent.Flags & flags) != 0; });
}

// The extent of map (sorted by Logical) that holds the file offset, or nullptr for a hole.
const FileExtent* ExtentAt(const ExtentMap& map, std::uint64_t offset) {
    // upper_bound gives the first extent that starts past offset, so only the one before it can
    // hold offset. With extents at 0 and 8192, each 4096 long, offset 5000 picks the first, and
    // 5000 - 0 is not below 4096: a hole.
    const auto after = std::upper_bound(
        map.Extents.begin(), map.Extents.end(), offset,
        [](std::uint64_t value, const FileExtent& extent) { return value < extent.Logical; });
    if (after == map.Extents.begin()) {
        return nullptr;
    }
    const FileExtent& candidate = *std::prev(after);
    // The subtraction cannot wrap, as candidate starts at or before offset; a sum of Logical and
    // Length might.
    return offset - candidate.Logical < candidate.Length ? &candidate : nullptr;
}

// True when every byte that before maps is mapped by after to the same device position.
bool SamePlaces(const ExtentMap& before, const ExtentMap& after) {
    for (const FileExtent& old : before.Extents) {
        const std::uint64_t end = old.Logical + old.Length;
        // The two maps may cut the same blocks into different extents, so this goes by stretches,
        // not by pairs. An old extent of 8192 bytes at 40960 matches two new ones of 4096 at 40960
        // and 45056.
        for (std::uint64_t offset = old.Logical; offset < end;) {
            const FileExtent* now = ExtentAt(after, offset);
            if (now == nullptr ||
                now->Physical + (offset - now->Logical) != old.Physical + (offset - old.Logical)) {
                return false;
            }
            offset = std::min(end, now->Logical + now->Length);
        }
    }
    return true;
}

// True when after maps some byte that before left as a hole.
bool FillsHoles(const ExtentMap& before, const ExtentMap& after) {
    for (const FileExtent& now : after.Extents) {
        const std::uint64_t end = now.Logical + now.Length;
        for (std::uint64_t offset = now.Logical; offset < end;) {
            const FileExtent* old = ExtentAt(before, offset);
            if (old == nullptr) {
                return true;
            }
            offset = std::min(end, old->Logical + old->Length);
        }
    }
    return false;
}

ExtentMap Sorted(ExtentMap map) {
    std::sort(map.Extents.begin(), map.Extents.end(),
              [](const FileExtent& a, const FileExtent& b) { return a.Logical < b.Logical; });
    return map;
}

}  // namespace

ExtentMap ReadExtents(int fd) {
    ExtentMap map;
    // struct fiemap ends in a flexible array of extents; 8-byte words keep the buffer aligned.
    std::vector<std::uint64_t> buffer(
        (sizeof(fiemap) + kExtentsPerCall * sizeof(fiemap_extent)) / sizeof(std::uint64_t) + 1);
    auto* request = reinterpret_cast<fiemap*>(buffer.data());
    std::uint64_t start = 0;
    bool first = true;
    for (;;) {
        // The kernel answers in the same buffer, so the last batch has to be cleared out before
        // the struct serves as a request again.
        std::fill(buffer.begin(), buffer.end(), 0);
        request->fm_start = start;
        request->fm_length = FIEMAP_MAX_OFFSET - start;
        // Syncing once settles every delayed allocation; later calls read the same state.
        request->fm_flags = first ? FIEMAP_FLAG_SYNC : 0;
        request->fm_extent_count = kExtentsPerCall;
        first = false;
        if (::ioctl(fd, FS_IOC_FIEMAP, request) != 0) {
            map.Problem = std::strerror(errno);
            map.Extents.clear();
            return map;
        }
        // An empty file, or one that is all hole, ends here and still counts as Known, with no
        // extents.
        if (request->fm_mapped_extents == 0) {
            break;
        }
        bool last = false;
        for (std::uint32_t i = 0; i < request->fm_mapped_extents; ++i) {
            const fiemap_extent& extent = request->fm_extents[i];
            map.Extents.push_back(
                {extent.fe_logical, extent.fe_physical, extent.fe_length, extent.fe_flags});
            last = (extent.fe_flags & FIEMAP_EXTENT_LAST) != 0;
        }
        const FileExtent& back = map.Extents.back();
        // Besides the kernel's end mark, an extent that would not carry start forward ends the
        // walk, or the loop could ask for the same range forever.
        if (last || back.Length == 0 || back.Logical + back.Length <= start) {
            break;
        }
        start = back.Logical + back.Length;
    }
    map.Known = true;
    return map;
}

ExtentChange CompareExtents(const ExtentMap& before, const ExtentMap& after) {
    if (!before.Known || !after.Known || AnyFlag(before, kPlaceUnknown) ||
        AnyFlag(after, kPlaceUnknown)) {
        return ExtentChange::CouldNotCheck;
    }
    // Comes before the comparison of places: inline data lies among the file system's records, so
    // an equal position would not show that the old bytes were overwritten.
    if (AnyFlag(before, FIEMAP_EXTENT_DATA_INLINE) || AnyFlag(after, FIEMAP_EXTENT_DATA_INLINE)) {
        return ExtentChange::KeptInMetadata;
    }
    // ExtentAt searches by halves and needs both maps in order of Logical.
    const ExtentMap old = Sorted(before), now = Sorted(after);
    if (!SamePlaces(old, now)) {
        return ExtentChange::Moved;
    }
    // Reached only when no old byte moved, so a file both moved and shared is reported as Moved.
    if (AnyFlag(old, FIEMAP_EXTENT_SHARED) || AnyFlag(now, FIEMAP_EXTENT_SHARED)) {
        return ExtentChange::Shared;
    }
    return FillsHoles(old, now) ? ExtentChange::HolesFilled : ExtentChange::Unchanged;
}

std::string_view DescribeExtentChange(ExtentChange change) {
    switch (change) {
        case ExtentChange::CouldNotCheck:
            return TrNoop(
                "The file system could not say where it wrote the new data, so Velloran "
                "could not check that the old contents were overwritten.");
        case ExtentChange::KeptInMetadata:
            return TrNoop(
                "The file is small enough that the file system keeps it inside its own "
                "records, which it writes anew or copies to its journal; the old "
                "contents may still be on the disk.");
        case ExtentChange::Moved:
            return TrNoop(
                "The file system wrote the new data to other blocks; the old contents "
                "may still be on the disk, in the blocks the file used before.");
        case ExtentChange::Shared:
            return TrNoop(
                "Some of the file's blocks are shared with another file or a snapshot, "
                "which keeps the old contents; they may still be on the disk.");
        case ExtentChange::HolesFilled:
        case ExtentChange::Unchanged:
            break;
    }
    return {};
}

}  // namespace velloran
