#pragma once

// Whether an overwrite of a file reaches the blocks that held its old contents, judged from the
// facts about its storage (storage_facts.h).

#include <string>
#include <string_view>

#include "velloran/storage/storage_facts.h"

namespace velloran {

enum class StorageAnswer {
    // Each pass overwrites the blocks that held the data.
    InPlace,
    // The old contents will survive the overwrite.
    NotInPlace,
    // Nobody on this side can see, or the storage may keep copies of its own.
    CannotTell,
};

// Why the answer is what it is; each reason has its own explanation.
enum class StorageReason {
    OverwritesInPlace,
    CopyOnWrite,
    LogStructured,
    DataJournal,
    SharedBlocks,
    InlineData,
    OverlayLowerLayer,
    OverlayLayersUnknown,
    MemoryWithSwap,
    NetworkFileSystem,
    UserSpaceFileSystem,
    FlashStorage,
    UnknownFileSystem,
};

struct StorageVerdict {
    StorageAnswer Answer = StorageAnswer::CannotTell;
    StorageReason Reason = StorageReason::UnknownFileSystem;
    // One paragraph in plain words for the user. File system names in it carry no control
    // characters.
    std::string Explanation;
};

// Judges the facts. Pure. A reason that the old contents will survive wins over one that it
// cannot be told; flash storage makes an otherwise in-place answer "cannot tell".
StorageVerdict ClassifyStorage(const StorageFacts& facts);

// True for the file systems that keep their files in memory and so have no map of where the data
// lies on a device (tmpfs, ramfs): not being able to read one there says nothing about where an
// overwrite went.
bool KeepsNoExtentMap(std::string_view fileSystem);

}  // namespace velloran
