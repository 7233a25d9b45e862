#pragma once

// What is said about stopping a job of many files, before (the question) and after (the status):
// how many files were complete, and how far the file being written had got, by its own passes.
// A share of the whole job's bytes says neither.

#include <cstdint>
#include <string>

#include "velloran/job/job.h"

namespace velloran {

// Where a job is while it runs, for the stop question.
struct JobPlace {
    // Files complete so far, of files in the job.
    std::uint64_t FilesComplete = 0;
    std::uint64_t Files = 0;
    // The file being written, as it is shown (ShownName), its passes written and flushed, of
    // passes (the zeros after the chosen ones included); verifying once only the reading back is
    // left.
    std::string ShownFile;
    std::int64_t PassesComplete = 0;
    std::int32_t Passes = 0;
    bool Verifying = false;
};

// The stop question, for example "Stop overwriting? 1 of 3 files are complete. b.bin has 2 of
// 3 passes complete: every byte of it has been overwritten at least once."
std::string JobStopQuestion(const JobPlace& place);

// The status after a stopped job of files files, whose stopped file is shown as shownFile, for
// example "Stopped. 1 of 3 files were complete. b.bin was stopped during pass 1 of 3: part of it
// still holds its old contents."
std::string JobStoppedOutcome(const JobSummary& summary, std::uint64_t files,
                              const std::string& shownFile);

}  // namespace velloran
