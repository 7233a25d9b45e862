#include "velloran/job/job_record.h"

#include "velloran/run/run_texts.h"

namespace velloran {

TargetRecord RecordOfRun(const TargetFile& target, std::uint64_t length, bool verifyAsked,
                         const RunResult& result) {
    TargetRecord record;
    record.Path = target.Path;
    record.Identity = target.Identity;
    record.Size = length;
    record.Storage = result.Storage;
    record.PassPlacements = result.PassPlacements;
    record.NoMapToCheck = result.NoMapToCheck;
    record.PassesComplete = result.PassesComplete;
    record.VerifyAsked = verifyAsked;
    record.ReadBack = result.ReadBack;
    record.FirstDifference = result.FirstDifference;
    if (result.ReadBack == ReadBackResult::CouldNotRun) {
        record.ReadBackProblem = result.Error;
    }
    switch (result.Ending) {
        case RunEnding::Completed:
            record.Outcome = result.Old == OldContents::Overwritten ? TargetOutcome::Complete
                                                                    : TargetOutcome::MaySurvive;
            break;
        case RunEnding::Empty:
            record.Outcome = TargetOutcome::Failed;
            record.Message = result.Error;
            break;
        case RunEnding::Failed:
            record.Outcome = TargetOutcome::Failed;
            // A record is read apart from the screen: the place goes with the reason, its
            // numbers in one fixed form.
            record.Message = FailurePlace(result.Failure, NumberFormat{});
            record.Operation = result.Failure.Operation;
            record.Offset = result.Failure.Offset;
            record.Errno = result.Failure.Errno;
            break;
        case RunEnding::Stopped:
            record.Outcome = TargetOutcome::Stopped;
            break;
    }
    return record;
}

}  // namespace velloran
