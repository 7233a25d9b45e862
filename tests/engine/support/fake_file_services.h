#pragma once

// In-memory FileServices for tests: names that lead to files (inodes), symbolic links and FIFOs,
// every call kept in order, any operation failing at any call, and a hook between passes that can
// change the file system under a run the way another program or another user could.

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "support/engine_test_support.h"
#include "velloran/run/overwrite_request.h"
#include "velloran/target/file_services.h"

namespace velloran::testing {

enum class FileOp {
    OpenToLook,
    OpenForReading,
    OpenForWriting,
    Length,
    WriteAt,
    Flush,
    StartWriteBack,
    DropCachedPages,
    Close,
    IdentityAt,
    Delete,
    ReadFromDevice
};

const char* ToString(FileOp op);

struct FileCall {
    FileOp Op;
    std::int64_t Offset = 0;  // WriteAt, StartWriteBack and ReadFromDevice only
    std::size_t Size = 0;     // WriteAt, StartWriteBack and ReadFromDevice only
};

class FakeFileServices final : public FileServices {
public:
    // A regular file whose bytes are kept, under a new inode; returns what the request check
    // would have found for path.
    TargetFile AddFile(const std::string& path, std::vector<std::uint8_t> content);
    // A file of any length whose bytes are not kept: writes are only logged. For lengths that
    // would not fit in memory.
    TargetFile AddSizedFile(const std::string& path, std::int64_t length);
    // Makes path a symbolic link (to anything) or a FIFO, in place of what it named.
    void PutLink(const std::string& path);
    void PutFifo(const std::string& path);
    // Makes `to` name the file `from` names, and removes the name `from` (a rename onto `to`).
    void Rename(const std::string& from, const std::string& to);
    // Changes the length of the file path names, as another program writing to it would.
    void Resize(const std::string& path, std::size_t length);

    // The callNumber-th call (1-based) of op throws FileError(description).
    void FailOn(FileOp op, int callNumber, std::string description);
    // The callNumber-th call of op fails as the system call would with the errno value error,
    // naming that call and, for a write or read, its offset.
    void FailOn(FileOp op, int callNumber, int error);
    // Runs after each flush of a run's file, with the number of the flush: between passes.
    std::function<void(int)> AfterFlush;
    // What Storage() reports for every file: an in-place file system unless a test says other.
    StorageFacts Facts = InPlaceFacts();
    // What Extents() reports, given the number of the call (from 1). Unset: every file lies in
    // one extent that never moves.
    std::function<ExtentMap(int)> ExtentsOf;
    // Reads from the device say they may have come from memory (a file system without O_DIRECT
    // whose cached pages could not be dropped).
    bool ReadsFromMemory = false;
    // Changes one byte of the file path names, as a device that did not keep a write would.
    void Poke(const std::string& path, std::size_t offset, std::uint8_t value);

    const std::vector<std::uint8_t>& Content(const std::string& path) const;
    // The content of the file written, as it stood after each pass's flush.
    const std::vector<std::vector<std::uint8_t>>& PassSnapshots() const { return snapshots_; }
    const std::vector<FileCall>& Calls() const { return calls_; }
    std::vector<FileOp> Ops() const;
    std::vector<FileCall> Writes() const;
    int OpenHandles() const { return openHandles_; }
    // Storage questions are counted apart from Calls(), which lists the file operations proper.
    int CacheDrops() const { return cacheDrops_; }
    int ExtentReads() const { return extentReads_; }
    // The names removed by ErasePinned, in order.
    const std::vector<std::string>& Erased() const { return erased_; }
    bool Exists(const std::string& path) const { return names_.contains(path); }

    std::unique_ptr<OpenFile> OpenPinned(const std::string& path, const FileIdentity& expected,
                                         FileAccess access) override;
    FileIdentity IdentityAt(const std::string& path) override;
    void DeletePinned(const std::string& path, const FileIdentity& expected) override;
    ErasedName ErasePinned(const std::string& path, const FileIdentity& expected,
                           const std::function<bool()>& stopRequested = {},
                           FolderOperations& folders = SystemFolderOperations()) override;
    void DeleteFile(const std::string& path) override;

private:
    friend class FakeOpenFile;
    enum class Kind { Regular, Link, Fifo };
    struct File {
        Kind Type = Kind::Regular;
        std::int64_t Length = 0;
        std::optional<std::vector<std::uint8_t>> Content;
    };

    TargetFile Add(const std::string& path, File file);
    // Logs the call and throws when it is the one to fail.
    void Record(FileCall call);
    std::uint64_t InodeAt(const std::string& path) const;

    std::map<std::uint64_t, File> files_;
    std::map<std::string, std::uint64_t> names_;
    std::uint64_t nextInode_ = 100;
    std::vector<FileCall> calls_;
    std::map<FileOp, int> callCounts_;
    struct Failure {
        // A reason of the engine's own; otherwise the errno value Error.
        std::optional<std::string> Description;
        int Error = 0;
    };
    std::map<std::pair<FileOp, int>, Failure> failures_;
    std::vector<std::vector<std::uint8_t>> snapshots_;
    int openHandles_ = 0;
    int flushes_ = 0;
    int cacheDrops_ = 0;
    int extentReads_ = 0;
    std::vector<std::string> erased_;
};

}  // namespace velloran::testing
