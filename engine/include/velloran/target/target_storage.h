#pragma once

// Judging, before a run, whether overwriting the target reaches its old contents.

#include <optional>

#include "velloran/storage/storage_verdict.h"
#include "velloran/target/file_services.h"
#include "velloran/target/target_file.h"

namespace velloran {

// Opens the pinned file for reading (which, unlike opening it for writing, copies nothing up on an
// overlay; a file that may not be read is opened for writing, which the run does next anyway) and
// judges its storage. Returns nothing when the file cannot be opened: the run will
// then fail and say why. Never throws.
std::optional<StorageVerdict> JudgeTargetStorage(FileServices& files, const TargetFile& target);

}  // namespace velloran
