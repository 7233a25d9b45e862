#include "old_contents.h"

#include "velloran/run/overwrite_run.h"

namespace velloran {

// How strongly a change says that the old contents may survive: a move seen is surer than a
// shared block, which is surer than data kept in the file system's records, which is surer than
// not knowing.
int SurvivalWeight(ExtentChange change) {
    switch (change) {
        case ExtentChange::Moved:
            return 5;
        case ExtentChange::Shared:
            return 4;
        case ExtentChange::KeptInMetadata:
            return 3;
        case ExtentChange::CouldNotCheck:
            return 2;
        case ExtentChange::HolesFilled:
            return 1;
        case ExtentChange::Unchanged:
            break;
    }
    return 0;
}

OldContents JudgeOldContents(const std::optional<StorageVerdict>& storage,
                             ExtentChange toldPlacement) {
    if ((storage && storage->Answer == StorageAnswer::NotInPlace) ||
        RunResult::SeenElsewhere(toldPlacement)) {
        return OldContents::MaySurvive;
    }
    if (!storage || storage->Answer != StorageAnswer::InPlace ||
        toldPlacement == ExtentChange::CouldNotCheck) {
        return OldContents::CannotTell;
    }
    return OldContents::Overwritten;
}

}  // namespace velloran
