#pragma once

// A job's target of its own kind: the free space of the file system that holds a folder. The
// front ends start it as they start a job of files: with the checked choices and a context (the
// view, the random source, the numbers' form, the stop and the record sink); its record goes to
// the same sink, in the same shape, as a file's (TargetRecord with its FreeSpace part), so that
// one report builder serves both.

#include "velloran/job/job.h"
#include "velloran/job/job_record.h"
#include "velloran/run/run_context.h"
#include "velloran/space/free_space_target.h"
#include "velloran/space/free_space_wipe.h"
#include "velloran/text/number_format.h"

namespace velloran {

// What a free-space job is lent. Its view is told the wipe's progress and end; its files are not
// used (the wipe writes through the folder's descriptor alone).
using FreeSpaceContext = EngineContext<FreeSpaceView>;

struct FreeSpaceJobResult {
    // How the wipe went, for the closing words.
    FreeSpaceResult Wipe;
    // The job's counts, as for files: one target, complete (or may survive, where the image's
    // outer storage keeps copies), failed, or stopped.
    JobSummary Summary;
};

// Wipes the free space of target's file system with the options' passes, pattern, custom bytes
// and Trim (checked with CheckChoices; the file job's switches mean nothing here). The random
// patterns draw from context.Random, which is left where the draws end. With context.Records,
// hands it the target's one record once the wipe has ended. Never throws but for memory.
FreeSpaceJobResult RunFreeSpaceJob(FreeSpaceTarget& target, const JobOptions& options,
                                   FreeSpaceContext& context);

// The record of a free-space wipe of target with options that went as result: the folder's
// identity (read from its descriptor), the outcome, the failure's call, offset and errno, and
// what the user was told (the closing, stopped or failed text; the notes before and after),
// numbers in format. Never throws but for memory.
TargetRecord RecordOfFreeSpace(const FreeSpaceTarget& target, const JobOptions& options,
                               const FreeSpaceResult& result, const NumberFormat& format);

}  // namespace velloran
