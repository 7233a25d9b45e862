#include "velloran/space/free_space_texts.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "velloran/text/shown_name.h"

namespace velloran {

namespace {

std::string Bytes(std::uint64_t count, const NumberFormat& format) {
    return FormatGrouped(static_cast<std::int64_t>(count), format) + " bytes";
}

std::string Seconds(double seconds) {
    char text[32];
    std::snprintf(text, sizeof text, "%.2f", seconds);
    return text;
}

std::string SnapshotNote(const FreeSpaceFacts& facts) {
    const std::string unreachable =
        "blocks that a snapshot holds are not free, and the wipe cannot reach them.";
    if (!facts.Snapshots) {
        return "Velloran cannot look for this btrfs file system's snapshots without root; " +
               unreachable;
    }
    if (*facts.Snapshots == 0) {
        return {};
    }
    return "This btrfs file system has " + std::to_string(*facts.Snapshots) +
           (*facts.Snapshots == 1 ? " snapshot: " : " snapshots: ") + unreachable;
}

// The copies an image file's outer storage keeps; the wipe inside the image cannot reach them.
std::string OuterStorageNote(const FreeSpaceFacts& facts) {
    const std::string outer =
        facts.OuterMountPoint.empty()
            ? std::string("the storage that holds it")
            : ShownName(facts.OuterMountPoint) + " (" + ShownName(facts.OuterFileSystem) + ")";
    return "This file system lies in an image file, " + ShownName(facts.OuterImage) + ", on " +
           outer +
           ", which writes changed data to new blocks (copy-on-write): the copies of what the "
           "image held stay in the outer storage, and this wipe cannot reach them. Wipe the "
           "free space of " +
           outer + " as well.";
}

}  // namespace

std::string WipeProgressText(std::int32_t pass, std::int32_t passes, int percent) {
    return "Wiping free space: pass " + std::to_string(pass) + " of " + std::to_string(passes) +
           "  -  " + std::to_string(percent) + "%";
}

std::string FreeSpaceHeadline(const FreeSpaceFacts& facts, const NumberFormat& format) {
    return "The free space of the file system mounted at " + ShownName(facts.MountPoint) + " (" +
           ShownName(facts.FileSystem) + "): " + Bytes(facts.FillableBytes(), format) + ".";
}

std::vector<std::string> FreeSpaceNotes(const FreeSpaceFacts& facts, bool trimAsked,
                                        const NumberFormat& format) {
    std::vector<std::string> notes;
    if (facts.LeftOutBytes() > 0) {
        notes.push_back(Bytes(facts.LeftOutBytes(), format) +
                        " of free space are kept for root; an ordinary user cannot fill them, so "
                        "the wipe leaves them out. Running as root includes them.");
    }
    if (facts.FileSystem == "btrfs") {
        if (std::string note = SnapshotNote(facts); !note.empty()) {
            notes.push_back(std::move(note));
        }
    }
    if (!facts.OuterImage.empty()) {
        notes.push_back(OuterStorageNote(facts));
    }
    if (facts.OnFlash.value_or(false) && !trimAsked) {
        notes.push_back(
            "The file system is on flash storage: the wipe writes over the free blocks the file "
            "system knows, but the drive may keep old contents in other cells. Trimming "
            "afterwards reaches them: " +
            std::string(kTrimExplanation));
    }
    if (trimAsked && !facts.Root) {
        notes.push_back("Trimming needs root; the free blocks will not be trimmed.");
    }
    return notes;
}

int WrittenPercent(const FreeSpaceResult& result) {
    const std::uint64_t free = result.FreeBefore > 0 ? result.FreeBefore : 1;
    // More than the free space measured is written where the file system's count leaves out
    // room that small files take; all of the free space was written, and no more.
    return std::min(
        100, static_cast<int>(
                 (static_cast<double>(result.Written) * 100.0 / static_cast<double>(free)) + 0.5));
}

std::string WipeClosingText(const FreeSpaceResult& result, std::int32_t passes,
                            std::string_view description, const NumberFormat& format) {
    const int percent = WrittenPercent(result);
    return "Done. Wrote " + Bytes(result.Written, format) + " over " +
           Bytes(result.FreeBefore, format) + " of free space (" + std::to_string(percent) +
           "%), " + std::to_string(passes) + " pass(es) with " + std::string(description) +
           ". The disk was full for " + Seconds(result.LongestFull.count()) + " s.";
}

std::vector<std::string> WipeClosingNotes(const FreeSpaceResult& result,
                                          const FreeSpaceFacts& facts, const NumberFormat& format) {
    std::vector<std::string> notes;
    if (facts.LeftOutBytes() > 0) {
        notes.push_back(Bytes(facts.LeftOutBytes(), format) +
                        " kept for root were left out. Running as root includes them.");
    }
    if (result.QuotaReached) {
        // A btrfs quota group limits a subvolume for every user, root too.
        notes.push_back(
            facts.FileSystem == "btrfs"
                ? "A btrfs quota group's limit ended the fill before the disk was full; the "
                  "limit binds root as well, so the free space beyond it was left out. Raise or "
                  "remove the limit (btrfs qgroup limit) and wipe again to include it."
                : "A disk quota ended the fill before the disk was full; the free space beyond "
                  "the quota was left out. Running as root includes it.");
    }
    if (result.FreedMeanwhile > 0) {
        notes.push_back(Bytes(result.FreedMeanwhile, format) +
                        " came free during the wipe (another program deleted files) and were "
                        "not wiped. Wipe again to include them.");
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
        notes.push_back("Removed " + std::to_string(result.LeftoversRemoved) +
                        (result.LeftoversRemoved == 1 ? " fill file" : " fill files") +
                        " that an earlier wipe, ended at the wrong moment, had left.");
    }
    switch (result.Trim) {
        case TrimOutcome::NotAsked:
            break;
        case TrimOutcome::Trimmed:
            notes.push_back("Trimmed " + Bytes(result.TrimmedBytes, format) + ". " +
                            std::string(kTrimExplanation));
            break;
        case TrimOutcome::NeedsRoot:
            notes.push_back("Not trimmed: trimming needs root.");
            break;
        case TrimOutcome::NotSupported:
            notes.push_back("Not trimmed: the file system or the disk cannot discard blocks.");
            break;
        case TrimOutcome::Failed:
            notes.push_back("Not trimmed: the file system refused to discard its free blocks.");
            break;
    }
    return notes;
}

std::string WipeStoppedText(std::int32_t pass, std::int32_t passes) {
    return "Stopped during pass " + std::to_string(pass) + " of " + std::to_string(passes) +
           ": the free space is only partly wiped. The fill files are gone.";
}

std::string FreeSpaceProgressText(const FreeSpaceProgress& progress) {
    if (progress.Phase == FreeSpacePhase::Trimming) {
        return std::string(kTrimmingStatus);
    }
    if (progress.DiskFull) {
        return std::string(kDiskFullStatus);
    }
    return WipeProgressText(progress.Pass, progress.Passes, progress.Percent);
}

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

std::string FreeSpaceFailureReason(const FreeSpaceFailure& failure) {
    std::string reason;
    switch (failure.Step) {
        case FreeSpaceStep::Settings:
        case FreeSpaceStep::ReadCounts:
        case FreeSpaceStep::Other:
            reason = failure.Reason;
            break;
        case FreeSpaceStep::MakeFillFile:
            reason = "Could not make the fill file: " + failure.Reason;
            break;
        case FreeSpaceStep::NoFreeInode:
            reason =
                "Could not make the fill file: the file system has no free inode left (every file "
                "it can hold exists)";
            break;
        case FreeSpaceStep::MarkFillFile:
            reason = "Could not write the fill file: " + failure.Reason;
            break;
        case FreeSpaceStep::RemoveFillName:
            reason = "Could not remove the fill file's name: " + failure.Reason;
            break;
        case FreeSpaceStep::WriteFillFile:
            reason = "Could not write the fill file at byte " +
                     std::to_string(failure.Offset.value_or(0)) + ": " + failure.Reason;
            break;
        case FreeSpaceStep::WriteSmallFile:
            reason = "Could not write a small fill file: " + failure.Reason;
            break;
        case FreeSpaceStep::FlushFillFile:
            reason = "Could not write the fill file to the disk: " + failure.Reason;
            break;
        case FreeSpaceStep::FlushFillFiles:
            reason = "Could not write the fill files to the disk: " + failure.Reason;
            break;
        case FreeSpaceStep::SyncFileSystem:
            reason = "Could not write the file system's pending changes: " + failure.Reason;
            break;
    }
    if (failure.ReleaseErrno != 0) {
        reason += ". The file system's pending changes could not be written either: " +
                  std::string(std::strerror(failure.ReleaseErrno));
    }
    return reason;
}

std::string WipeFailedText(std::string_view reason) {
    return "Could not wipe the free space: " + std::string(reason) + ". The fill files are gone.";
}

}  // namespace velloran
