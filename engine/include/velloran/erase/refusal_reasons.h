#pragma once

// Why a name was left where it is (the reasons in English, as keys of the catalogue: Tr gives
// them in the user's language). Every deletion, of one file or of many, and the job's check
// before it overwrites a file it may have to make writable, give these reasons in the same words.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "velloran/target/file_services.h"
#include "velloran/text/number_format.h"
#include "velloran/text/translation.h"

namespace velloran {

// The name leads to something other than the file that was checked (it was replaced, or a folder
// on its way was swapped): nothing was done to it.
inline constexpr std::string_view kNameNoLongerBelongs =
    TrNoop("The name no longer belongs to the file that was checked, so it was left as it is.");

// The reason given when the file is not what its last pass left (FileState): it is left whole.
inline constexpr const char* kChangedSinceOverwrite = TrNoop(
    "The file was changed after its overwrite (its size or change time is not what the last pass "
    "left), so it was left as it is: what was written since has not been overwritten.");

// The reason given when the name is a mount point (something mounted onto it): it cannot be
// removed, so a file there is not emptied either.
inline constexpr const char* kMountPointReason = TrNoop(
    "The name is a mount point (something is mounted on it), so it cannot be removed; it was left "
    "as it is.");

// The reason given when the file left the name it was being renamed under.
inline constexpr const char* kMovedAway = TrNoop(
    "The file was moved or replaced while it was being deleted, so nothing more was done to it.");

// The reason given when a folder still holds something (ENOTEMPTY): what is inside was left.
inline constexpr const char* kFolderNotEmptyReason =
    TrNoop("The folder is not empty: something inside it was left, so the folder stays.");

// The reason given when the walk lost its way back to the folder that holds a name.
inline constexpr const char* kLostFolderReason = TrNoop(
    "Not removed: the folder that holds this name was moved away while the walk was deeper.");

// Why a name was left, told apart without reading words.
enum class LeftReason {
    // A system call failed: DeletionFailure::Operation and Errno say which and how.
    SystemCall,
    NameNoLongerBelongs,
    ChangedSinceOverwrite,
    MountPoint,
    MovedAway,
    FolderNotEmpty,
    // The walk could not come back to the folder that holds the name.
    FolderLost,
    // A reason of its own, in DeletionFailure::Words (file services that give no more).
    Other,
};

// What stopped the removal of one name, as data: the reason, and for a system call the call, its
// errno and the file offset where it had one. Worded by DeletionFailureText.
struct DeletionFailure {
    LeftReason Reason = LeftReason::SystemCall;
    std::string Operation;
    int Errno = 0;
    std::optional<std::int64_t> Offset;
    // The random name the file or folder was left under, while it still leads to it; empty when
    // it kept its own name.
    std::string LeftUnder;
    // LeftReason::Other only: the reason's words.
    std::string Words;
};

// A failure for reason alone, with no system call behind it.
inline DeletionFailure LeftFor(LeftReason reason) {
    DeletionFailure failure;
    failure.Reason = reason;
    return failure;
}

// The system call operation failed with the errno value error (reason: how it reads).
inline DeletionFailure CallFailed(std::string operation, int error,
                                  LeftReason reason = LeftReason::SystemCall) {
    DeletionFailure failure;
    failure.Reason = reason;
    failure.Operation = std::move(operation);
    failure.Errno = error;
    return failure;
}

// The failure error describes: its kind, or its system call, errno and offset. Pure.
DeletionFailure FailureOf(const FileError& error);

// The words for failure: the reason above, or the system's description of its errno, then the name
// it was left under when it has one ("(It is now named \"x1Q\".)"). Pure.
std::string DeletionFailureText(const DeletionFailure& failure);

// Where and why the removal failed, in the form a run's failure takes (FailurePlace): the system
// call and its offset where there are any, then DeletionFailureText ("rename: Operation not
// permitted"). A failure with no system call behind it is its words alone. Pure.
std::string DeletionFailurePlace(const DeletionFailure& failure, const NumberFormat& format);

}  // namespace velloran
