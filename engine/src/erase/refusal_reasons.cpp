#include "velloran/erase/refusal_reasons.h"

#include <cstring>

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
        case FileError::Kind::FileReplaced:
        case FileError::Kind::FileResized:
        case FileError::Kind::Other:
            break;
    }
    if (error.Errno() == 0 || error.Operation().empty()) {
        failure.Reason = LeftReason::Other;
        failure.Words = error.what();
        return failure;
    }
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
            text = kNameNoLongerBelongs;
            break;
        case LeftReason::ChangedSinceOverwrite:
            text = kChangedSinceOverwrite;
            break;
        case LeftReason::MountPoint:
            text = kMountPointReason;
            break;
        case LeftReason::MovedAway:
            text = kMovedAway;
            break;
        case LeftReason::FolderNotEmpty:
            text = kFolderNotEmptyReason;
            break;
        case LeftReason::FolderLost:
            text = kLostFolderReason;
            break;
        case LeftReason::Other:
            text = failure.Words;
            break;
    }
    if (!failure.LeftUnder.empty()) {
        text += " (It is now named \"" + failure.LeftUnder + "\".)";
    }
    return text;
}

std::string DeletionFailurePlace(const DeletionFailure& failure, const NumberFormat& format) {
    if (failure.Operation.empty()) {
        return DeletionFailureText(failure);
    }
    const std::string call =
        failure.Offset ? failure.Operation + " at offset " + FormatGrouped(*failure.Offset, format)
                       : failure.Operation;
    return call + ": " + DeletionFailureText(failure);
}

}  // namespace velloran
