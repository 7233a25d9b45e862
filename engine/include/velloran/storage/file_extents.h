#pragma once

// Where on the device a file's data lies, and whether a pass left it there.
//
// An overwrite only destroys the old contents if the file system writes each pass over the
// blocks that held them. The run reads the file's map of extents before the first pass and after
// each pass's flush, and compares: the same stretch of the file must still sit on the same
// blocks, and no block may be shared with another file or a snapshot that keeps the old version.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace velloran {

// One stretch of the file on the device, as FS_IOC_FIEMAP reports it, in bytes.
struct FileExtent {
    std::uint64_t Logical = 0;
    std::uint64_t Physical = 0;
    std::uint64_t Length = 0;
    // FIEMAP_EXTENT_* flags.
    std::uint32_t Flags = 0;
};

struct ExtentMap {
    // False when the file system could not say where the data lies; Problem then tells why.
    bool Known = false;
    std::string Problem;
    // In the order of the file's bytes; holes of a sparse file have no extent.
    std::vector<FileExtent> Extents;
};

// Flushes the file's data to the device (so that delayed allocations get their blocks) and reads
// its extent map. Never throws: a file system without FS_IOC_FIEMAP, or any error, gives a map
// that is not Known, with the system's description of the error in Problem.
ExtentMap ReadExtents(int fd);

// What a comparison of two maps of the same file found, most telling first.
enum class ExtentChange {
    // A map was not Known, or an extent's place was not yet decided: nothing can be said.
    CouldNotCheck,
    // The data is kept inside the file system's own records (inline), which are written anew
    // or journaled rather than overwritten where they lie.
    KeptInMetadata,
    // Some stretch that held data is on other blocks now, or no longer on any.
    Moved,
    // Some blocks are shared with another file or a snapshot, which keeps the old version.
    Shared,
    // Only holes of a sparse file got blocks; everything that held data stayed where it was.
    HolesFilled,
    Unchanged,
};

// Compares the map taken before a pass with the one taken after it. Pure.
ExtentChange CompareExtents(const ExtentMap& before, const ExtentMap& after);

// True when the change means the old contents may still be on the disk, or it cannot be known.
constexpr bool MayKeepOldContents(ExtentChange change) {
    return change != ExtentChange::HolesFilled && change != ExtentChange::Unchanged;
}

// The sentence that tells the user what a change means; empty for HolesFilled and Unchanged,
// which need no word.
std::string_view DescribeExtentChange(ExtentChange change);

}  // namespace velloran
