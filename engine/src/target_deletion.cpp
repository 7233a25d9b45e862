/*
 * Deletes an overwritten target, along with the link that led to it, and words the outcome.
 */
#include "velloran/target_deletion.h"

#include "velloran/shown_name.h"

namespace velloran {

void DeleteOverwrittenTarget(FileServices& files, const TargetFile& target) {
    // Comes before the link's removal, so a failure here leaves the link in place.
    files.ErasePinned(target.FinalPath, target.Identity);
    if (target.ViaLink) {
        files.DeletePinned(target.Path, target.LinkIdentity);
    }
}

std::string DeletedText(const TargetFile& target) {
    if (!target.ViaLink) {
        return "File overwritten and deleted.";
    }
    return "File overwritten and deleted: " + ShownName(target.FinalPath) + ", and the link " +
           ShownName(target.Path) + " that led to it.";
}

}  // namespace velloran
