#pragma once

// What a free-space wipe keeps for a record of what was erased (report/): the file system as it
// was judged, what was asked, how the wipe went, and what the user was told besides. A job's
// record of a free-space target carries it (TargetRecord::FreeSpace).

#include <string>
#include <vector>

#include "velloran/space/free_space_target.h"
#include "velloran/space/free_space_wipe.h"

namespace velloran {

struct FreeSpaceRecord {
    // The file system as judged before the wipe.
    FreeSpaceFacts Facts;
    bool TrimAsked = false;
    // How the wipe went: the free space before, the bytes written, the small files, the longest
    // time full, the quota, what came free meanwhile, the trim, the leftovers, the failure.
    FreeSpaceResult Result;
    // What the user was told beside the outcome, before and after the wipe, one paragraph each.
    std::vector<std::string> Notes;
};

}  // namespace velloran
