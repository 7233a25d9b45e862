#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "velloran/target/file_services.h"

namespace velloran {

// The file a request names, resolved and pinned.
struct TargetFile {
    // The path as the front end gave it (the window trims its field first, the command line does
    // not: the shell has already delimited the argument).
    std::string Path;
    // The file that is overwritten: Path with every symbolic link and "." and ".." resolved (for a
    // path that is not itself a link: its folder resolved), so that no component of it is a link
    // when it was checked. Every open uses this path and follows no link in any component.
    std::string FinalPath;
    FileIdentity Identity;
    // Set when Path itself is a symbolic link: the link's own identity, so that the deletion
    // after a complete run removes that link and nothing that replaced it.
    bool ViaLink = false;
    FileIdentity LinkIdentity;
    // With ViaLink: the link's own path with its folder resolved, free of links up to the link
    // itself, for removing the link by a path that no swapped folder can redirect. Empty when the
    // folder could not be resolved; Path is used then.
    std::string LinkFinalPath;
    // The file's names besides this one (hard links). They keep showing the overwritten contents
    // and a deletion removes only this name.
    std::uint64_t OtherNames = 0;
    // A file met in a folder walk: the folder that holds it, open while the walk is in it, and
    // the file's name there. Every open and look-up of the run then goes through that folder's
    // descriptor (FinalPath is only shown), so a path longer than PATH_MAX is no obstacle and a
    // folder swapped above the file cannot lead the run elsewhere. -1: FinalPath is used.
    int FolderFd = -1;
    std::string Name;
};

// Opens target through files, pinned to its identity: by its name in its folder when a walk holds
// the folder open, else by FinalPath. Throws FileError as FileServices::OpenPinned does.
std::unique_ptr<OpenFile> OpenTarget(FileServices& files, const TargetFile& target,
                                     FileAccess access);

// What target's name leads to now, its link not followed, reached as OpenTarget reaches it.
// Throws FileError as FileServices::IdentityAt does.
FileIdentity IdentityOfTargetName(FileServices& files, const TargetFile& target);

}  // namespace velloran
