#include "velloran/target/target_storage.h"

namespace velloran {

std::optional<StorageVerdict> JudgeTargetStorage(FileServices& files, const TargetFile& target) {
    try {
        // The storage questions need the file open for reading or writing; a file that may be
        // written but not read is asked through a write open, which writes nothing.
        std::unique_ptr<OpenFile> file;
        try {
            file = OpenTarget(files, target, FileAccess::Read);
        } catch (const FileError&) {
            file = OpenTarget(files, target, FileAccess::Write);
        }
        const StorageFacts facts = file->Storage();
        file->Close();
        return ClassifyStorage(facts);
    } catch (...) {
        return std::nullopt;
    }
}

}  // namespace velloran
