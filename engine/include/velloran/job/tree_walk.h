#pragma once

// Walking a folder tree the way a careful `rm -r` does: through folder descriptors, never by a
// path that could since lead elsewhere. Folders are opened with O_NOFOLLOW | O_DIRECTORY relative
// to the folder that holds them and proven to be the folder that was looked at; entries are looked
// at with their links not followed; a symbolic link is an entry like any other, never a way out
// of the tree; a folder on another mount (another file system, or a bind mount of this one) is
// reported and left alone. What the walk holds at any time is one open folder and one path per
// level of depth, whatever the tree's width.

#include <sys/stat.h>

#include <string>

namespace velloran {

// An entry met in the walk.
struct TreeEntry {
    // The folder that holds the entry, open for the length of the call.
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
    // A folder whose walk begins: ownFd is the folder itself, open until FolderDone.
    virtual void FolderEntered(const TreeEntry& entry, int ownFd) = 0;
    // Every entry of the folder has been visited (or the walk is ending early): ownFd is still
    // open. The root folder ends last.
    virtual void FolderDone(const TreeEntry& entry, int ownFd) = 0;
    // Something the walk leaves alone and the user should hear about: a folder on another mount,
    // a folder that could not be opened or read, a folder swapped for something else while it was
    // being walked. Path names it; reason says why in plain words.
    virtual void LeftAlone(const std::string& path, const std::string& reason) = 0;
    // Asked between entries; true ends the walk (every open folder still gets FolderDone).
    virtual bool StopRequested() = 0;
};

// Walks the folder at rootPath depth first, calling visitor for each entry and for the folder
// itself. rootPath's last component is not followed when it is a symbolic link; the caller has
// checked that it names a folder. Returns false, having visited nothing, and sets reason when the
// root cannot be walked at all (it is missing, unreadable, no folder, or "." or ".."). Never
// throws on its own account: whatever the visitor throws passes through, with every folder
// descriptor closed.
bool WalkTree(const std::string& rootPath, TreeVisitor& visitor, std::string& reason);

// rootPath with trailing slashes dropped ("/" stays), the form the walk's paths start with.
std::string TrimmedRoot(const std::string& rootPath);

}  // namespace velloran
