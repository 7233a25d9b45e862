#pragma once

// What the program knows about each kind of file system, in one table: the kernel's name for it,
// the number statfs reports for it, and how it stores a file's data.

#include <cstdint>
#include <span>
#include <string_view>

namespace velloran {

enum class FileSystemKind {
    // Writes a file's data back over the blocks it already has.
    InPlace,
    // Writes changed data to new blocks and leaves the old ones as they were (btrfs without
    // chattr +C on the file is one).
    CopyOnWrite,
    // Appends every change to a log and cleans up the old places later.
    LogStructured,
    // Keeps its files in memory: no device under it and no map of where data lies. In place
    // unless pages can be swapped out (tmpfs).
    Memory,
    // The data lives on another machine, or the host of a virtual machine.
    Network,
    // Run by a program (FUSE) that nobody on this side can see into.
    UserSpace,
    // Layers other file systems; where writes go depends on the layers.
    Overlay,
    // The kernel's controls and reports, not stored data: writing one of its files changes the
    // running system and overwrites nothing.
    KernelInterface,
};

struct FileSystemInfo {
    // The kernel's name, as /proc/self/mountinfo lists it.
    std::string_view Name;
    // What statfs reports in f_type; 0 for a name that shares its number with another row (ext2
    // and ext3 report ext4's).
    std::uint64_t Magic;
    FileSystemKind Kind;
    // Can journal file data as well as its own records (data=journal, chattr +j).
    bool CanJournalData = false;
};

// Every row of the table.
std::span<const FileSystemInfo> KnownFileSystems();

// The row for a file system by its kernel name; every "fuse.<name>" is the fuse row. Null for a
// name the table does not know.
const FileSystemInfo* FileSystemNamed(std::string_view name);

// The row for the number statfs reports; null for a number the table does not know.
const FileSystemInfo* FileSystemWithMagic(std::uint64_t magic);

}  // namespace velloran
