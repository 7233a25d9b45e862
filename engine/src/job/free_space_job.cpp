/*
 * Runs one wipe of a file system's free space as a job and turns its result into a summary and,
 * when the context keeps records, a record. RunFreeSpaceJob gathers the fill sources, passes them
 * to WipeFreeSpace and then derives both reports from the one result. They share OutcomeOf and
 * PassesComplete, so they cannot disagree on how the wipe ended. The random generator belongs to
 * the context: its state is copied in before the wipe and copied back afterwards.
 */
#include "velloran/job/free_space_job.h"

#include <sys/stat.h>

#include <algorithm>
#include <string>
#include <utility>

#include "velloran/fill/fill_buffer.h"
#include "velloran/space/free_space_texts.h"
#include "velloran/text/translation.h"

namespace velloran {

namespace {

// The passes written from the first byte to the last: all of them after a complete wipe, those
// before the one a stop or a failure met otherwise.
std::int64_t PassesComplete(const FreeSpaceResult& result, std::int32_t passes) {
    // A stop with Pass at 3 of 5 gives 2 passes complete; a Pass of 0 gives 0 instead of -1.
    return result.Ending == WipeEnding::Completed ? passes : std::max(0, result.Pass - 1);
}

TargetOutcome OutcomeOf(const FreeSpaceFacts& facts, const FreeSpaceResult& result) {
    switch (result.Ending) {
        case WipeEnding::Completed:
            // As for a file: complete, but copies survive where the wipe cannot reach them.
            return facts.OuterImage.empty() ? TargetOutcome::Complete : TargetOutcome::MaySurvive;
        case WipeEnding::Stopped:
            return TargetOutcome::Stopped;
        case WipeEnding::Failed:
            break;
    }
    // Failed breaks out of the switch to end here, so an ending outside the listed values also
    // counts as a failure.
    return TargetOutcome::Failed;
}

// The counts of a job whose one target was the free space of target's file system.
JobSummary SummaryOfFreeSpace(const FreeSpaceTarget& target, std::int32_t passes,
                              const FreeSpaceResult& result) {
    JobSummary summary;
    // Taken from the byte count and not from the ending, so a wipe that failed or was stopped
    // midway still reports that it wrote.
    summary.Written = result.Written > 0;
    switch (OutcomeOf(target.Facts(), result)) {
        case TargetOutcome::Complete:
            summary.Complete = 1;
            break;
        case TargetOutcome::MaySurvive:
            summary.MaySurvive = 1;
            break;
        case TargetOutcome::Stopped:
            summary.Stopped = true;
            summary.StoppedPath = target.Path();
            summary.StoppedAt = StopPoint::Writing;
            summary.StoppedPass = result.Pass;
            summary.StoppedPassesComplete = PassesComplete(result, passes);
            summary.StoppedPasses = passes;
            break;
        case TargetOutcome::Failed:
        // OutcomeOf does not return Refused; the label only keeps the switch complete.
        case TargetOutcome::Refused:
            summary.Failed = 1;
            break;
    }
    return summary;
}

}  // namespace

TargetRecord RecordOfFreeSpace(const FreeSpaceTarget& target, const JobOptions& options,
                               const FreeSpaceResult& result, const NumberFormat& format) {
    const FreeSpaceFacts& facts = target.Facts();
    TargetRecord record;
    record.Path = target.Path();
    struct stat info {};
    // The identity comes from the open folder, not from looking the path up again. If fstat fails,
    // the record is still made, with Identity left as constructed.
    if (::fstat(target.Folder(), &info) == 0) {
        record.Identity = FileIdentity{static_cast<std::uint64_t>(info.st_dev),
                                       static_cast<std::uint64_t>(info.st_ino)};
    }
    record.PassesComplete = PassesComplete(result, options.Passes);
    record.Outcome = OutcomeOf(facts, result);

    FreeSpaceRecord wiped;
    wiped.Facts = facts;
    wiped.TrimAsked = options.Trim;
    wiped.Result = result;
    // The notes keep this order: those on the facts, the warning about the full disk, then the
    // closing notes, which only a completed wipe adds.
    wiped.Notes = FreeSpaceNotes(facts, options.Trim, format);
    wiped.Notes.push_back(Tr(kDiskFullWarning));
    switch (result.Ending) {
        case WipeEnding::Completed:
            record.Message = WipeClosingText(result, options.Passes, options.Description, format);
            for (std::string& note : WipeClosingNotes(result, facts, format)) {
                wiped.Notes.push_back(std::move(note));
            }
            break;
        case WipeEnding::Stopped:
            record.Message = WipeStoppedText(result.Pass, options.Passes);
            break;
        case WipeEnding::Failed:
            record.Message = WipeFailedText(FreeSpaceFailureReason(result.Failure));
            // Only a failed ending fills in the operation, offset and errno; for the others they
            // stay as constructed.
            record.Operation = result.Failure.Operation;
            record.Offset = result.Failure.Offset;
            record.Errno = result.Failure.Errno;
            break;
    }
    record.FreeSpace = std::move(wiped);
    return record;
}

FreeSpaceJobResult RunFreeSpaceJob(FreeSpaceTarget& target, const JobOptions& options,
                                   FreeSpaceContext& context) {
    FillSources sources;
    sources.AlphabetBytes = BuildAlphabetBytes();
    sources.CustomBytes = options.CustomBytes;
    sources.Random = context.Random;
    FreeSpaceJobResult result;
    result.Wipe =
        WipeFreeSpace(target, options, sources, context.View, context.Stop,
                      context.Folders != nullptr ? *context.Folders : SystemFolderOperations());
    // Without this copy back, the next user of the context would draw the same random sequence
    // again.
    context.Random = sources.Random;
    result.Summary = SummaryOfFreeSpace(target, options.Passes, result.Wipe);
    if (context.Records != nullptr) {
        context.Records->Add(RecordOfFreeSpace(target, options, result.Wipe, context.Numbers));
    }
    return result;
}

}  // namespace velloran
