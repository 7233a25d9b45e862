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

std::string FailureMessage(std::string_view errorDescription, FailedStep step,
                           bool otherProgramHint) {
    std::string message = step == FailedStep::Check
                              ? "Every pass was written, but the file could not be read back to "
                                "check it:\r\n"
                              : "Could not overwrite the file:\r\n";
    message += errorDescription;
    if (otherProgramHint) {
        message +=
            "\r\n\r\nIf the file is open in another program (for example the browser), close it "
            "and try again.";
    }
    return message;
}

}  // namespace velloran
