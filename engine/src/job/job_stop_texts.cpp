/*
 * Builds the two texts about stopping a job: the question asked while it runs and the outcome told
 * once it has stopped. Both begin with how many files are complete, then say how far the one named
 * file got, because whether its old contents can remain depends on its completed passes. The
 * helpers serve both texts, and their after flag switches from present to past wording. The
 * functions keep no state, so the caller must pass counts that fit together.
 */
#include "velloran/job/job_stop_texts.h"

#include "velloran/run/run_texts.h"
#include "velloran/run/stop_texts.h"
#include "velloran/text/translation.h"

namespace velloran {

namespace {

// "1 of 3 files are complete.", "0 of 1 file is complete."; were/was after the job.
std::string FilesOf(std::uint64_t complete, std::uint64_t files, bool after) {
    // The total picks the singular or plural form, not the complete count: 1 of 3 takes "files", 0
    // of 1 takes "file".
    return Args(after ? TrN("%1 of %2 file was complete.", "%1 of %2 files were complete.", files)
                      : TrN("%1 of %2 file is complete.", "%1 of %2 files are complete.", files),
                {std::to_string(complete), std::to_string(files)});
}

// "b.bin: all 3 passes are complete; it will not be checked." and the like, after a sentence
// about the files. One pass has a sentence of its own; the count's forms are those of two or more.
std::string AllPassesComplete(const std::string& name, std::int32_t passes, bool after) {
    if (passes == 1) {
        return Args(after ? Tr("%1: its one pass is complete, but it was not checked.")
                          : Tr("%1: its one pass is complete; it will not be checked."),
                    {name});
    }
    const auto count = static_cast<std::uint64_t>(passes);
    // Both English forms are alike because a count of 1 has already returned above. The count is
    // still passed so that a language with several plural forms can choose among them.
    return Args(after ? TrN("%1: all %2 passes are complete, but it was not checked.",
                            "%1: all %2 passes are complete, but it was not checked.", count)
                      : TrN("%1: all %2 passes are complete; it will not be checked.",
                            "%1: all %2 passes are complete; it will not be checked.", count),
                {name, std::to_string(passes)});
}

}  // namespace

std::string JobStopQuestion(const JobPlace& place) {
    const std::string files = FilesOf(place.FilesComplete, place.Files, false);
    const std::string& name = place.ShownFile;
    const auto count = static_cast<std::uint64_t>(place.Passes);
    // Tested before the pass count: while verifying, the text says all passes are complete without
    // looking at PassesComplete.
    if (place.Verifying) {
        return Tr("Stop verifying?") + " " + files + " " +
               AllPassesComplete(name, place.Passes, false);
    }
    // With no complete pass nothing may be promised about every byte, so this case must come
    // before the sentence that says each was overwritten.
    if (place.PassesComplete <= 0) {
        return Tr("Stop overwriting?") + " " + files + " " +
               Args(Tr("Part of %1 still holds its old contents: its first pass is not complete."),
                    {name});
    }
    // At least one pass is complete here. The form follows the total, so 1 of 3 reads "1 of 3
    // passes".
    return Tr("Stop overwriting?") + " " + files + " " +
           Args(TrN("%1 has %2 of %3 pass complete: every byte of it has been overwritten at "
                    "least once.",
                    "%1 has %2 of %3 passes complete: every byte of it has been overwritten at "
                    "least once.",
                    count),
                {name, std::to_string(place.PassesComplete), std::to_string(place.Passes)});
}

std::string JobStoppedOutcome(const JobSummary& summary, std::uint64_t files,
                              const std::string& shownFile) {
    std::string text = Tr("Stopped.") + " " + FilesOf(summary.Done(), files, true);
    const std::int64_t complete = summary.StoppedPassesComplete;
    const std::int32_t passes = summary.StoppedPasses;
    const auto count = static_cast<std::uint64_t>(passes);
    switch (summary.StoppedAt) {
        // No byte of the file was written, so the count of files is the whole answer and the file
        // is not named.
        case StopPoint::BeforeWriting:
            return text;
        case StopPoint::Writing:
        // For both points the complete passes decide the sentence, not the point itself. With 3
        // passes, 0 complete says old contents remain in part, 1 or 2 says every byte was
        // overwritten at least once, and 3 says the file was not checked.
        case StopPoint::Verifying:
            if (complete <= 0) {
                return text + " " +
                       Args(Tr("%1 was stopped during pass 1 of %2: part of it still holds its "
                               "old contents."),
                            {shownFile, std::to_string(passes)});
            }
            if (complete >= passes) {
                return text + " " + AllPassesComplete(shownFile, passes, true);
            }
            return text + " " +
                   Args(TrN("%1 was stopped after %2 of %3 pass: every byte of it was overwritten "
                            "at least once.",
                            "%1 was stopped after %2 of %3 passes: every byte of it was "
                            "overwritten at least once.",
                            count),
                        {shownFile, std::to_string(complete), std::to_string(passes)});
        // Stops around deletion leave the switch and take their words from StoppedText, which is
        // given StoppedPass rather than the count of complete passes.
        case StopPoint::BeforeDeleting:
        case StopPoint::Deleting:
            break;
    }
    // TRANSLATORS: %1 is a file name, %2 what happened to it when the job was stopped.
    return text + " " +
           Args(Tr("%1: %2"),
                {shownFile, StoppedText(summary.StoppedAt, summary.StoppedPass, passes)});
}

}  // namespace velloran
