#pragma once

// In-memory FileServices for tests: keeps every call in order and can fail any operation at any
// call, the way a full disk, a vanished file or a refused open would.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "velloran/file_services.h"

namespace velloran::testing {

enum class FileOp { OpenForReading, Length, OpenForWriting, WriteAt, Flush, Close, Delete };

const char* ToString(FileOp op);

struct FileCall {
    FileOp Op;
    std::int64_t Offset = 0;  // WriteAt only
    std::size_t Size = 0;     // WriteAt only
};

class FakeFileServices final : public FileServices {
public:
    // A file whose bytes are kept.
    void AddFile(const std::string& path, std::vector<std::uint8_t> content);
    // A file of any length whose bytes are not kept: writes are only logged. For lengths that
    // would not fit in memory.
    void AddSizedFile(const std::string& path, std::int64_t length);

    // The callNumber-th call (1-based) of op throws FileError(description).
    void FailOn(FileOp op, int callNumber, std::string description);

    const std::vector<std::uint8_t>& Content(const std::string& path) const;
    // The content as it stood after each closed write pass.
    const std::vector<std::vector<std::uint8_t>>& PassSnapshots() const { return snapshots_; }
    const std::vector<FileCall>& Calls() const { return calls_; }
    std::vector<FileCall> Writes() const;
    int OpenHandles() const { return openHandles_; }
    bool Exists(const std::string& path) const { return files_.contains(path); }

    std::unique_ptr<OpenFile> OpenForReading(const std::string& path) override;
    std::unique_ptr<OpenFile> OpenForWriting(const std::string& path) override;
    void DeleteFile(const std::string& path) override;

private:
    friend class FakeOpenFile;
    struct File {
        std::int64_t Length = 0;
        std::optional<std::vector<std::uint8_t>> Content;
    };

    // Logs the call and throws when it is the one to fail.
    void Record(FileCall call);
    File& Find(const std::string& path);

    std::map<std::string, File> files_;
    std::vector<FileCall> calls_;
    std::map<FileOp, int> callCounts_;
    std::map<std::pair<FileOp, int>, std::string> failures_;
    std::vector<std::vector<std::uint8_t>> snapshots_;
    int openHandles_ = 0;
};

}  // namespace velloran::testing
