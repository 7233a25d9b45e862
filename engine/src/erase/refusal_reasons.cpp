/*
 * Turns a FileError from a failed deletion into a DeletionFailure, a plain record, and later that
 * record into words for the user. FailureOf sorts the error once, and the two text functions work
 * from the record alone, so translation happens when the text is asked for. DeletionFailurePlace
 * builds on DeletionFailureText and puts the failed call in front when there is one.
 */
#include "velloran/erase/refusal_reasons.h"

#include <cstring>

#include "velloran/text/translation.h"

namespace velloran {

DeletionFailure FailureOf(const FileError& error) {
    DeletionFailure failure;
    switch (error.Why()) {
        case FileError::Kind::NameNoLongerBelongs:
            failure.Reason = LeftReason::NameNoLongerBelongs;
            return failure;
        case FileError::Kind::ChangedSinceOverwrite:
            failure.Reason = LeftReason::ChangedSinceOverwrite;
            return failure;
        case FileError::Kind::MountPoint:
            failure.Reason = LeftReason::MountPoint;
            return failure;
        case FileError::Kind::MovedAway:
            failure.Reason = LeftReason::MovedAway;
            return failure;
        // These kinds have no reason of their own here, so they go on to the errno test below like
        // any other error.
        case FileError::Kind::FileReplaced:
        case FileError::Kind::FileResized:
        case FileError::Kind::Other:
            break;
    }
    // A system failure needs both an errno and the name of the call; with either absent, the
    // error's own message is kept as the text.
    if (error.Errno() == 0 || error.Operation().empty()) {
        failure.Reason = LeftReason::Other;
        failure.Words = error.what();
        return failure;
    }
    // Reason is not set on this path and keeps the value a new DeletionFailure has;
    // DeletionFailureText reads Errno only under SystemCall.
    failure.Operation = error.Operation();
    failure.Errno = error.Errno();
    failure.Offset = error.Offset();
    return failure;
}

std::string DeletionFailureText(const DeletionFailure& failure) {
    std::string text;
    switch (failure.Reason) {
        case LeftReason::SystemCall:
            text = std::strerror(failure.Errno);
            break;
        case LeftReason::NameNoLongerBelongs:
            text = Tr(kNameNoLongerBelongs);
            break;
        case LeftReason::ChangedSinceOverwrite:
            text = Tr(kChangedSinceOverwrite);
            break;
        case LeftReason::MountPoint:
            text = Tr(kMountPointReason);
            break;
        case LeftReason::MovedAway:
            text = Tr(kMovedAway);
            break;
        case LeftReason::FolderNotEmpty:
            text = Tr(kFolderNotEmptyReason);
            break;
        case LeftReason::FolderLost:
            text = Tr(kLostFolderReason);
            break;
        case LeftReason::Other:
            text = failure.Words;
            break;
    }
    // Added whatever the reason, since a rename may have succeeded before the step that failed.
    if (!failure.LeftUnder.empty()) {
        // TRANSLATORS: %1 is the random name the file or folder was left under.
        text += " " + Args(Tr("(It is now named \"%1\".)"), {failure.LeftUnder});
    }
    return text;
}

std::string DeletionFailurePlace(const DeletionFailure& failure, const NumberFormat& format) {
    if (failure.Operation.empty()) {
        return DeletionFailureText(failure);
    }
    // The test is for an offset being present, so offset 0 is shown too. A failed "pwrite" with
    // offset 512 and EIO reads "pwrite at offset 512: " and then the system's words.
    const std::string call = failure.Offset
                                 ? Args(Tr("%1 at offset %2"),
                                        {failure.Operation, FormatGrouped(*failure.Offset, format)})
                                 : failure.Operation;
    return call + ": " + DeletionFailureText(failure);
}

}  // namespace velloran
