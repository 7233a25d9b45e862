/*
 * Turns the facts, progress, result and failure of a free-space wipe into the sentences a user
 * reads. It makes no system calls and keeps no state: each function builds its text from its
 * arguments. The headline and FreeSpaceNotes speak of what a wipe will reach, the progress texts
 * of a running one, and the closing, stopped and failed texts of its end. Notes about snapshots
 * and outer storage are shared between the lists for before and after. Failure reasons are built
 * without a full stop, because the sentences around them add it.
 */
#include "velloran/space/free_space_texts.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "velloran/text/shown_name.h"
#include "velloran/text/translation.h"

namespace velloran {

namespace {

// TRANSLATORS: %1 is a number; English keeps "bytes" for every number.
std::string Bytes(std::uint64_t count, const NumberFormat& format) {
    // The raw count picks the plural form, while the text shows it grouped, such as "1,000 bytes".
    // Both forms are the same in English but may differ in a translation.
    return Args(TrN("%1 bytes", "%1 bytes", count),
                {FormatGrouped(static_cast<std::int64_t>(count), format)});
}

std::string Seconds(double seconds) {
    // snprintf never writes past the buffer: a number too long for it would be cut short. Two
    // decimals are kept, so 3.14159 becomes "3.14".
    char text[32];
    std::snprintf(text, sizeof text, "%.2f", seconds);
    return text;
}

// Unset and 0 are different answers: unset means that nobody could look, and the user is told so;
// 0 means that there is nothing to warn of, and the empty text tells the callers to add no note.
std::string SnapshotNote(const FreeSpaceFacts& facts) {
    if (!facts.Snapshots) {
        return Tr(
            "Velloran cannot look for this btrfs file system's snapshots without root; "
            "blocks that a snapshot holds are not free, and the wipe cannot reach them.");
    }
    if (*facts.Snapshots == 0) {
        return {};
    }
    return Args(TrN("This btrfs file system has %1 snapshot: blocks that a snapshot holds are not "
                    "free, and the wipe cannot reach them.",
                    "This btrfs file system has %1 snapshots: blocks that a snapshot holds are not "
                    "free, and the wipe cannot reach them.",
                    static_cast<std::uint64_t>(*facts.Snapshots)),
                {std::to_string(*facts.Snapshots)});
}

// The copies an image file's outer storage keeps; the wipe inside the image cannot reach them.
std::string OuterStorageNote(const FreeSpaceFacts& facts) {
    // The image's mount was not found, so this wording speaks of the storage without naming it.
    // Using the other one would leave gaps where its mount point and file system belong.
    if (facts.OuterMountPoint.empty()) {
        return Args(Tr("This file system lies in an image file, %1, on the storage that holds it, "
                       "which writes changed data to new blocks (copy-on-write): the copies of "
                       "what the image held stay in the outer storage, and this wipe cannot reach "
                       "them. Wipe the free space of the storage that holds it as well."),
                    {ShownName(facts.OuterImage)});
    }
    // TRANSLATORS: %1 is the image file, %2 the mount point of the storage that holds it, %3 that
    // storage's file system ("btrfs").
    return Args(Tr("This file system lies in an image file, %1, on %2 (%3), which writes changed "
                   "data to new blocks (copy-on-write): the copies of what the image held stay in "
                   "the outer storage, and this wipe cannot reach them. Wipe the free space of %2 "
                   "(%3) as well."),
                {ShownName(facts.OuterImage), ShownName(facts.OuterMountPoint),
                 ShownName(facts.OuterFileSystem)});
}

}  // namespace

// The last % is a plain percent sign after the third placeholder: pass 2 of 3 at 37 reads "pass 2
// of 3  -  37%".
std::string WipeProgressText(std::int32_t pass, std::int32_t passes, int percent) {
    return Args(Tr("Wiping free space: pass %1 of %2  -  %3%"),
                {std::to_string(pass), std::to_string(passes), std::to_string(percent)});
}

// Shows the bytes this user can fill, not all free ones. Blocks kept for root are missing from the
// number and are explained by the first of the FreeSpaceNotes.
std::string FreeSpaceHeadline(const FreeSpaceFacts& facts, const NumberFormat& format) {
    // TRANSLATORS: %1 is the mount point, %2 the file system ("ext4"), %3 the bytes.
    return Args(Tr("The free space of the file system mounted at %1 (%2): %3."),
                {ShownName(facts.MountPoint), ShownName(facts.FileSystem),
                 Bytes(facts.FillableBytes(), format)});
}

// Collects what limits the wipe, in a fixed order: root's reserve, snapshots, outer storage, then
// trimming. An empty list means that there is nothing to add. The flash note and the one about
// root for trimming never appear together, as one needs trimAsked false and the other true.
std::vector<std::string> FreeSpaceNotes(const FreeSpaceFacts& facts, bool trimAsked,
                                        const NumberFormat& format) {
    std::vector<std::string> notes;
    if (facts.LeftOutBytes() > 0) {
        notes.push_back(Args(TrN("%1 of free space are kept for root; an ordinary user cannot "
                                 "fill them, so the wipe leaves them out. Running as root includes "
                                 "them.",
                                 "%1 of free space are kept for root; an ordinary user cannot "
                                 "fill them, so the wipe leaves them out. Running as root includes "
                                 "them.",
                                 facts.LeftOutBytes()),
                             {Bytes(facts.LeftOutBytes(), format)}));
    }
    if (facts.FileSystem == "btrfs") {
        if (std::string note = SnapshotNote(facts); !note.empty()) {
            notes.push_back(std::move(note));
        }
    }
    if (!facts.OuterImage.empty()) {
        notes.push_back(OuterStorageNote(facts));
    }
    // An unset OnFlash counts as no flash: without knowing the drive, no claim is made about its
    // cells. When a trim was asked for, the advice to trim would be pointless.
    if (facts.OnFlash.value_or(false) && !trimAsked) {
        notes.push_back(Tr("The file system is on flash storage: the wipe writes over the free "
                           "blocks the file system knows, but the drive may keep old contents in "
                           "other cells. Trimming afterwards reaches them:") +
                        " " + Tr(kTrimExplanation));
    }
    if (trimAsked && !facts.Root) {
        notes.push_back(Tr("Trimming needs root; the free blocks will not be trimmed."));
    }
    return notes;
}

// Gives a whole number from 0 to 100, rounded to the nearest: 994 of 1,000 bytes gives 99, and 995
// gives 100.
int WrittenPercent(const FreeSpaceResult& result) {
    // Avoids a division by zero when nothing was free: with nothing written the result is 0, and
    // with anything written it is 100.
    const std::uint64_t free = result.FreeBefore > 0 ? result.FreeBefore : 1;
    // More than the free space measured is written where the file system's count leaves out
    // room that small files take; all of the free space was written, and no more.
    return std::min(
        100, static_cast<int>(
                 (static_cast<double>(result.Written) * 100.0 / static_cast<double>(free)) + 0.5));
}

// The number of passes picks the plural form, although the byte counts come first in the sentence.
// LongestFull is given in seconds with two decimals.
std::string WipeClosingText(const FreeSpaceResult& result, std::int32_t passes,
                            std::string_view description, const NumberFormat& format) {
    const int percent = WrittenPercent(result);
    // TRANSLATORS: %1 and %2 are byte counts ("1,000 bytes"), %3 a percentage, %4 the number of
    // passes, %5 the pattern ("zeros (0x00)"), %6 seconds. English keeps "pass(es)".
    return Args(
        TrN("Done. Wrote %1 over %2 of free space (%3%), %4 pass(es) with %5. The disk was "
            "full for %6 s.",
            "Done. Wrote %1 over %2 of free space (%3%), %4 pass(es) with %5. The disk was "
            "full for %6 s.",
            static_cast<std::uint64_t>(passes)),
        {Bytes(result.Written, format), Bytes(result.FreeBefore, format), std::to_string(percent),
         std::to_string(passes), description, Seconds(result.LongestFull.count())});
}

// The counterpart of FreeSpaceNotes once the wipe has completed: it tells what was left out and
// why, then what was cleaned up, then how the trim ended. The limits known beforehand are told
// again, since they still hold for the result.
std::vector<std::string> WipeClosingNotes(const FreeSpaceResult& result,
                                          const FreeSpaceFacts& facts, const NumberFormat& format) {
    std::vector<std::string> notes;
    if (facts.LeftOutBytes() > 0) {
        notes.push_back(Args(TrN("%1 kept for root were left out. Running as root includes them.",
                                 "%1 kept for root were left out. Running as root includes them.",
                                 facts.LeftOutBytes()),
                             {Bytes(facts.LeftOutBytes(), format)}));
    }
    // The two texts give opposite advice on root: running as root gets past an ordinary disk quota
    // but not past a btrfs quota group, whose limit has to be raised or removed.
    if (result.QuotaReached) {
        // A btrfs quota group limits a subvolume for every user, root too.
        notes.push_back(
            facts.FileSystem == "btrfs"
                ? Tr("A btrfs quota group's limit ended the fill before the disk was full; the "
                     "limit binds root as well, so the free space beyond it was left out. Raise or "
                     "remove the limit (btrfs qgroup limit) and wipe again to include it.")
                : Tr("A disk quota ended the fill before the disk was full; the free space beyond "
                     "the quota was left out. Running as root includes it."));
    }
    // Space freed by others while the wipe ran is given in bytes, and a second wipe is the way to
    // reach it.
    if (result.FreedMeanwhile > 0) {
        notes.push_back(Args(TrN("%1 came free during the wipe (another program deleted files) and "
                                 "were not wiped. Wipe again to include them.",
                                 "%1 came free during the wipe (another program deleted files) and "
                                 "were not wiped. Wipe again to include them.",
                                 result.FreedMeanwhile),
                             {Bytes(result.FreedMeanwhile, format)}));
    }
    if (facts.FileSystem == "btrfs") {
        if (std::string note = SnapshotNote(facts); !note.empty()) {
            notes.push_back(std::move(note));
        }
    }
    if (!facts.OuterImage.empty()) {
        notes.push_back(OuterStorageNote(facts));
    }
    if (result.LeftoversRemoved > 0) {
        notes.push_back(Args(TrN("Removed %1 fill file that an earlier wipe, ended at the wrong "
                                 "moment, had left.",
                                 "Removed %1 fill files that an earlier wipe, ended at the wrong "
                                 "moment, had left.",
                                 static_cast<std::uint64_t>(result.LeftoversRemoved)),
                             {std::to_string(result.LeftoversRemoved)}));
    }
    // A trim that did not happen is a note here and not a failure, because the overwriting itself
    // was completed. NotAsked adds nothing.
    switch (result.Trim) {
        case TrimOutcome::NotAsked:
            break;
        case TrimOutcome::Trimmed:
            notes.push_back(Args(Tr("Trimmed %1."), {Bytes(result.TrimmedBytes, format)}) + " " +
                            Tr(kTrimExplanation));
            break;
        case TrimOutcome::NeedsRoot:
            notes.push_back(Tr("Not trimmed: trimming needs root."));
            break;
        case TrimOutcome::NotSupported:
            notes.push_back(Tr("Not trimmed: the file system or the disk cannot discard blocks."));
            break;
        case TrimOutcome::Failed:
            notes.push_back(Tr("Not trimmed: the file system refused to discard its free blocks."));
            break;
    }
    return notes;
}

std::string WipeStoppedText(std::int32_t pass, std::int32_t passes) {
    return Args(Tr("Stopped during pass %1 of %2: the free space is only partly wiped. The fill "
                   "files are gone."),
                {std::to_string(pass), std::to_string(passes)});
}

// The phase is tested before the full disk, so trimming is named even if DiskFull is still set.
// The pass and percentage are shown only while neither holds.
std::string FreeSpaceProgressText(const FreeSpaceProgress& progress) {
    if (progress.Phase == FreeSpacePhase::Trimming) {
        return Tr(kTrimmingStatus);
    }
    if (progress.DiskFull) {
        return Tr(kDiskFullStatus);
    }
    return WipeProgressText(progress.Pass, progress.Passes, progress.Percent);
}

// Completed has no status of its own and gives an empty view. The constants are returned as they
// are, not passed through Tr as FreeSpaceProgressText does with its own.
std::string_view FreeSpaceEndStatus(const FreeSpaceEnd& end) {
    switch (end.Ending) {
        case WipeEnding::Completed:
            break;
        case WipeEnding::Stopped:
            return kWipeStoppedStatus;
        case WipeEnding::Failed:
            return kWipeFailedStatus;
    }
    return {};
}

// Names the step that failed and adds the system's reason, such as "Could not write the fill file
// at byte 4096: Input/output error".
std::string FreeSpaceFailureReason(const FreeSpaceFailure& failure) {
    std::string reason;
    switch (failure.Step) {
        // These steps have no sentence of their own, so the reason given stands alone.
        case FreeSpaceStep::Settings:
        case FreeSpaceStep::ReadCounts:
        case FreeSpaceStep::Other:
            reason = failure.Reason;
            break;
        case FreeSpaceStep::MakeFillFile:
            reason = Args(Tr("Could not make the fill file: %1"), {failure.Reason});
            break;
        // The system's reason is left out on purpose: FailNoFillFile uses this step for ENOSPC,
        // whose usual text speaks of space on the device, while it is the inodes that have run
        // out.
        case FreeSpaceStep::NoFreeInode:
            reason =
                Tr("Could not make the fill file: the file system has no free inode left "
                   "(every file it can hold exists)");
            break;
        case FreeSpaceStep::MarkFillFile:
            reason = Args(Tr("Could not write the fill file: %1"), {failure.Reason});
            break;
        case FreeSpaceStep::RemoveFillName:
            reason = Args(Tr("Could not remove the fill file's name: %1"), {failure.Reason});
            break;
        // The offset is optional in the failure; where none was set, byte 0 is named.
        case FreeSpaceStep::WriteFillFile:
            reason = Args(Tr("Could not write the fill file at byte %1: %2"),
                          {std::to_string(failure.Offset.value_or(0)), failure.Reason});
            break;
        case FreeSpaceStep::WriteSmallFile:
            reason = Args(Tr("Could not write a small fill file: %1"), {failure.Reason});
            break;
        case FreeSpaceStep::FlushFillFile:
            reason = Args(Tr("Could not write the fill file to the disk: %1"), {failure.Reason});
            break;
        case FreeSpaceStep::FlushFillFiles:
            reason = Args(Tr("Could not write the fill files to the disk: %1"), {failure.Reason});
            break;
        case FreeSpaceStep::SyncFileSystem:
            reason =
                Args(Tr("Could not write the file system's pending changes: %1"), {failure.Reason});
            break;
    }
    // A second error, met after the first, is appended and does not replace it. Zero means that
    // there was none. The first reason becomes %1 of the longer text, which puts the full stop
    // between the two and ends without one itself.
    if (failure.ReleaseErrno != 0) {
        // TRANSLATORS: %1 is the reason above, without its full stop; %2 the system's reason.
        reason = Args(Tr("%1. The file system's pending changes could not be written either: %2"),
                      {reason, std::strerror(failure.ReleaseErrno)});
    }
    return reason;
}

// Expects a reason without a full stop, as FreeSpaceFailureReason builds it; otherwise the
// sentence would show two.
std::string WipeFailedText(std::string_view reason) {
    return Args(Tr("Could not wipe the free space: %1. The fill files are gone."), {reason});
}

}  // namespace velloran
