#pragma once

// Removing the file a complete run overwrote, and saying what was removed.

#include <string>

#include "velloran/target/file_services.h"
#include "velloran/target/target_file.h"
#include "velloran/text/translation.h"

namespace velloran {

// Removes the overwritten file, and the symbolic link the user named when there was one. Each name
// is removed only while it still names what the request check found; otherwise FileError says
// why and that name stays. The file leaves neither its size nor its name in the folder
// (ErasePinned); the link, which holds nothing of the file's, is simply removed. The file goes
// first: a link left behind points nowhere, while a file left behind would be the thing the user
// wanted gone.
// The file's name goes through folders. Answers what the file's deletion did (ErasedName).
ErasedName DeleteOverwrittenTarget(FileServices& files, const TargetFile& target,
                                   const std::function<bool()>& stopRequested = {},
                                   FolderOperations& folders = SystemFolderOperations());

// The line that reports a deletion: the plain words for a plain file; for a link it names the file
// and the link (shown safely); for a file with other names when its name was removed (hard links,
// counted then, not when the run began) it says that only this name went and the file lives on
// under the others; where the name could not be replaced by random ones first, it says that the
// folder may still hold it.
std::string DeletedText(const TargetFile& target, const ErasedName& erased);

// In English, as keys of the catalogue: Tr gives them in the user's language.
inline constexpr const char* kNotDeletedText =
    TrNoop("File overwritten, but could not be deleted.");
// The same when the file was emptied before the step that failed (EmptiedNotRemoved).
inline constexpr const char* kEmptiedNotDeletedText =
    TrNoop("File overwritten and emptied (cut to nothing), but its name could not be removed.");

// Said after a deletion's words where the name could not be replaced by random ones first.
inline constexpr const char* kNameNotErasedNote = TrNoop(
    "Its name could not be replaced by random ones first (this file system refuses renames "
    "that must not replace a file), so the folder may still hold the name.");

}  // namespace velloran
