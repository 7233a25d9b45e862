#pragma once

// The real POSIX file services with faults and a hook that tests can set: a deletion or a write
// that fails with a given description, and a call before every write, which runs in the middle of
// a run while the window is busy.

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "support/engine_test_support.h"
#include "velloran/erase/erase_name.h"
#include "velloran/target/posix_file_services.h"

namespace velloran::testing {

class HookedFileServices final : public FileServices {
public:
    // DeleteFile, DeletePinned and ErasePinned throw FileError(*DeleteError) and leave the file
    // alone.
    std::optional<std::string> DeleteError;
    // Every write fails as the system call would with this errno value, at its offset, and
    // writes nothing.
    std::optional<int> WriteError;
    // Runs before each write with the write's number, counting from 1 over the whole run.
    std::function<void(int)> OnWrite;
    // Runs before every open of a file with the file's number: its name's (last component's)
    // place among the names opened, counting from 1. Its first open is the moment that file's
    // run begins, which a job that overwrites small files together tells its view only
    // afterwards.
    std::function<void(int)> OnOpen;
    // The FlushFileSystem call of this number (from 1) fails as syncfs would with EIO, holding
    // nothing; 0: none fails.
    int FailFileSystemFlush = 0;
    int FileSystemFlushes = 0;
    // What every file's storage is said to be; an in-place file system unless a test says other,
    // so that the windows' texts do not depend on the disk the tests run on.
    StorageFacts Facts = InPlaceFacts();
    // Where a run's file is said to lie after each pass, given the number of the call to
    // Extents (1 is before the first pass). Unset: in one extent that never moves.
    std::function<ExtentMap(int)> ExtentsOf;
    int ExtentReads = 0;
    // The names removed by ErasePinned.
    std::vector<std::string> Erased;

    int OpensForWriting = 0;
    int Writes = 0;

    std::unique_ptr<OpenFile> OpenPinned(const std::string& path, const FileIdentity& expected,
                                         FileAccess access) override {
        Opening(path, access);
        return std::make_unique<HookedFile>(*this, real_.OpenPinned(path, expected, access));
    }

    FileIdentity IdentityAt(const std::string& path) override { return real_.IdentityAt(path); }

    std::unique_ptr<OpenFile> OpenPinnedIn(int folderFd, const std::string& name,
                                           const FileIdentity& expected,
                                           FileAccess access) override {
        Opening(name, access);
        return std::make_unique<HookedFile>(*this,
                                            real_.OpenPinnedIn(folderFd, name, expected, access));
    }

    FileIdentity IdentityIn(int folderFd, const std::string& name) override {
        return real_.IdentityIn(folderFd, name);
    }

    void DeletePinned(const std::string& path, const FileIdentity& expected) override {
        if (DeleteError) {
            throw FileError(*DeleteError);
        }
        real_.DeletePinned(path, expected);
    }

    ErasedName ErasePinned(const std::string& path, const FileIdentity& expected,
                           const std::function<bool()>& stopRequested = {},
                           FolderOperations& folders = SystemFolderOperations()) override {
        if (DeleteError) {
            throw FileError(*DeleteError);
        }
        const ErasedName erased = real_.ErasePinned(path, expected, stopRequested, folders);
        Erased.push_back(path);
        return erased;
    }

    void DeleteFile(const std::string& path) override {
        if (DeleteError) {
            throw FileError(*DeleteError);
        }
        real_.DeleteFile(path);
    }

private:
    void Opening(const std::string& name, FileAccess access) {
        if (access == FileAccess::Write) {
            ++OpensForWriting;
        }
        const std::string last = name.substr(name.find_last_of('/') + 1);
        auto place = std::find(opened_.begin(), opened_.end(), last);
        if (place == opened_.end()) {
            place = opened_.insert(place, last);
        }
        if (OnOpen) {
            OnOpen(static_cast<int>(place - opened_.begin()) + 1);
        }
    }

    class HookedFile final : public OpenFile {
    public:
        HookedFile(HookedFileServices& owner, std::unique_ptr<OpenFile> file)
            : owner_(owner), file_(std::move(file)) {}

        std::int64_t Length() override { return file_->Length(); }
        void WriteAt(std::int64_t offset, std::span<const std::uint8_t> data) override {
            const int number = ++owner_.Writes;
            if (owner_.OnWrite) {
                owner_.OnWrite(number);
            }
            if (owner_.WriteError) {
                throw FileError(*owner_.WriteError, "write", offset);
            }
            file_->WriteAt(offset, data);
        }
        void Flush() override { file_->Flush(); }
        void FlushFileSystem() override {
            if (++owner_.FileSystemFlushes == owner_.FailFileSystemFlush) {
                throw FileError(EIO, "syncfs");
            }
            file_->FlushFileSystem();
        }
        void StartWriteBack(std::int64_t offset, std::int64_t length) override {
            file_->StartWriteBack(offset, length);
        }
        void DropCachedPages() override { file_->DropCachedPages(); }
        void Close() override { file_->Close(); }
        StorageFacts Storage() override { return owner_.Facts; }
        ExtentMap Extents() override {
            const int call = ++owner_.ExtentReads;
            if (owner_.ExtentsOf) {
                return owner_.ExtentsOf(call);
            }
            return {true, {}, {{0, 4096, static_cast<std::uint64_t>(file_->Length()), 0}}};
        }
        std::size_t ReadFromDevice(std::int64_t offset, std::span<std::uint8_t> data) override {
            return file_->ReadFromDevice(offset, data);
        }
        bool ReadMayHaveComeFromMemory() const override {
            return file_->ReadMayHaveComeFromMemory();
        }

    private:
        HookedFileServices& owner_;
        std::unique_ptr<OpenFile> file_;
    };

    PosixFileServices real_;
    std::vector<std::string> opened_;
};

}  // namespace velloran::testing
