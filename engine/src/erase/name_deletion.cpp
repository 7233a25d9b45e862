#include "velloran/erase/name_deletion.h"

#include <cerrno>
#include <string>

#include "velloran/erase/refusal_reasons.h"

namespace velloran {

FileIdentity NamedIdentity(const TargetFile& target) {
    return target.ViaLink ? target.LinkIdentity : target.Identity;
}

void DeleteNamedTarget(FileServices& files, const TargetFile& target) {
    // The name by a path free of links up to it, as it was resolved at the check.
    const std::string& resolved = target.ViaLink ? target.LinkFinalPath : target.FinalPath;
    const std::string& path = resolved.empty() ? target.Path : resolved;
    try {
        files.DeletePinned(path, NamedIdentity(target));
    } catch (const FileError& error) {
        if (error.Why() != FileError::Kind::NameNoLongerBelongs) {
            throw;
        }
        // A name that has gone is said in the system's words; a name that leads elsewhere now in
        // ours.
        try {
            files.IdentityAt(path);
        } catch (const FileError& lookup) {
            if (lookup.Errno() == ENOENT) {
                throw;
            }
        }
        throw FileError(FileError::Kind::NameNoLongerBelongs);
    }
}

}  // namespace velloran
