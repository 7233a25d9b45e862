/*
 * Deletes a target after its overwrite and words the outcome. The file goes first and the symbolic
 * link that led to it second, each checked against the identity recorded for it in the TargetFile.
 * The ErasedName from the first step is what DeletedText needs to choose its sentence.
 */
#include "velloran/erase/target_deletion.h"

#include "velloran/text/shown_name.h"
#include "velloran/text/translation.h"

namespace velloran {

ErasedName DeleteOverwrittenTarget(FileServices& files, const TargetFile& target,
                                   const std::function<bool()>& stopRequested,
                                   FolderOperations& folders) {
    // If this throws, the link is not touched and still leads to the file.
    const ErasedName erased =
        files.ErasePinned(target.FinalPath, target.Identity, stopRequested, folders);
    if (target.ViaLink) {
        // The link's resolved path is preferred; the path as given serves only when none was
        // recorded.
        files.DeletePinned(target.LinkFinalPath.empty() ? target.Path : target.LinkFinalPath,
                           target.LinkIdentity);
    }
    return erased;
}

std::string DeletedText(const TargetFile& target, const ErasedName& erased) {
    // The file itself lives on under its other names: saying "deleted" would claim too much.
    if (erased.OtherNames > 0) {
        return Args(TrN("File overwritten. This name was removed; the file keeps %1 other name, "
                        "which still shows the overwritten contents.",
                        "File overwritten. This name was removed; the file keeps %1 other names, "
                        "which still show the overwritten contents.",
                        static_cast<std::uint64_t>(erased.OtherNames)),
                    {std::to_string(erased.OtherNames)});
    }
    // TRANSLATORS: %1 is the file, %2 the symbolic link that named it.
    const std::string deleted =
        !target.ViaLink
            ? Tr("File overwritten and deleted.")
            : Args(Tr("File overwritten and deleted: %1, and the link %2 that led to it."),
                   {ShownName(target.FinalPath), ShownName(target.Path)});
    // Reached only when no other names remain, so this note never joins the sentence about them.
    if (!erased.NameErased) {
        return deleted + " " + Tr(kNameNotErasedNote);
    }
    return deleted;
}

}  // namespace velloran
