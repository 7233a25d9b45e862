#pragma once

// The texts of a free-space wipe, shared by the window and the command line: the one wording of
// the wipe's events (free_space_events.h). Lines are ended by LF only.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "velloran/space/free_space_events.h"
#include "velloran/space/free_space_target.h"
#include "velloran/space/free_space_wipe.h"
#include "velloran/text/number_format.h"
#include "velloran/text/translation.h"

namespace velloran {

// In English, as keys of the catalogue: Tr gives them in the user's language.
inline constexpr std::string_view kDiskFullStatus =
    TrNoop("The disk is full; releasing the space...");
inline constexpr std::string_view kWipeStoppedStatus = TrNoop("Stopped.");
inline constexpr std::string_view kWipeFailedStatus = TrNoop("Failed.");
inline constexpr std::string_view kTrimmingStatus = TrNoop("Trimming the free blocks...");
inline constexpr std::string_view kDiskFullWarning = TrNoop(
    "Other programs that write to this disk during the wipe may fail: the disk is full for a "
    "moment before the space is released.");
inline constexpr std::string_view kTrimExplanation = TrNoop(
    "A flash drive writes new data to fresh cells and keeps the old ones out of the file "
    "system's reach; trimming tells the drive which blocks are free, so that it erases those "
    "cells itself.");

// "Wiping free space: pass 1 of 2  -  45%".
std::string WipeProgressText(std::int32_t pass, std::int32_t passes, int percent);

// The status line for progress: WipeProgressText while the disk has room, kDiskFullStatus from
// the first "no space" to the release, kTrimmingStatus while trimming.
std::string FreeSpaceProgressText(const FreeSpaceProgress& progress);

// The status line for the wipe's end, in English (Tr gives it in the user's language):
// kWipeStoppedStatus, kWipeFailedStatus, or empty for a complete wipe, whose closing text needs
// its result (WipeClosingText).
std::string_view FreeSpaceEndStatus(const FreeSpaceEnd& end);

// Why the wipe failed, ready to quote: "Could not write the fill file at byte 1048576:
// Input/output error", and what the release after it could not do either.
std::string FreeSpaceFailureReason(const FreeSpaceFailure& failure);

// "The free space of /mnt/data (ext4), 231,234,688 bytes, ..." : the mount point that will be
// wiped and what can be filled there.
std::string FreeSpaceHeadline(const FreeSpaceFacts& facts, const NumberFormat& format);

// What the user should know before the wipe, one paragraph each: blocks kept for root that an
// ordinary user cannot fill, snapshots whose blocks the wipe cannot reach, flash storage, and
// whether a trim can be done.
std::vector<std::string> FreeSpaceNotes(const FreeSpaceFacts& facts, bool trimAsked,
                                        const NumberFormat& format);

// The share of the free space measured before the wipe that the last pass wrote, 0 to 100: room
// beyond the count (small files) is written too, but no more than all of it can be.
int WrittenPercent(const FreeSpaceResult& result);

// "Done. Wrote 1,234 bytes over 1,200 bytes of free space (100%), 1 pass(es) with zeros (0x00).
// The disk was full for 0.21 s." description is the pattern as the confirmation says it.
std::string WipeClosingText(const FreeSpaceResult& result, std::int32_t passes,
                            std::string_view description, const NumberFormat& format);

// What the closing text adds, one paragraph each: blocks left out (kept for root, a quota, space
// freed by another program meanwhile), snapshots, and how the trim went.
std::vector<std::string> WipeClosingNotes(const FreeSpaceResult& result,
                                          const FreeSpaceFacts& facts, const NumberFormat& format);

// "Stopped during pass 1 of 2: the free space is only partly wiped. The fill files are gone."
std::string WipeStoppedText(std::int32_t pass, std::int32_t passes);

// "Could not wipe the free space: REASON. The fill files are gone."
std::string WipeFailedText(std::string_view reason);

}  // namespace velloran
