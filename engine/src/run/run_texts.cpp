/*
 * Builds the sentences that tell the user how a run is going, how it ended and why it failed.
 * RunProgress goes through ProgressText or StageText, RunEnd through EndText, which joins
 * ClosingText and ClosingNotes, and RunFailure through Place, which FailurePlace and
 * FailureMessage share. The run itself calls VerifyMismatchReason and AnotherProgramMayBeTheCause
 * while it turns an error into a failure. Nothing here keeps state between calls: wording comes
 * from the translation functions, and the grouping of large numbers from the NumberFormat passed
 * in.
 */
#include "velloran/run/run_texts.h"

#include <cerrno>

namespace velloran {

std::string ProgressText(std::int64_t pass, std::int32_t passes, int percent) {
    return Args(Tr("Pass %1 of %2  -  %3%"),
                {std::to_string(pass), std::to_string(passes), std::to_string(percent)});
}

// Lowers A to Z and folds each "&&" into one "&", so "Random letters && numbers" becomes "random
// letters & numbers". The result is also the key ClosingPattern looks up, so a change to the
// folding must keep matching kClosingPatterns.
std::string PatternPhrase(std::string_view listLabel) {
    std::string phrase;
    phrase.reserve(listLabel.size());
    for (std::size_t i = 0; i < listLabel.size(); ++i) {
        const char c = listLabel[i];
        // The bounds test comes before the look at the next character, so a lone "&" at the end is
        // kept as it is. Pairs are taken from the left: "&&&" gives "&&".
        if (c == '&' && i + 1 < listLabel.size() && listLabel[i + 1] == '&') {
            ++i;
        }
        // ASCII only: bytes of other UTF-8 characters pass through untouched.
        phrase += (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    }
    return phrase;
}

namespace {

// The patterns as the closing text names them after "with": PatternPhrase of each list label.
constexpr const char* kClosingPatterns[] = {
    TrCNoop("pattern, after \"with\"", "zeros (0x00)"),
    TrCNoop("pattern, after \"with\"", "ones (0xff)"),
    TrCNoop("pattern, after \"with\"", "random bytes (0-255)"),
    TrCNoop("pattern, after \"with\"", "random letters & numbers"),
    TrCNoop("pattern, after \"with\"", "random numbers (0-9)"),
    TrCNoop("pattern, after \"with\"", "custom byte value"),
    TrCNoop("pattern, after \"with\"", "custom text (repeated)"),
};

// PatternPhrase(listLabel) in the user's language; the context tells the translator that it
// follows "with", which decides its grammatical case in many languages.
std::string ClosingPattern(std::string_view listLabel) {
    const std::string phrase = PatternPhrase(listLabel);
    for (const char* known : kClosingPatterns) {
        if (phrase == known) {
            return TrC("pattern, after \"with\"", known);
        }
    }
    // A label whose phrase is not in the table still gets a closing text, but with its own
    // untranslated words. A reworded list label therefore needs the same change in
    // kClosingPatterns.
    return phrase;
}

}  // namespace

// The sentence holds two counts, and each TrN call picks a plural form for one number only. So the
// bytes are worded first, by length, and then put as a finished piece into the sentence worded by
// passes. Length must not be negative, as the cast would turn it into a huge count.
std::string ClosingText(std::int64_t length, std::int32_t passes, std::string_view listLabel,
                        const NumberFormat& format) {
    // TRANSLATORS: %1 is a number; English keeps "bytes" for every number.
    const std::string bytes = Args(TrN("%1 bytes", "%1 bytes", static_cast<std::uint64_t>(length)),
                                   {FormatGrouped(length, format)});
    // TRANSLATORS: %1 is the bytes ("100,000 bytes"), %2 the number of passes, %3 the pattern
    // ("zeros (0x00)"). English keeps "pass(es)" for every number.
    return Args(
        TrN("Done. Overwrote %1 x %2 pass(es) with %3.",
            "Done. Overwrote %1 x %2 pass(es) with %3.", static_cast<std::uint64_t>(passes)),
        {bytes, std::to_string(passes), ClosingPattern(listLabel)});
}

std::string StoppedText(std::int64_t pass, std::int32_t passes) {
    return Args(Tr("Stopped during pass %1 of %2: the file is only partly overwritten."),
                {std::to_string(pass), std::to_string(passes)});
}

// Only a stop while writing uses pass and passes; the other points have fixed sentences.
std::string StoppedText(StopPoint point, std::int64_t pass, std::int32_t passes) {
    switch (point) {
        case StopPoint::BeforeWriting:
            return Tr("Stopped before anything was written: the file is as it was.");
        case StopPoint::Verifying:
            return Tr(
                "Stopped during the check: every pass was written, but the file was not read "
                "back to the end, and it was not deleted.");
        case StopPoint::BeforeDeleting:
            return Tr(
                "Stopped before the deletion: every pass was written; the file was not "
                "deleted.");
        case StopPoint::Deleting:
            return Tr(
                "Stopped during the deletion: the file was emptied and its name removed at "
                "once, without the rest of the renames to random names.");
        case StopPoint::Writing:
            break;
    }
    return StoppedText(pass, passes);
}

// The percentage covers the whole run, not the check alone: with one pass and a check, reading
// back starts at 50% and stands at 75% when half the file has been compared.
std::string VerifyingText(int percent) {
    return Args(Tr("Verifying  -  %1%"), {std::to_string(percent)});
}

// Each note brings its own leading space, so the result can be appended straight to ClosingText
// and is empty when there is nothing to add.
std::string ClosingNotes(ExtentChange placement, ReadBack check, bool oldContentsMaySurvive) {
    std::string notes;
    if (placement == ExtentChange::CouldNotCheck) {
        notes += " " + Tr("Where the data went could not be checked.");
    } else if (MayKeepOldContents(placement)) {
        notes += " " + Tr("The old contents may still be on the disk.");
    }
    switch (check) {
        case ReadBack::None:
            break;
        case ReadBack::FromDevice:
            // The parentheses are needed: + binds tighter than ?:, so without them the space would
            // become part of the condition and be lost from the text.
            notes += " " + (oldContentsMaySurvive
                                ? Tr("Verified: the file reads back as the last pass wrote it; the "
                                     "old blocks were not checked.")
                                : Tr("Verified."));
            break;
        case ReadBack::MaybeFromMemory:
            notes += " " + Tr("Not verified: the file reads back as the last pass wrote it, but "
                              "perhaps from memory, not from the disk (its cached pages could not "
                              "be dropped).");
            if (oldContentsMaySurvive) {
                notes += " " + Tr("The old blocks were not checked.");
            }
            break;
    }
    return notes;
}

// The run throws this as a plain FileError, not as CheckNotMade, so it is told under the heading
// of a failed overwrite.
std::string VerifyMismatchReason(std::int64_t offset, const NumberFormat& format) {
    return Args(Tr("The file does not read back as the last pass wrote it: the first byte that "
                   "differs is at offset %1 (counting from 0)."),
                {FormatGrouped(offset, format)});
}

// Takes an errno value. A change of the file's length carries its own error kind, and the run
// tests for that separately.
bool AnotherProgramMayBeTheCause(int error) {
    return error == EACCES || error == EBUSY || error == ETXTBSY;
}

std::string ProgressText(const RunProgress& progress) {
    return progress.Phase == RunPhase::Verifying
               ? VerifyingText(progress.Percent)
               : ProgressText(progress.Pass, progress.Passes, progress.Percent);
}

std::string StageText(const RunProgress& progress) {
    return progress.Phase == RunPhase::Verifying
               ? Tr("Verifying")
               : Args(Tr("Pass %1 of %2"),
                      {std::to_string(progress.Pass), std::to_string(progress.Passes)});
}

// The run fills the length, passes, pattern and notes only for a completed end, so the other
// endings return before those fields are read.
std::string EndText(const RunEnd& end, const NumberFormat& format) {
    switch (end.Ending) {
        case RunEnding::Empty:
            return Tr(kEmptyFileStatus);
        case RunEnding::Failed:
            return Tr(kFailedStatus);
        case RunEnding::Stopped:
            return Tr(kStoppedStatus);
        case RunEnding::Completed:
            break;
    }
    return ClosingText(end.Length, end.Passes, end.PatternLabel, format) +
           ClosingNotes(end.Placement, end.Check, end.OldContentsMaySurvive);
}

namespace {

// FailurePlace's text; sentence: its phase begins with a capital, as a line of its own in the box
// (a system call's name keeps its spelling).
std::string Place(const RunFailure& failure, const NumberFormat& format, bool sentence) {
    std::string place;
    // Puts ": " between parts but not before the first, so any leading part may be missing.
    const auto add = [&place](const std::string& part) {
        place += place.empty() ? part : ": " + part;
    };
    if (failure.Phase == RunPhase::Verifying) {
        // Tested before the pass number, which is still set to the last pass during the check and
        // would otherwise name the wrong phase.
        add(sentence ? Tr("Reading back") : Tr("reading back"));
    } else if (failure.Pass > 0) {
        add(Args(sentence ? Tr("Pass %1 of %2") : Tr("pass %1 of %2"),
                 {std::to_string(failure.Pass), std::to_string(failure.Passes)}));
    }
    // An error without a system call leaves just the phase and the reason. The offset is tested
    // for presence, not value, so offset 0 is still shown.
    if (!failure.Operation.empty()) {
        // TRANSLATORS: %1 is the name of a system call ("write"), %2 a number of bytes.
        add(failure.Offset ? Args(Tr("%1 at offset %2"),
                                  {failure.Operation, FormatGrouped(*failure.Offset, format)})
                           : failure.Operation);
    }
    add(failure.Reason);
    return place;
}

}  // namespace

std::string FailurePlace(const RunFailure& failure, const NumberFormat& format) {
    return Place(failure, format, false);
}

std::string FailureHeading(FailedStep step) {
    return step == FailedStep::Check
               ? Tr("Every pass was written, but the file could not be read back to check it:")
               : Tr("Could not overwrite the file:");
}

std::string OtherProgramAdvice() {
    return Tr(
        "If the file is open in another program (for example the browser), close it and "
        "try again.");
}

// Gives, for example, "Could not overwrite the file:", then on the next line "Pass 2 of 3: write
// at offset 4,096: " and the reason, with the advice set off by an empty line.
std::string FailureMessage(const RunFailure& failure, const NumberFormat& format) {
    std::string message = FailureHeading(failure.Step) + "\n" + Place(failure, format, true);
    if (failure.OtherProgramHint) {
        message += "\n\n" + OtherProgramAdvice();
    }
    return message;
}

}  // namespace velloran
