#pragma once

// "Delete file": removing the name the user gave, without overwriting anything.

#include "velloran/target/file_services.h"
#include "velloran/target/target_file.h"

namespace velloran {

// What the name target.Path itself is: the symbolic link when the user named one, the file
// otherwise. This is what DeleteNamedTarget removes.
FileIdentity NamedIdentity(const TargetFile& target);

// Removes the name target.Path, pinned as the request check found it: only while the name, looked
// up through the folder that holds it, still names that same link or file (DeletePinned). A
// folder on the path swapped for a link, or a name replaced after the check, leaves everything
// as it is and throws FileError(kNameNoLongerBelongs); a name that has gone, and any other
// refusal, throws the system's description. A symbolic link is removed as a link, never the file it
// leads to.
void DeleteNamedTarget(FileServices& files, const TargetFile& target);

}  // namespace velloran
