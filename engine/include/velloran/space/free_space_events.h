#pragma once

// What a free-space wipe tells its front ends, as data: which phase of which pass, how much of the
// free space is written, how the wipe ended and, when it failed, at which step, in which system
// call, where and with which errno. Each front end words it through free_space_texts.h, so that no
// front end reads an engine sentence back and a translation changes words only.

#include <cstdint>
#include <optional>
#include <string>

namespace velloran {

// What a pass of the wipe is doing.
enum class FreeSpacePhase {
    // Large writes into the fill file, until the file system answers "no space".
    Filling,
    // Block by block into what the large writes could not take.
    FillingTail,
    // Small files into the room a file system keeps back from one large file.
    SmallFiles,
    // Handing everything written to the disk, so that the release frees written blocks.
    Flushing,
    // Closing the fill files and waiting for the file system to record their blocks as free.
    Releasing,
    // After the last pass: telling the disk which blocks are free (FITRIM).
    Trimming,
};

// How far the wipe is: sent after every large write and as a pass enters a phase.
struct FreeSpaceProgress {
    FreeSpacePhase Phase = FreeSpacePhase::Filling;
    // The pass under way, 1 to Passes.
    std::int32_t Pass = 0;
    std::int32_t Passes = 0;
    // Bytes this pass has written, and the bytes it could fill as measured before it began.
    std::uint64_t Written = 0;
    std::uint64_t Fillable = 0;
    // The file system has answered "no space" in this pass: the disk is full until the release.
    bool DiskFull = false;
    // The share of the whole wipe that is done, 0 to 1.
    double Fraction = 0;
    // Written against Fillable in whole per cent, at most 100.
    int Percent = 0;
};

enum class WipeEnding { Completed, Stopped, Failed };

enum class TrimOutcome { NotAsked, Trimmed, NeedsRoot, NotSupported, Failed };

// Which step of the wipe failed.
enum class FreeSpaceStep {
    // The passes or the pattern were out of range; nothing was written.
    Settings,
    // Reading the file system's block counts.
    ReadCounts,
    // Making a fill file.
    MakeFillFile,
    // No fill file could be made because the file system has no free inode left.
    NoFreeInode,
    // Writing the mark into a fill file that has a name for a moment.
    MarkFillFile,
    // Removing that name.
    RemoveFillName,
    // Writing the fill file.
    WriteFillFile,
    // Writing a small fill file.
    WriteSmallFile,
    // Flushing the fill file to the disk, and the small ones with it.
    FlushFillFile,
    FlushFillFiles,
    // Writing the file system's pending changes (syncfs).
    SyncFileSystem,
    // Anything else; Reason says what.
    Other,
};

// The failure that ended a wipe: what was being done, where, and the system's answer.
struct FreeSpaceFailure {
    FreeSpaceStep Step = FreeSpaceStep::Other;
    // The pass under way (0 before the first began) of Passes.
    std::int32_t Pass = 0;
    std::int32_t Passes = 0;
    // The system call that failed ("pwrite", "fdatasync", "syncfs", ...); empty for the engine's
    // own reasons.
    std::string Operation;
    // The file offset that call worked at, where it has one.
    std::optional<std::int64_t> Offset;
    // The errno value; 0 for the engine's own reasons.
    int Errno = 0;
    // The system's description of Errno (as strerror gives it), or the engine's own reason.
    std::string Reason;
    // After the failure, the file system's pending changes could not be written either: that
    // call's errno value; 0 when it went well.
    int ReleaseErrno = 0;
};

// The end of a wipe, sent once, after every fill file is released. A front end shows the bar
// full for Completed, empty for Failed, and leaves it where it was for Stopped.
struct FreeSpaceEnd {
    WipeEnding Ending = WipeEnding::Failed;
    // The pass that was running when the wipe ended; the last one after a complete wipe.
    std::int32_t Pass = 0;
    std::int32_t Passes = 0;
    // Failed: where and why.
    FreeSpaceFailure Failure;
};

}  // namespace velloran
