#pragma once

// Wiping a file system's free space: a file without a name is written with the chosen pattern
// until the file system is full, flushed to the disk and released at once; then small files take
// what is left. Each pass does this anew.
//
// The fill file is made with O_TMPFILE, so it never has a name and the kernel frees it however
// the process ends, SIGKILL included. Where the file system has no O_TMPFILE it gets a hidden name
// (kFillFilePrefix) that is removed again right after it is opened and marked with a token
// (FillFileToken), before anything else is written; only a kill in that moment leaves a file,
// which the next wipe removes first when it can tell that the file is one of its own.
//
// The file system is full from the first "no space" answer until the release. That moment is
// kept short: the writes are handed to the disk as they are made, so that little is left to flush
// once the disk is full. A stop, a failure or a signal between writes releases everything.

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

#include "velloran/fill/fill_buffer.h"
#include "velloran/run/choices.h"
#include "velloran/run/stop_request.h"
#include "velloran/space/free_space_events.h"
#include "velloran/space/free_space_target.h"
#include "velloran/target/folder_operations.h"

namespace velloran {

// The hidden name of a fill file on a file system without O_TMPFILE.
inline constexpr std::string_view kFillFilePrefix = ".velloran-free-space-";

// What the wipe tells the user while it works, as data (free_space_events.h); the window and the
// command line provide it and word it (free_space_texts.h).
class FreeSpaceView {
public:
    virtual ~FreeSpaceView() = default;
    // After every large write, and as a pass enters a phase.
    virtual void Progress(const FreeSpaceProgress& progress) = 0;
    // Once, as the wipe ends, after every fill file is released.
    virtual void Ended(const FreeSpaceEnd& end) = 0;
    // Lets the window handle its events (a Stop button); may return at once.
    virtual void PumpEvents() = 0;
};

struct FreeSpaceResult {
    WipeEnding Ending = WipeEnding::Failed;
    // The pass that was running when the wipe ended; the last one after a complete wipe.
    std::int32_t Pass = 0;
    // Failed: where and why (FreeSpaceFailureReason words it).
    FreeSpaceFailure Failure;
    // The bytes the wipe could fill before the first pass (FreeSpaceFacts::FillableBytes) and
    // the bytes the last pass wrote, large and small files together.
    std::uint64_t FreeBefore = 0;
    std::uint64_t Written = 0;
    std::uint64_t SmallFiles = 0;
    // The longest time, over the passes, from the first "no space" to the release.
    std::chrono::duration<double> LongestFull{0};
    // A quota ended a pass before the disk was full.
    bool QuotaReached = false;
    // Space came free during a pass (another program deleted something) and was not all filled.
    std::uint64_t FreedMeanwhile = 0;
    TrimOutcome Trim = TrimOutcome::NotAsked;
    std::uint64_t TrimmedBytes = 0;
    // Fill files that an earlier wipe, killed at the wrong moment, had left and this one removed.
    int LeftoversRemoved = 0;
};

// Wipes the free space of target's file system with the checked choices (CheckChoices): their
// passes and pattern, and with Trim a discard of the free blocks after the last pass (FITRIM); the
// file job's switches mean nothing here. The pattern's bytes are made on a second thread from
// sources, which hold the choices' custom bytes. Looks at stop between writes. Never throws: a
// failure ends in WipeEnding::Failed with its reason, a stop in WipeEnding::Stopped; either way
// every fill file is released first, and then the view is told the end. Preconditions:
// choices.Passes >= 1, choices.Pattern a fill pattern with its sources ready. The fill files are
// made and named, and the file system flushed, through folders.
FreeSpaceResult WipeFreeSpace(FreeSpaceTarget& target, const Choices& choices, FillSources& sources,
                              FreeSpaceView& view, const StopRequest* stop,
                              FolderOperations& folders = SystemFolderOperations());

// What a named fill file holds before its name is removed: the name, so that a copy under
// another name does not pass for it.
std::string FillFileToken(std::string_view name);

// Whether the entry name in folder is a fill file a wipe of this user left: its name begins with
// kFillFilePrefix, it is a regular file with one link, owned by the effective user, writable by
// no group or other, and it holds its token and nothing else. Never throws.
bool IsLeftoverFillFile(int folder, const std::string& name);

// What RemoveLeftoverFillFiles did: the leftovers it removed, and the errno of the removal that
// kept a proven leftover in place (0 when none did).
struct LeftoverRemoval {
    int Removed = 0;
    int Errno = 0;
};

// Removes what a wipe killed at the wrong moment left in folder: the entries that
// IsLeftoverFillFile proves to be such. Anything else of that name stays. The folder is listed
// and the leftovers removed through folders. A leftover that cannot be removed ends it there with
// that errno; a folder that cannot be listed (to the end) shows no leftover (more), and that is
// all it does. Never throws.
LeftoverRemoval RemoveLeftoverFillFiles(int folder,
                                        FolderOperations& folders = SystemFolderOperations());

}  // namespace velloran
