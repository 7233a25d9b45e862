/*
 * Keeps a small file system in memory: one map leads from names to inode numbers, another from
 * inode numbers to files, and an open handle holds the number, not the name. Opening and deleting
 * by name compare the inode found with the identity the caller expects, so a name given to another
 * file in between is noticed. Operations that can be made to fail go through one recording step
 * first, which logs and counts the call and may throw, so a failed operation is in the log but has
 * changed no file. Removing a name leaves its file in place for handles still open.
 */
#include "support/fake_file_services.h"

#include <linux/fiemap.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "velloran/erase/refusal_reasons.h"
#include "velloran/target/file_texts.h"

namespace velloran::testing {

namespace {

// The fake's one device: identities differ by inode only.
constexpr std::uint64_t kDevice = 7;

}  // namespace

// There is no default case, so a compiler that checks switches over enums can point out a new
// enumerator left out here.
const char* ToString(FileOp op) {
    switch (op) {
        case FileOp::OpenToLook:
            return "OpenToLook";
        case FileOp::OpenForReading:
            return "OpenForReading";
        case FileOp::OpenForWriting:
            return "OpenForWriting";
        case FileOp::Length:
            return "Length";
        case FileOp::WriteAt:
            return "WriteAt";
        case FileOp::Flush:
            return "Flush";
        case FileOp::StartWriteBack:
            return "StartWriteBack";
        case FileOp::DropCachedPages:
            return "DropCachedPages";
        case FileOp::Close:
            return "Close";
        case FileOp::IdentityAt:
            return "IdentityAt";
        case FileOp::Delete:
            return "Delete";
        case FileOp::ReadFromDevice:
            return "ReadFromDevice";
    }
    return "?";
}

// The system call behind op in the real file services.
static const char* SystemCall(FileOp op) {
    // Record puts this name in the errors it builds from an errno value. The three ways of opening
    // share one name, so such an error does not tell them apart.
    switch (op) {
        case FileOp::OpenToLook:
        case FileOp::OpenForReading:
        case FileOp::OpenForWriting:
            return "open";
        case FileOp::Length:
            return "fstat";
        case FileOp::WriteAt:
            return "write";
        case FileOp::Flush:
            return "fdatasync";
        case FileOp::StartWriteBack:
            return "sync_file_range";
        case FileOp::DropCachedPages:
            return "posix_fadvise";
        case FileOp::Close:
            return "close";
        case FileOp::IdentityAt:
            return "fstatat";
        case FileOp::Delete:
            return "unlink";
        case FileOp::ReadFromDevice:
            return "read";
    }
    return "?";
}

// A handle finds its file by inode on each use, so renaming, replacing or deleting the name does
// not detach it. It keeps a reference to its owner and updates the owner's counters even in the
// destructor, so the owner must outlive it.
class FakeOpenFile final : public OpenFile {
public:
    FakeOpenFile(FakeFileServices& owner, std::uint64_t inode, bool writable)
        : owner_(owner), inode_(inode), writable_(writable) {
        ++owner_.openHandles_;
    }
    ~FakeOpenFile() override {
        // Close has already counted the handle down if it was called, so only a handle dropped
        // without closing is counted here.
        if (open_) {
            --owner_.openHandles_;
        }
    }
    FakeOpenFile(const FakeOpenFile&) = delete;
    FakeOpenFile& operator=(const FakeOpenFile&) = delete;

    std::int64_t Length() override {
        owner_.Record({FileOp::Length});
        return File().Length;
    }

    void WriteAt(std::int64_t offset, std::span<const std::uint8_t> data) override {
        owner_.Record({FileOp::WriteAt, offset, data.size()});
        // The refusal comes after the recording, so a write through a handle not opened for
        // writing still appears in the log.
        if (!writable_) {
            throw FileError("Bad file descriptor");
        }
        FakeFileServices::File& file = File();
        const auto end = offset + static_cast<std::int64_t>(data.size());
        // A write can lengthen the file but never shorten it: 8 bytes at offset 6 of a 10-byte
        // file end at 14, so the length becomes 14. The same write at offset 0 leaves it at 10.
        file.Length = std::max(file.Length, end);
        if (file.Content) {
            // Must come before the copy, which needs the room. Bytes between the old end and
            // offset become zero.
            file.Content->resize(static_cast<std::size_t>(file.Length));
            std::memcpy(file.Content->data() + offset, data.data(), data.size());
        }
    }

    void Flush() override {
        owner_.Record({FileOp::Flush});
        // The snapshot is taken before the hook runs, so what the hook changes is not in this
        // flush's snapshot. A flush made to fail has thrown by now and leaves none.
        if (File().Content) {
            owner_.snapshots_.push_back(*File().Content);
        }
        if (owner_.AfterFlush) {
            owner_.AfterFlush(++owner_.flushes_);
        }
    }

    // Hints never fail, so they are logged without the chance to throw that Record gives.
    void StartWriteBack(std::int64_t offset, std::int64_t length) override {
        owner_.calls_.push_back({FileOp::StartWriteBack, offset, static_cast<std::size_t>(length)});
    }

    // Like StartWriteBack, this bypasses Record, so a failure set for either operation has no
    // effect.
    void DropCachedPages() override {
        owner_.calls_.push_back({FileOp::DropCachedPages});
        ++owner_.cacheDrops_;
    }

    void Close() override {
        // The handle is gone even when closing reports an error.
        if (open_) {
            open_ = false;
            --owner_.openHandles_;
        }
        owner_.Record({FileOp::Close});
    }

    StorageFacts Storage() override { return owner_.Facts; }

    ExtentMap Extents() override {
        const int call = ++owner_.extentReads_;
        if (owner_.ExtentsOf) {
            return owner_.ExtentsOf(call);
        }
        // Only the length depends on the file, so two maps read around a pass are equal unless the
        // length changed.
        const auto length = static_cast<std::uint64_t>(File().Length);
        return {true, {}, {{0, std::uint64_t{1} << 30, length, FIEMAP_EXTENT_LAST}}};
    }

    std::size_t ReadFromDevice(std::int64_t offset, std::span<std::uint8_t> data) override {
        owner_.Record({FileOp::ReadFromDevice, offset, data.size()});
        const std::vector<std::uint8_t>& content = *File().Content;
        // Clamping start keeps the subtraction below from wrapping. With 10 bytes of content,
        // asking for 4 at offset 8 gives 2, and at offset 12 start becomes 10 and the count 0. The
        // file must be one whose bytes are kept.
        const auto start = std::min(static_cast<std::size_t>(offset), content.size());
        const std::size_t count = std::min(data.size(), content.size() - start);
        std::copy_n(content.begin() + static_cast<std::ptrdiff_t>(start), count, data.begin());
        return count;
    }
    bool ReadMayHaveComeFromMemory() const override { return owner_.ReadsFromMemory; }

private:
    FakeFileServices::File& File() { return owner_.files_.at(inode_); }

    FakeFileServices& owner_;
    std::uint64_t inode_;
    bool writable_;
    bool open_ = true;
};

TargetFile FakeFileServices::Add(const std::string& path, File file) {
    // A fresh inode even when path already names something: the identity handed out earlier for
    // that name then stops matching, while the earlier file stays reachable through open handles.
    const std::uint64_t inode = nextInode_++;
    files_[inode] = std::move(file);
    names_[path] = inode;
    TargetFile target;
    target.Path = target.FinalPath = path;
    target.Identity = {kDevice, inode};
    return target;
}

TargetFile FakeFileServices::AddFile(const std::string& path, std::vector<std::uint8_t> content) {
    // Read before the move below, which takes the bytes out of content.
    const auto length = static_cast<std::int64_t>(content.size());
    return Add(path, File{Kind::Regular, length, std::move(content)});
}

TargetFile FakeFileServices::AddSizedFile(const std::string& path, std::int64_t length) {
    return Add(path, File{Kind::Regular, length, std::nullopt});
}

void FakeFileServices::PutLink(const std::string& path) {
    Add(path, File{Kind::Link, 0, std::nullopt});
}

void FakeFileServices::PutFifo(const std::string& path) {
    Add(path, File{Kind::Fifo, 0, std::nullopt});
}

void FakeFileServices::Rename(const std::string& from, const std::string& to) {
    // The inode moves with the name, so an identity taken under `from` matches under `to`. A name
    // `from` that does not exist throws std::out_of_range.
    names_[to] = names_.at(from);
    names_.erase(from);
}

void FakeFileServices::Resize(const std::string& path, std::size_t length) {
    File& file = files_.at(names_.at(path));
    file.Length = static_cast<std::int64_t>(length);
    // Growth adds bytes of 0x77, unlike the zeros a write past the end leaves. Needs a file made
    // by AddFile.
    file.Content->resize(length, 0x77);
}

void FakeFileServices::FailOn(FileOp op, int callNumber, std::string description) {
    // Both overloads fill the same table, so a later failure for the same operation and number
    // replaces the earlier one, whichever kind it was.
    failures_.insert_or_assign({op, callNumber}, Failure{std::move(description), 0});
}

void FakeFileServices::FailOn(FileOp op, int callNumber, int error) {
    failures_.insert_or_assign({op, callNumber}, Failure{std::nullopt, error});
}

const std::vector<std::uint8_t>& FakeFileServices::Content(const std::string& path) const {
    return *files_.at(names_.at(path)).Content;
}

std::vector<FileOp> FakeFileServices::Ops() const {
    std::vector<FileOp> ops;
    for (const FileCall& call : calls_) {
        ops.push_back(call.Op);
    }
    return ops;
}

std::vector<FileCall> FakeFileServices::Writes() const {
    std::vector<FileCall> writes;
    std::copy_if(calls_.begin(), calls_.end(), std::back_inserter(writes),
                 [](const FileCall& call) { return call.Op == FileOp::WriteAt; });
    return writes;
}

std::unique_ptr<OpenFile> FakeFileServices::OpenPinned(const std::string& path,
                                                       const FileIdentity& expected,
                                                       FileAccess access) {
    Record({access == FileAccess::Look   ? FileOp::OpenToLook
            : access == FileAccess::Read ? FileOp::OpenForReading
                                         : FileOp::OpenForWriting});
    const std::uint64_t inode = InodeAt(path);
    // A link is not followed: it has an inode and type of its own and is refused as it stands. A
    // wrong type and a wrong identity give the same reason.
    if (files_.at(inode).Type != Kind::Regular || FileIdentity{kDevice, inode} != expected) {
        throw FileError(std::string(kNotRegularReason));
    }
    return std::make_unique<FakeOpenFile>(*this, inode, access == FileAccess::Write);
}

FileIdentity FakeFileServices::IdentityAt(const std::string& path) {
    Record({FileOp::IdentityAt});
    return {kDevice, InodeAt(path)};
}

void FakeFileServices::DeletePinned(const std::string& path, const FileIdentity& expected) {
    Record({FileOp::Delete});
    if (FileIdentity{kDevice, InodeAt(path)} != expected) {
        throw FileError(FileError::Kind::NameNoLongerBelongs);
    }
    names_.erase(path);
}

ErasedName FakeFileServices::ErasePinned(const std::string& path, const FileIdentity& expected,
                                         const std::function<bool()>& /*stopRequested*/,
                                         FolderOperations& /*folders*/) {
    ErasedName erased;
    // Zero stands for a missing name, since inodes are numbered from 100. The count below then
    // wraps, but DeletePinned throws before the result is used.
    const auto inode = names_.count(path) != 0 ? names_.at(path) : 0;
    erased.OtherNames = static_cast<std::uint64_t>(std::count_if(
                            names_.begin(), names_.end(),
                            [&](const auto& entry) { return entry.second == inode; })) -
                        1;
    // The names had to be counted first, since this removes one. It also does the recording, so a
    // failure set for Delete stops an erase too, and the path is then not listed as erased.
    DeletePinned(path, expected);
    erased.Emptied = erased.OtherNames == 0;
    erased_.push_back(path);
    return erased;
}

void FakeFileServices::Poke(const std::string& path, std::size_t offset, std::uint8_t value) {
    files_.at(names_.at(path)).Content->at(offset) = value;
}

void FakeFileServices::DeleteFile(const std::string& path) {
    Record({FileOp::Delete});
    // Called only for its throw when the name does not exist. No identity is compared, unlike in
    // DeletePinned.
    InodeAt(path);
    names_.erase(path);
}

void FakeFileServices::Record(FileCall call) {
    calls_.push_back(call);
    // Numbers start at 1 and run separately for each operation across all files and handles. With
    // a failure set for WriteAt call 2, the first write passes, the second throws and the third
    // passes again.
    const int number = ++callCounts_[call.Op];
    const auto failure = failures_.find({call.Op, number});
    if (failure == failures_.end()) {
        return;
    }
    if (failure->second.Description) {
        throw FileError(*failure->second.Description);
    }
    // As the real services say it: the system call, and the offset of a write or read.
    const bool atOffset = call.Op == FileOp::WriteAt || call.Op == FileOp::ReadFromDevice;
    throw FileError(failure->second.Error, SystemCall(call.Op),
                    atOffset ? std::optional<std::int64_t>(call.Offset) : std::nullopt);
}

std::uint64_t FakeFileServices::InodeAt(const std::string& path) const {
    const auto name = names_.find(path);
    if (name == names_.end()) {
        throw FileError(ENOENT, "lstat");
    }
    return name->second;
}

}  // namespace velloran::testing
