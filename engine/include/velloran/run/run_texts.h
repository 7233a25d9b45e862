#pragma once

// The texts an overwrite run shows in the status line and its failure message: the one wording of
// the run's events (run_events.h), which every front end uses. Lines are ended by LF only.

#include <cstdint>
#include <string>
#include <string_view>

#include "velloran/run/run_events.h"
#include "velloran/storage/file_extents.h"
#include "velloran/text/number_format.h"
#include "velloran/text/translation.h"

namespace velloran {

// In English, as keys of the catalogue: Tr gives them in the user's language.
inline constexpr std::string_view kEmptyFileStatus =
    TrNoop("File is empty - nothing to overwrite.");
inline constexpr std::string_view kFailedStatus = TrNoop("Failed.");
inline constexpr std::string_view kStoppedStatus = TrNoop("Stopped.");

// "Pass 2 of 3  -  67%": two blanks on each side of the hyphen, no grouping.
std::string ProgressText(std::int64_t pass, std::int32_t passes, int percent);

// The list label as the closing text says it: "&&" becomes "&", then lower case.
std::string PatternPhrase(std::string_view listLabel);

// "Done. Overwrote 100,000 bytes x 2 pass(es) with zeros (0x00)."
std::string ClosingText(std::int64_t length, std::int32_t passes, std::string_view listLabel,
                        const NumberFormat& format);

// "Verifying  -  83%", spaced like the pass texts.
std::string VerifyingText(int percent);

// What the closing text adds after a run: " The old contents may still be on the disk." when the
// passes did not all land on the blocks that held the data, " Where the data went could not be
// checked." when that could not be found out, then what the read-back showed. A plain
// " Verified." only where that says all there is: where the old contents may survive
// (oldContentsMaySurvive) it says that only the last pass's bytes were checked, not the blocks
// that held the old ones, and a read-back that may have come from memory says so. Empty when
// there is nothing to add.
std::string ClosingNotes(ExtentChange placement, ReadBack check, bool oldContentsMaySurvive);

// The failure's reason when the file reads back otherwise than the last pass wrote it.
std::string VerifyMismatchReason(std::int64_t offset, const NumberFormat& format);

// Where a stop request ended the run.
enum class StopPoint {
    // Before the first byte was written: the file is as it was.
    BeforeWriting,
    // Part way through the passes.
    Writing,
    // Every pass was written; the reading back was not finished, and nothing was deleted.
    Verifying,
    // Every pass was written (and checked, if asked); the file was not deleted.
    BeforeDeleting,
    // During the deletion: the file was emptied and its name removed at once, without the rest
    // of the renames to random names.
    Deleting,
};

// "Stopped during pass 2 of 3: the file is only partly overwritten."
std::string StoppedText(std::int64_t pass, std::int32_t passes);

// The stop line for any stop: before the first write ("the file is as it was"), during the
// passes (as above), during the reading back, before the deletion, or during it.
std::string StoppedText(StopPoint point, std::int64_t pass, std::int32_t passes);

// Whether a failure with the errno value error may be caused by another program holding the file
// (EACCES, EBUSY, ETXTBSY), so that closing that program is worth a try.
bool AnotherProgramMayBeTheCause(int error);

// The status line for progress: ProgressText while writing, VerifyingText while reading back.
std::string ProgressText(const RunProgress& progress);

// What stays the same through a pass or the reading back: "Pass 2 of 3", "Verifying".
std::string StageText(const RunProgress& progress);

// The status line for the run's end: the closing text with its notes, "Failed.", "Stopped." or
// the empty file's.
std::string EndText(const RunEnd& end, const NumberFormat& format);

// Where and why the run failed, in the command's form: "pass 2 of 3: write at offset 1,048,576:
// Input/output error". The pass only while writing one, "reading back" while verifying, the
// system call and its offset where there are any, then the reason.
std::string FailurePlace(const RunFailure& failure, const NumberFormat& format);

// The failure message box's text, lines joined by LF: "Could not overwrite the file:" or, for the
// check, that every pass was written but the file could not be read back; then FailurePlace as a
// sentence ("Pass 2 of 3: write at offset 1,048,576: Input/output error"). The advice to close
// another program (for example the browser) only with failure.OtherProgramHint.
std::string FailureMessage(const RunFailure& failure, const NumberFormat& format);

// FailureMessage's first line, ended by its colon.
std::string FailureHeading(FailedStep step);

// FailureMessage's advice to close another program, without the blank line before it.
std::string OtherProgramAdvice();

}  // namespace velloran
