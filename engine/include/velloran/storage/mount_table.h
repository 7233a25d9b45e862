#pragma once

// Reading the kernel's table of mounts (/proc/self/mountinfo), one line per mount.

#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velloran {

struct MountEntry {
    // The mount's id, as statx reports it for files on this mount (STATX_MNT_ID).
    std::uint64_t Id = 0;
    // The device number of the file system; 0:N for file systems without one of their own.
    std::uint32_t Major = 0, Minor = 0;
    // The folder of the file system that is mounted ("/" unless a bind mount of a subfolder).
    std::string Root;
    std::string MountPoint;
    // The file system type as the kernel names it: "ext4", "btrfs", "fuse.sshfs", ...
    std::string Type;
    // What was mounted: a device path such as "/dev/sda1", or whatever the file system was given.
    std::string Source;
    // The mount's own options followed by the file system's, each one undone of the kernel's
    // escapes ("data=journal", "upperdir=/x", ...).
    std::vector<std::string> Options;
};

// One line of /proc/self/mountinfo, without its newline. The kernel writes spaces, tabs,
// newlines, backslashes (and, inside option values, commas and equals signs) as a backslash and
// three octal digits; they come back as the characters. Returns nothing for a line that does not
// have the kernel's shape.
std::optional<MountEntry> ParseMountInfoLine(std::string_view line);

// Every mount of the calling process's view, in the kernel's order (a later mount over the same
// folder comes after the one it hides). Empty when the table cannot be read.
std::vector<MountEntry> ReadMountTable();

// The value of the option "name=value" in options, or nothing when it is not there.
std::optional<std::string> OptionValue(const std::vector<std::string>& options,
                                       std::string_view name);

// The block device a mount was made from, if it has one: its source when that is a device node,
// else its device numbers unless the file system has no device of its own (major number 0).
std::optional<dev_t> BlockDeviceOf(const MountEntry& mount);

}  // namespace velloran
