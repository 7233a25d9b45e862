#pragma once

// The system's folder operations with one call made to fail: the callNumber-th call of a kind
// answers -1 with the errno value given and changes nothing, as a rename refused by the file
// system, an unlink that meets a busy name or a syncfs that meets a failing disk would. A write
// can also be made short, as a write that meets a full disk part way is.

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <utility>

#include "velloran/target/folder_operations.h"

namespace velloran::testing {

enum class FolderCall {
    OpenFolder,
    ReadEntries,
    OpenFile,
    WriteFile,
    Rename,
    RenameOver,
    Unlink,
    SyncFolder,
    SyncFile,
    SyncFileSystem,
    Truncate,
    FileSystemCounts,
    TrimFreeBlocks,
};

class FailingFolderOperations final : public FolderOperations {
public:
    // The callNumber-th call (1-based) of call fails with error; 0 fails every one.
    void FailOn(FolderCall call, int callNumber, int error) {
        failures_[call] = {callNumber, error};
    }
    // The firstCall-th call (1-based) of call and every one after it fail with error, as a file
    // system that has just run out of room answers from then on.
    void FailFrom(FolderCall call, int firstCall, int error) {
        FailOn(call, firstCall, error);
        from_[call] = true;
    }
    // The callNumber-th write (1-based; 0: every one) writes only the first half of its bytes,
    // one at least, and answers so.
    void ShortenWrite(int callNumber) { shortWrite_ = callNumber; }
    // How many calls of call were made, failed ones included.
    int Calls(FolderCall call) const {
        const auto found = calls_.find(call);
        return found == calls_.end() ? 0 : found->second;
    }

    int OpenFolder(int parentFd, const std::string& name, int flags) override {
        return Fails(FolderCall::OpenFolder) ? -1 : real_.OpenFolder(parentFd, name, flags);
    }
    ssize_t ReadEntries(int fd, void* buffer, std::size_t size) override {
        return Fails(FolderCall::ReadEntries) ? -1 : real_.ReadEntries(fd, buffer, size);
    }
    int OpenFile(int folderFd, const std::string& name, int flags, mode_t mode) override {
        return Fails(FolderCall::OpenFile) ? -1 : real_.OpenFile(folderFd, name, flags, mode);
    }
    ssize_t WriteFile(int fd, const void* data, std::size_t size) override {
        if (Fails(FolderCall::WriteFile)) {
            return -1;
        }
        const int number = calls_[FolderCall::WriteFile];
        if (shortWrite_ >= 0 && (shortWrite_ == 0 || shortWrite_ == number) && size > 1) {
            size /= 2;
        }
        return real_.WriteFile(fd, data, size);
    }
    int RenameOver(int folderFd, const std::string& from, const std::string& to) override {
        return Fails(FolderCall::RenameOver) ? -1 : real_.RenameOver(folderFd, from, to);
    }
    int RenameNoReplace(int folderFd, const std::string& from, const std::string& to) override {
        return Fails(FolderCall::Rename) ? -1 : real_.RenameNoReplace(folderFd, from, to);
    }
    int Unlink(int folderFd, const std::string& name, int flags) override {
        return Fails(FolderCall::Unlink) ? -1 : real_.Unlink(folderFd, name, flags);
    }
    int SyncFolder(int fd) override {
        return Fails(FolderCall::SyncFolder) ? -1 : real_.SyncFolder(fd);
    }
    int SyncFile(int fd) override { return Fails(FolderCall::SyncFile) ? -1 : real_.SyncFile(fd); }
    int SyncFileSystem(int fd) override {
        return Fails(FolderCall::SyncFileSystem) ? -1 : real_.SyncFileSystem(fd);
    }
    int Truncate(int fd, off_t length) override {
        return Fails(FolderCall::Truncate) ? -1 : real_.Truncate(fd, length);
    }
    int FileSystemCounts(int fd, struct statvfs& counts) override {
        return Fails(FolderCall::FileSystemCounts) ? -1 : real_.FileSystemCounts(fd, counts);
    }
    int TrimFreeBlocks(int fd, std::uint64_t& trimmed) override {
        return Fails(FolderCall::TrimFreeBlocks) ? -1 : real_.TrimFreeBlocks(fd, trimmed);
    }

private:
    // Counts the call; true, with errno set, when it is the one to fail.
    bool Fails(FolderCall call) {
        const int number = ++calls_[call];
        const auto found = failures_.find(call);
        const int first = found == failures_.end() ? 0 : found->second.first;
        if (found == failures_.end() ||
            (first != 0 && (from_.contains(call) ? number < first : number != first))) {
            return false;
        }
        errno = found->second.second;
        return true;
    }

    PosixFolderOperations real_;
    std::map<FolderCall, std::pair<int, int>> failures_;
    std::map<FolderCall, int> calls_;
    std::map<FolderCall, bool> from_;
    int shortWrite_ = -1;
};

}  // namespace velloran::testing
