#pragma once

#include <cstdint>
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
};

}  // namespace velloran
