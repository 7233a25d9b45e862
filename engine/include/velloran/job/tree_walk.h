#pragma once

// Walking a folder tree the way a careful `rm -r` does: through folder descriptors, never by a
// path that could since lead elsewhere. Folders are opened with O_NOFOLLOW | O_DIRECTORY relative
// to the folder that holds them and proven to be the folder that was looked at; entries are looked
// at with their links not followed; a symbolic link is an entry like any other, never a way out
// of the tree; a folder on another mount (another file system, or a bind mount of this one) is
// reported and left alone. The walk keeps its own stack, not the call stack: what it holds is one
// small record per level of depth (the folder's name and identity, and its descriptor for the
// deepest levels), one path that grows and shrinks, and one buffer of entries, whatever the tree's
// width and depth. Upper folders of a deep tree are closed and reopened through "..", proven to be
// the folder that was left, so the tree may be deeper than the descriptor limit and its paths
// longer than PATH_MAX.

#include <sys/stat.h>

#include <string>

#include "velloran/target/folder_operations.h"

namespace velloran {

// An entry met in the walk.
struct TreeEntry {
    // The folder that holds the entry, open for the length of the call. The same folder may come
    // with another descriptor in a later call (a deep walk closes and reopens its upper folders):
    // keep none across calls. -1 in FolderDone when the walk lost its way back to it.
    int FolderFd;
    // The entry's name in that folder, as the file system holds it.
    const std::string& Name;
    // Its path: the root as the caller gave it, then the names below it, joined by '/'.
    const std::string& Path;
    // What it is, its link not followed.
    const struct stat& Info;
};

class TreeVisitor {
public:
    virtual ~TreeVisitor() = default;

    // A regular file.
    virtual void File(const TreeEntry& entry) = 0;
    // A symbolic link, FIFO, socket or device. The walk has not opened it and never will.
    virtual void Other(const TreeEntry& entry) = 0;
    // A folder whose walk begins: ownFd is the folder itself, open for the length of the call.
    virtual void FolderEntered(const TreeEntry& entry, int ownFd) = 0;
    // Every entry of the folder has been visited (or the walk is ending early): ownFd is still
    // open. The root folder ends last. ownFd is -1 when the walk could not come back to the folder
    // (it was moved away while the walk was deeper, which LeftAlone has told): nothing more can be
    // done in it.
    virtual void FolderDone(const TreeEntry& entry, int ownFd) = 0;
    // Something the walk leaves alone and the user should hear about: a folder on another mount,
    // a folder that could not be opened or read, a folder swapped for something else while it was
    // being walked. Path names it; reason says why in plain words.
    virtual void LeftAlone(const std::string& path, const std::string& reason) = 0;
    // Asked between entries; true ends the walk (every open folder still gets FolderDone).
    virtual bool StopRequested() = 0;
};

// Walks the folder at rootPath depth first, calling visitor for each entry and for the folder
// itself. rootPath's last component is not followed when it is a symbolic link. Returns false,
// having visited nothing, and sets reason when the root cannot be walked at all: it is missing,
// no folder, a symbolic link, "." or "..", or the root folder under any name (a bind mount of "/"
// or /proc/self/root/ included), which, as with rm's --preserve-root, is never walked. A root
// that cannot be opened is told through LeftAlone. Never
// throws on its own account: whatever the visitor throws passes through, with every folder
// descriptor closed.
// The folders are opened and read through folders.
bool WalkTree(const std::string& rootPath, TreeVisitor& visitor, std::string& reason,
              FolderOperations& folders = SystemFolderOperations());

// rootPath with trailing slashes dropped ("/" stays), the form the walk's paths start with.
std::string TrimmedRoot(const std::string& rootPath);

}  // namespace velloran
