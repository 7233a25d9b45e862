#pragma once

// What an overwrite run tells its front end, as data. The run says what happens (which pass of
// how many, how far, how it ended, what failed where); each front end words it, most through the
// wording functions of run_texts.h, so that no front end reads an engine sentence back and a
// translation changes words only.

#include <cstdint>
#include <optional>
#include <string>

#include "velloran/storage/file_extents.h"

namespace velloran {

// What the run of one file is doing.
enum class RunPhase {
    // Writing a pass (flushing it to the device included).
    Writing,
    // Reading the file back after the last pass and comparing it with what that pass wrote.
    Verifying,
};

// How far the run of one file is: sent after every chunk written or read back.
struct RunProgress {
    RunPhase Phase = RunPhase::Writing;
    // The pass being written, 1 to Passes; Passes while verifying.
    std::int64_t Pass = 0;
    std::int32_t Passes = 0;
    // The passes whose every byte has been written (the one under way once its last chunk is).
    std::int64_t PassesWritten = 0;
    // The share of this file's whole run that is done, 0 to 1: every pass and, when the run
    // reads the file back, that reading as one pass more. A job weighs it by the file's bytes.
    double Fraction = 0;
    // Fraction in whole per cent, as WholePercent rounds it.
    int Percent = 0;
};

// How a run ended.
enum class RunEnding {
    // Every pass written, flushed and closed.
    Completed,
    // The file was empty: nothing to overwrite.
    Empty,
    // An error ended the run; it has been reported.
    Failed,
    // A stop request ended the run between two chunks.
    Stopped,
};

// How the file was read back after the last pass.
enum class ReadBack {
    // Not at all.
    None,
    // From the device, past the page cache, and every byte matched.
    FromDevice,
    // Every byte matched, but some of the file's pages could not be dropped from memory on a file
    // system without O_DIRECT: the bytes compared may be the cached ones, not the device's.
    MaybeFromMemory,
};

// The end of a run, sent once, before the run leaves its busy state. A front end shows the bar
// full for Completed and Empty, empty for Failed, and leaves it where it was for Stopped.
struct RunEnd {
    RunEnding Ending = RunEnding::Failed;
    // Completed: what the closing text says. The file's length, the passes, the pattern's list
    // label, where the passes went, how the file read back, and whether the old contents may
    // survive.
    std::int64_t Length = 0;
    std::int32_t Passes = 0;
    std::string PatternLabel;
    ExtentChange Placement = ExtentChange::Unchanged;
    ReadBack Check = ReadBack::None;
    bool OldContentsMaySurvive = false;
};

// Which step of the run a failure ended.
enum class FailedStep {
    // The passes (or a check that found the file otherwise than the last pass wrote it).
    Overwrite,
    // Every pass was written, but the file could not be read back to check it.
    Check,
};

// The failure that ended a run: what was being done, where, and the system's answer.
struct RunFailure {
    FailedStep Step = FailedStep::Overwrite;
    // The file, as the request named it.
    std::string Path;
    // Writing: the pass under way (0 before the first began); Verifying: the reading back.
    RunPhase Phase = RunPhase::Writing;
    std::int64_t Pass = 0;
    std::int32_t Passes = 0;
    // The system call that failed ("write", "fdatasync", "open", ...); empty for the engine's
    // own reasons.
    std::string Operation;
    // The file offset the call worked at, where it has one.
    std::optional<std::int64_t> Offset;
    // The errno value; 0 for the engine's own reasons.
    int Errno = 0;
    // The system's description of Errno (as strerror gives it), or the engine's own reason.
    std::string Reason;
    // Another program may hold the file (a refusal, a busy file, a change of length), so the
    // advice to close it belongs with the failure.
    bool OtherProgramHint = false;
};

}  // namespace velloran
