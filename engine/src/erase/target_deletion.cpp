#include "velloran/erase/target_deletion.h"

#include "velloran/text/shown_name.h"

namespace velloran {

ErasedName DeleteOverwrittenTarget(FileServices& files, const TargetFile& target,
                                   const std::function<bool()>& stopRequested,
                                   FolderOperations& folders) {
    const ErasedName erased =
        files.ErasePinned(target.FinalPath, target.Identity, stopRequested, folders);
    if (target.ViaLink) {
        files.DeletePinned(target.LinkFinalPath.empty() ? target.Path : target.LinkFinalPath,
                           target.LinkIdentity);
    }
    return erased;
}

std::string DeletedText(const TargetFile& target, const ErasedName& erased) {
    // The file itself lives on under its other names: saying "deleted" would claim too much.
    if (erased.OtherNames > 0) {
        return "File overwritten. This name was removed; the file keeps " +
               std::to_string(erased.OtherNames) +
               (erased.OtherNames == 1 ? " other name, which still shows"
                                       : " other names, which still show") +
               " the overwritten contents.";
    }
    const std::string deleted =
        !target.ViaLink ? "File overwritten and deleted."
                        : "File overwritten and deleted: " + ShownName(target.FinalPath) +
                              ", and the link " + ShownName(target.Path) + " that led to it.";
    if (!erased.NameErased) {
        return deleted + " " + kNameNotErasedNote;
    }
    return deleted;
}

}  // namespace velloran
