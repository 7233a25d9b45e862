/*
 * Reaches a target by its name within an open folder when it has one, and by its full path
 * otherwise, so callers need not know which.
 */
#include "velloran/target/target_file.h"

namespace velloran {

std::unique_ptr<OpenFile> OpenTarget(FileServices& files, const TargetFile& target,
                                     FileAccess access) {
    // 0 is a valid descriptor, so only a negative value means no folder.
    if (target.FolderFd >= 0) {
        return files.OpenPinnedIn(target.FolderFd, target.Name, target.Identity, access);
    }
    return files.OpenPinned(target.FinalPath, target.Identity, access);
}

FileIdentity IdentityOfTargetName(FileServices& files, const TargetFile& target) {
    if (target.FolderFd >= 0) {
        return files.IdentityIn(target.FolderFd, target.Name);
    }
    return files.IdentityAt(target.FinalPath);
}

}  // namespace velloran
