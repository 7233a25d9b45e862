/*
 * Keeps files in a map and logs each operation on them, so that a test can read the calls back. An
 * operation passes through Record, which throws if that call was set to fail, before it looks at a
 * file; a failed call is thus logged but changes no file. An open handle holds a path and not the
 * file, and looks it up anew in Length, WriteAt and Close, which therefore throw FileError after
 * DeleteFile. Handles refer to the services object and must not outlive it.
 */
#include "fake_file_services.h"

#include <algorithm>
#include <cstring>

namespace velloran::testing {

const char* ToString(FileOp op) {
    switch (op) {
        case FileOp::OpenForReading:
            return "OpenForReading";
        case FileOp::Length:
            return "Length";
        case FileOp::OpenForWriting:
            return "OpenForWriting";
        case FileOp::WriteAt:
            return "WriteAt";
        case FileOp::Flush:
            return "Flush";
        case FileOp::Close:
            return "Close";
        case FileOp::Delete:
            return "Delete";
    }
    return "?";
}

class FakeOpenFile final : public OpenFile {
public:
    FakeOpenFile(FakeFileServices& owner, std::string path, bool writable)
        : owner_(owner), path_(std::move(path)), writable_(writable) {
        // Both open methods run Record and Find first, so a refused open is never counted as a
        // handle.
        ++owner_.openHandles_;
    }
    ~FakeOpenFile() override {
        if (open_) {
            --owner_.openHandles_;
        }
    }
    FakeOpenFile(const FakeOpenFile&) = delete;
    FakeOpenFile& operator=(const FakeOpenFile&) = delete;

    std::int64_t Length() override {
        owner_.Record({FileOp::Length});
        return owner_.Find(path_).Length;
    }

    void WriteAt(std::int64_t offset, std::span<const std::uint8_t> data) override {
        owner_.Record({FileOp::WriteAt, offset, data.size()});
        if (!writable_) {
            throw FileError("Bad file descriptor");
        }
        FakeFileServices::File& file = owner_.Find(path_);
        const auto end = offset + static_cast<std::int64_t>(data.size());
        // Four bytes written at 8 into a file of 10 end at 12, the new length; written at 2 they
        // end at 6 and the length stays 10.
        file.Length = std::max(file.Length, end);
        if (file.Content) {
            // Must come before the copy, which cannot grow the vector. A gap between the old end
            // and offset is filled with zeros.
            file.Content->resize(static_cast<std::size_t>(file.Length));
            std::memcpy(file.Content->data() + offset, data.data(), data.size());
        }
    }

    void Flush() override { owner_.Record({FileOp::Flush}); }

    void Close() override {
        // The handle is gone even when closing reports an error.
        if (open_) {
            open_ = false;
            --owner_.openHandles_;
        }
        // A close set to fail throws here and so leaves no snapshot.
        owner_.Record({FileOp::Close});
        const FakeFileServices::File& file = owner_.Find(path_);
        if (writable_ && file.Content) {
            owner_.snapshots_.push_back(*file.Content);
        }
    }

private:
    FakeFileServices& owner_;
    std::string path_;
    bool writable_;
    bool open_ = true;
};

void FakeFileServices::AddFile(const std::string& path, std::vector<std::uint8_t> content) {
    // Braces initialize the members from left to right, so the size is read before the vector is
    // moved away.
    files_[path] = File{static_cast<std::int64_t>(content.size()), std::move(content)};
}

void FakeFileServices::AddSizedFile(const std::string& path, std::int64_t length) {
    files_[path] = File{length, std::nullopt};
}

void FakeFileServices::FailOn(FileOp op, int callNumber, std::string description) {
    failures_[{op, callNumber}] = std::move(description);
}

const std::vector<std::uint8_t>& FakeFileServices::Content(const std::string& path) const {
    // Only for files from AddFile: a sized file has no bytes to refer to. An unknown path throws
    // std::out_of_range.
    return *files_.at(path).Content;
}

std::vector<FileCall> FakeFileServices::Writes() const {
    std::vector<FileCall> writes;
    std::copy_if(calls_.begin(), calls_.end(), std::back_inserter(writes),
                 [](const FileCall& call) { return call.Op == FileOp::WriteAt; });
    return writes;
}

std::unique_ptr<OpenFile> FakeFileServices::OpenForReading(const std::string& path) {
    Record({FileOp::OpenForReading});
    Find(path);
    return std::make_unique<FakeOpenFile>(*this, path, false);
}

std::unique_ptr<OpenFile> FakeFileServices::OpenForWriting(const std::string& path) {
    Record({FileOp::OpenForWriting});
    Find(path);
    return std::make_unique<FakeOpenFile>(*this, path, true);
}

void FakeFileServices::DeleteFile(const std::string& path) {
    Record({FileOp::Delete});
    Find(path);
    files_.erase(path);
}

void FakeFileServices::Record(FileCall call) {
    calls_.push_back(call);
    // Counted per operation, over all files and handles: FailOn(FileOp::WriteAt, 2) hits the
    // second write however many flushes come between.
    const int number = ++callCounts_[call.Op];
    if (const auto failure = failures_.find({call.Op, number}); failure != failures_.end()) {
        throw FileError(failure->second);
    }
}

FakeFileServices::File& FakeFileServices::Find(const std::string& path) {
    const auto file = files_.find(path);
    if (file == files_.end()) {
        throw FileError("No such file or directory");
    }
    return file->second;
}

}  // namespace velloran::testing
