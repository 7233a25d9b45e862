#include "velloran/job/job_stop_texts.h"

#include "velloran/run/run_texts.h"
#include "velloran/run/stop_texts.h"

namespace velloran {

namespace {

std::string AllPasses(std::int32_t passes) {
    return passes == 1 ? "its one pass is" : "all " + std::to_string(passes) + " passes are";
}

// "1 of 3 files are complete", "0 of 1 file is complete"; were/was after the job.
std::string FilesOf(std::uint64_t complete, std::uint64_t files, bool after) {
    return std::to_string(complete) + " of " + std::to_string(files) +
           (files == 1 ? (after ? " file was" : " file is")
                       : (after ? " files were" : " files are")) +
           " complete.";
}

}  // namespace

std::string JobStopQuestion(const JobPlace& place) {
    const std::string files = FilesOf(place.FilesComplete, place.Files, false);
    const std::string& name = place.ShownFile;
    if (place.Verifying) {
        return "Stop verifying? " + files + " " + name + ": " + AllPasses(place.Passes) +
               " complete; it will not be checked.";
    }
    if (place.PassesComplete <= 0) {
        return "Stop overwriting? " + files + " Part of " + name +
               " still holds its old contents: its first pass is not complete.";
    }
    return "Stop overwriting? " + files + " " + name + " has " +
           PassesOf(place.PassesComplete, place.Passes) +
           " complete: every byte of it has been overwritten at least once.";
}

std::string JobStoppedOutcome(const JobSummary& summary, std::uint64_t files,
                              const std::string& shownFile) {
    std::string text = "Stopped. " + FilesOf(summary.Done(), files, true);
    const std::int64_t complete = summary.StoppedPassesComplete;
    const std::int32_t passes = summary.StoppedPasses;
    switch (summary.StoppedAt) {
        case StopPoint::BeforeWriting:
            return text;
        case StopPoint::Writing:
        case StopPoint::Verifying:
            if (complete <= 0) {
                return text + " " + shownFile + " was stopped during pass 1 of " +
                       std::to_string(passes) + ": part of it still holds its old contents.";
            }
            if (complete >= passes) {
                return text + " " + shownFile + ": " + AllPasses(passes) +
                       " complete, but it was not checked.";
            }
            return text + " " + shownFile + " was stopped after " + PassesOf(complete, passes) +
                   ": every byte of it was overwritten at least once.";
        case StopPoint::BeforeDeleting:
        case StopPoint::Deleting:
            break;
    }
    return text + " " + shownFile + ": " +
           StoppedText(summary.StoppedAt, summary.StoppedPass, passes);
}

}  // namespace velloran
