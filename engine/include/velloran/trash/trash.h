#pragma once

// The user's trash emptied for good. The trash folders are found as the FreeDesktop Trash layout
// puts them: the home trash ($XDG_DATA_HOME/Trash) and, on each other mounted file system,
// $topdir/.Trash/$uid (only where .Trash is a sticky folder and not a link) and
// $topdir/.Trash-$uid. Each item under a trash folder's files/ becomes a target of the one job
// (RunJob): overwritten, read back, judged and erased exactly as a file or folder the user names.
// Only then does its info/NAME.trashinfo go (through the job too: it holds the item's old path),
// and directorysizes loses its line. An item the job could not erase keeps its .trashinfo, so that
// the file manager can still restore it. Nothing outside the trash folders is touched: a trash
// folder, files/ or info/ that is a link is not used, and an item that is a link loses only its own
// name.

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

#include "velloran/job/job.h"
#include "velloran/target/file_services.h"
#include "velloran/text/number_format.h"

namespace velloran {

// Where the trash folders are looked for.
struct TrashPlaces {
    // The home trash: $XDG_DATA_HOME/Trash.
    std::string HomeTrash;
    // The top folders of the mounted file systems, each looked at for .Trash/$uid and .Trash-$uid.
    std::vector<std::string> TopDirs;
    uid_t Uid = 0;
};

// The places of the calling user: XDG_DATA_HOME (an absolute path, else $HOME/.local/share), the
// mount points of the process's mount table, the real user id. Never throws but for memory.
TrashPlaces UserTrashPlaces();

// A trash folder found: the folder that holds files/ and info/.
struct TrashFolder {
    std::string Path;
    FileIdentity Identity;
    // The home trash, rather than one on a mounted file system.
    bool Home = false;
};

// The trash folders among places, home trash first, each once (a file system mounted twice shows
// its trash once). A candidate is taken only where it is a folder and not a link, owned by the
// user, with a files/ folder that is not a link; $topdir/.Trash/$uid only where $topdir/.Trash is
// a folder, not a link, with its sticky bit set. Every name is looked at without following its
// last link; a top folder the user cannot reach is passed over. Never throws but for memory.
std::vector<TrashFolder> FindTrashFolders(const TrashPlaces& places);

// One entry of a trash folder's files/.
struct TrashItem {
    enum class Kind { File, Folder, Other };
    // Its name under files/, as the folder holds it (bytes, not necessarily UTF-8).
    std::string Name;
    // Folder.Path + "/files/" + Name.
    std::string Path;
    FileIdentity Identity;
    Kind Type = Kind::File;
    // For Kind::Other: what it is.
    SpecialKind Special = SpecialKind::Link;
};

// What one trash folder holds.
struct TrashContents {
    TrashFolder Folder;
    // Everything under files/, in name order.
    std::vector<TrashItem> Items;
    // The names under info/ ending in .trashinfo whose item is not under files/: left over by a
    // file manager, they still hold the old paths of what was thrown away.
    std::vector<std::string> LoneInfos;
};

// Lists each folder's files/ and info/. A folder whose files/ cannot be read is listed empty.
// Never throws but for memory.
std::vector<TrashContents> ListTrash(const std::vector<TrashFolder>& folders);

// The number of items in all of trash.
std::uint64_t TrashItemCount(const std::vector<TrashContents>& trash);

// The items of trash that the job overwrites: the files and folders (not the links and other
// special items, which only lose their names), as paths for SurveyJob.
std::vector<std::string> TrashJobTargets(const std::vector<TrashContents>& trash);

// The question a front end asks before emptying: how many items, of what size (survey, made by
// SurveyJob over TrashJobTargets), in which trash folders, and that they cannot be restored
// afterwards. Names shown safely; lines joined by LF.
std::string EmptyTrashQuestion(const std::vector<TrashContents>& trash, const JobSurvey& survey,
                               const NumberFormat& format);

struct TrashResult {
    // The counts of the job that erased the items and their .trashinfo files together.
    JobSummary Summary;
    // The items that stayed in the trash (their paths), each with its .trashinfo.
    std::vector<std::string> Left;
    // Items erased (their .trashinfo too).
    std::uint64_t Erased = 0;
};

// Empties trash for good: the files and folders (TrashJobTargets, surveyed as survey) through
// RunJob (options with Delete and
// Recursive set here), the links and other special items by their names alone (never followed),
// then, for each item gone, its .trashinfo through RunJob too, the lone .trashinfo files with
// them, and directorysizes rewritten without the folders gone. A trash folder whose files/ is no
// longer the folder listed is left alone, its items counted as left. Each item that is still
// there afterwards is in Left, with its .trashinfo. The caller has checked the options' choices
// with CheckChoices. Never throws but for memory.
TrashResult EmptyTrash(const std::vector<TrashContents>& trash, const JobOptions& options,
                       const JobSurvey& survey, JobContext& context);

// The sentence for the end of an emptying: "Trash emptied: 4 items erased." or
// "2 items erased, 1 left in the trash with its .trashinfo: ..." (names shown safely).
std::string TrashResultText(const TrashResult& result);

}  // namespace velloran
