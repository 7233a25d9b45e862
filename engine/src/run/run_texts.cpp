#include "velloran/run/run_texts.h"

#include <cerrno>

namespace velloran {

std::string ProgressText(std::int64_t pass, std::int32_t passes, int percent) {
    return "Pass " + std::to_string(pass) + " of " + std::to_string(passes) + "  -  " +
           std::to_string(percent) + "%";
}

std::string PatternPhrase(std::string_view listLabel) {
    std::string phrase;
    phrase.reserve(listLabel.size());
    for (std::size_t i = 0; i < listLabel.size(); ++i) {
        const char c = listLabel[i];
        if (c == '&' && i + 1 < listLabel.size() && listLabel[i + 1] == '&') {
            ++i;
        }
        // ASCII only: bytes of other UTF-8 characters pass through untouched.
        phrase += (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    }
    return phrase;
}

std::string ClosingText(std::int64_t length, std::int32_t passes, std::string_view listLabel,
                        const NumberFormat& format) {
    return "Done. Overwrote " + FormatGrouped(length, format) + " bytes x " +
           std::to_string(passes) + " pass(es) with " + PatternPhrase(listLabel) + ".";
}

std::string StoppedText(std::int64_t pass, std::int32_t passes) {
    return "Stopped during pass " + std::to_string(pass) + " of " + std::to_string(passes) +
           ": the file is only partly overwritten.";
}

std::string StoppedText(StopPoint point, std::int64_t pass, std::int32_t passes) {
    switch (point) {
        case StopPoint::BeforeWriting:
            return "Stopped before anything was written: the file is as it was.";
        case StopPoint::Verifying:
            return "Stopped during the check: every pass was written, but the file was not read "
                   "back to the end, and it was not deleted.";
        case StopPoint::BeforeDeleting:
            return "Stopped before the deletion: every pass was written; the file was not "
                   "deleted.";
        case StopPoint::Deleting:
            return "Stopped during the deletion: the file was emptied and its name removed at "
                   "once, without the rest of the renames to random names.";
        case StopPoint::Writing:
            break;
    }
    return StoppedText(pass, passes);
}

std::string VerifyingText(int percent) {
    return "Verifying  -  " + std::to_string(percent) + "%";
}

std::string ClosingNotes(ExtentChange placement, ReadBack check, bool oldContentsMaySurvive) {
    std::string notes;
    if (placement == ExtentChange::CouldNotCheck) {
        notes += " Where the data went could not be checked.";
    } else if (MayKeepOldContents(placement)) {
        notes += " The old contents may still be on the disk.";
    }
    switch (check) {
        case ReadBack::None:
            break;
        case ReadBack::FromDevice:
            notes += oldContentsMaySurvive
                         ? " Verified: the file reads back as the last pass wrote it; the old "
                           "blocks were not checked."
                         : " Verified.";
            break;
        case ReadBack::MaybeFromMemory:
            notes +=
                " Not verified: the file reads back as the last pass wrote it, but perhaps from "
                "memory, not from the disk (its cached pages could not be dropped).";
            if (oldContentsMaySurvive) {
                notes += " The old blocks were not checked.";
            }
            break;
    }
    return notes;
}

std::string VerifyMismatchReason(std::int64_t offset, const NumberFormat& format) {
    return "The file does not read back as the last pass wrote it: the first byte that differs is "
           "at offset " +
           FormatGrouped(offset, format) + " (counting from 0).";
}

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
               ? "Verifying"
               : "Pass " + std::to_string(progress.Pass) + " of " + std::to_string(progress.Passes);
}

std::string EndText(const RunEnd& end, const NumberFormat& format) {
    switch (end.Ending) {
        case RunEnding::Empty:
            return std::string(kEmptyFileStatus);
        case RunEnding::Failed:
            return std::string(kFailedStatus);
        case RunEnding::Stopped:
            return std::string(kStoppedStatus);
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
    const auto add = [&place](const std::string& part) {
        place += place.empty() ? part : ": " + part;
    };
    if (failure.Phase == RunPhase::Verifying) {
        add(sentence ? "Reading back" : "reading back");
    } else if (failure.Pass > 0) {
        add((sentence ? "Pass " : "pass ") + std::to_string(failure.Pass) + " of " +
            std::to_string(failure.Passes));
    }
    if (!failure.Operation.empty()) {
        add(failure.Offset
                ? failure.Operation + " at offset " + FormatGrouped(*failure.Offset, format)
                : failure.Operation);
    }
    add(failure.Reason);
    return place;
}

}  // namespace

std::string FailurePlace(const RunFailure& failure, const NumberFormat& format) {
    return Place(failure, format, false);
}

std::string_view FailureHeading(FailedStep step) {
    return step == FailedStep::Check
               ? "Every pass was written, but the file could not be read back to check it:"
               : "Could not overwrite the file:";
}

std::string_view OtherProgramAdvice() {
    return "If the file is open in another program (for example the browser), close it and try "
           "again.";
}

std::string FailureMessage(const RunFailure& failure, const NumberFormat& format) {
    std::string message =
        std::string(FailureHeading(failure.Step)) + "\n" + Place(failure, format, true);
    if (failure.OtherProgramHint) {
        message += "\n\n" + std::string(OtherProgramAdvice());
    }
    return message;
}

}  // namespace velloran
