/*
 * Removes a target once its contents are overwritten, and words the result for the user. A target
 * reached through a link has two names to remove, the file's own and the link's, each checked
 * against its own identity.
 */
#include "velloran/target/target_deletion.h"

#include "velloran/text/shown_name.h"

namespace velloran {

void DeleteOverwrittenTarget(FileServices& files, const TargetFile& target) {
    // The file goes first: if this throws, the link is still there and still leads to it.
    files.ErasePinned(target.FinalPath, target.Identity);
    if (target.ViaLink) {
        files.DeletePinned(target.Path, target.LinkIdentity);
    }
}

std::string DeletedText(const TargetFile& target) {
    // The file itself lives on under its other names: saying "deleted" would claim too much.
    if (target.OtherNames > 0) {
        // With OtherNames 1 this reads "1 other name, which still shows"; with 2, "2 other names,
        // which still show".
        return "File overwritten. This name was removed; the file keeps " +
               std::to_string(target.OtherNames) +
               (target.OtherNames == 1 ? " other name, which still shows"
                                       : " other names, which still show") +
               " the overwritten contents.";
    }
    if (!target.ViaLink) {
        return "File overwritten and deleted.";
    }
    return "File overwritten and deleted: " + ShownName(target.FinalPath) + ", and the link " +
           ShownName(target.Path) + " that led to it.";
}

}  // namespace velloran
