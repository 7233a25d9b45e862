#include "velloran/target/target_storage.h"

namespace velloran {

std::optional<StorageVerdict> JudgeTargetStorage(FileServices& files, const TargetFile& target) {
    try {
        const auto file = files.OpenPinned(target.FinalPath, target.Identity, FileAccess::Read);
        const StorageFacts facts = file->Storage();
        file->Close();
        return ClassifyStorage(facts);
    } catch (...) {
        return std::nullopt;
    }
}

}  // namespace velloran
