#include "velloran/target/name_deletion.h"

#include <string>

#include "velloran/target/file_texts.h"

namespace velloran {

FileIdentity NamedIdentity(const TargetFile& target) {
    return target.ViaLink ? target.LinkIdentity : target.Identity;
}

void DeleteNamedTarget(FileServices& files, const TargetFile& target) {
    try {
        files.DeletePinned(target.Path, NamedIdentity(target));
    } catch (const FileError& error) {
        if (error.what() != kNameReplacedReason) {
            throw;
        }
        // A name that has gone is said in the system's words; a name that leads elsewhere now in
        // ours, since the file services word it for the deletion after a run.
        files.IdentityAt(target.Path);
        throw FileError(std::string(kNameNotCheckedReason));
    }
}

}  // namespace velloran
