#pragma once

// The file operations the engine needs, behind an interface so that tests can fail any of them and
// change the file system under a run.
//
// A run acts on one file, pinned by its device and inode when the request was checked. Every open
// follows no symbolic link, never waits (for a FIFO's reader or another program's lease) and
// proves that it reached that same regular file before anything is written; between passes the
// run proves that the path still names it. So the run cannot be steered into another file by a
// name swapped under it.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <system_error>

#include "velloran/storage/file_extents.h"
#include "velloran/storage/storage_facts.h"
#include "velloran/target/folder_operations.h"

namespace velloran {

// A failed file operation. what() says why, in words ready to be quoted to the user: one of the
// engine's own reasons, or the system's description of the error (as strerror gives it), after the
// engine's words where there are any. A system error also keeps what was being done, the errno and
// the file offset where there is one, for whoever needs more than the words.
class FileError : public std::runtime_error {
public:
    // The engine's own reasons that a caller acts upon, told apart without reading their words.
    enum class Kind {
        // A system call failed (Errno says how), or a reason no caller tells apart.
        Other,
        // The path no longer names the file the run began on.
        FileReplaced,
        // The file's length changed under the run.
        FileResized,
        // A deletion's own reasons (erase/refusal_reasons.h words them): the name leads to
        // something other than the file checked; the file was written to since its last pass;
        // the name is a mount point; the file left the name it was being renamed under.
        NameNoLongerBelongs,
        ChangedSinceOverwrite,
        MountPoint,
        MovedAway,
    };

    // One of the engine's own reasons, with no system error behind it.
    explicit FileError(const std::string& reason);
    // One of the reasons above, worded as file_texts.h words it.
    explicit FileError(Kind kind);
    // The system call behind operation ("write", "fstat", ...) failed with the errno value error,
    // at the file offset where there is one. what() is reason, ": " and the system's description,
    // or the description alone without a reason.
    FileError(int error, std::string operation, std::optional<std::int64_t> offset = std::nullopt,
              const std::string& reason = {});

    // The errno value; 0 for the engine's own reasons.
    int Errno() const { return errno_; }
    std::error_code Code() const { return {errno_, std::generic_category()}; }
    // The failed system call; empty for the engine's own reasons.
    const std::string& Operation() const { return operation_; }
    std::optional<std::int64_t> Offset() const { return offset_; }
    Kind Why() const { return kind_; }

private:
    Kind kind_ = Kind::Other;
    int errno_ = 0;
    std::string operation_;
    std::optional<std::int64_t> offset_;
};

// Which file a name leads to: its device and inode. Two names with the same identity are two names
// of one file.
struct FileIdentity {
    std::uint64_t Device = 0;
    std::uint64_t Inode = 0;
    friend bool operator==(const FileIdentity&, const FileIdentity&) = default;
};

// A file opened by FileServices. Every operation throws FileError on failure. Destroying an open
// file closes it and ignores any error: call Close() where the error matters.
class OpenFile {
public:
    virtual ~OpenFile() = default;

    // The file's length in bytes, as it is now.
    virtual std::int64_t Length() = 0;
    // Writes exactly the bytes of data starting at the zero-based offset, nothing before or
    // after them.
    virtual void WriteAt(std::int64_t offset, std::span<const std::uint8_t> data) = 0;
    // Returns once everything written so far has reached the storage device.
    virtual void Flush() = 0;
    // Returns once everything written to the file system that holds the file, by anyone, has
    // reached the storage device: one flush that holds the writes of many files at once, where a
    // Flush of each would make the device empty its cache once per file. Throws FileError when
    // any write on that file system failed since the file was opened (or since the last such
    // flush through it), whichever file it was for: the caller cannot tell whose. By default
    // Flush, which holds at least this file's writes.
    virtual void FlushFileSystem() { Flush(); }
    // Starts sending the bytes from offset on, length of them, to the storage device and returns
    // without waiting, so that the device works while the next stretch is written. A hint that
    // never throws: Flush still waits for every byte and reports any failure to write them.
    virtual void StartWriteBack(std::int64_t offset, std::int64_t length) = 0;
    // Asks the system to forget the file's cached pages, so that its bytes do not stay in memory
    // after the run. Only pages already on the device can go, so call it after Flush. A hint that
    // never throws.
    virtual void DropCachedPages() = 0;
    virtual void Close() = 0;

    // What the storage under the file is, for judging whether an overwrite reaches the old
    // contents (GatherStorageFacts). Never throws: what cannot be found stays unknown.
    virtual StorageFacts Storage() = 0;
    // Where the file's data lies on the device, with its pending writes flushed first
    // (ReadExtents). Never throws: a map that could not be read is not Known.
    virtual ExtentMap Extents() = 0;
    // Reads up to data.size() bytes at offset as the device holds them, not from the page cache.
    // Returns the number read, 0 at the end of the file. Throws FileError.
    virtual std::size_t ReadFromDevice(std::int64_t offset, std::span<std::uint8_t> data) = 0;
    // True once a ReadFromDevice may have been answered from memory instead: the file system
    // has no O_DIRECT and the file's cached pages could not all be dropped before the read.
    virtual bool ReadMayHaveComeFromMemory() const { return false; }
};

// Look: only the file's identity and length, for which neither read nor write access is needed
// (a file its owner may write but not read can be overwritten). Storage questions and reads need
// Read or Write.
// What a deletion did besides removing the name.
struct ErasedName {
    // The names the file still had elsewhere (hard links) when this one was removed: they keep
    // it, and its contents, so it was not emptied.
    std::uint64_t OtherNames = 0;
    // The name was replaced by random ones before it was removed. False where the file system
    // refuses renames that must not replace a file (NFS, CIFS, some FUSE file systems): its
    // folder may then still hold the old name.
    bool NameErased = true;
    // The file was cut to nothing before its name went.
    bool Emptied = false;
    // A stop was asked for part way: the name was removed at once, without the rest of the
    // renames.
    bool Stopped = false;
    // How many random names the file took before it was removed.
    std::uint32_t Renames = 0;
};

enum class FileAccess { Look, Read, Write };

class FileServices {
public:
    virtual ~FileServices() = default;

    // Opens the file at path, which must be the regular file expected, for reading or for writing
    // in place (nothing truncated or created; bytes not written keep their values), or only to
    // look at it. No link is followed in any component (path is the one resolved at the check),
    // nothing waits, no lock is taken, and nothing but a regular file is ever opened: a device or
    // FIFO put in its place is refused before it is opened. Throws FileError when the open is
    // refused, would wait, or reaches anything but the expected regular file; nothing has been
    // written then.
    virtual std::unique_ptr<OpenFile> OpenPinned(const std::string& path,
                                                 const FileIdentity& expected,
                                                 FileAccess access) = 0;
    // The identity of what path names, the last component's link not followed. Throws FileError
    // when it cannot be looked up, a link in a folder's place included.
    virtual FileIdentity IdentityAt(const std::string& path) = 0;
    // OpenPinned and IdentityAt for the file name (one component) in the folder open on
    // folderFd: a file met in a folder walk is reached through its folder's descriptor, never by
    // a path that could since lead elsewhere or be longer than the system takes. File services
    // without real folders (a test's) refuse them with FileError.
    virtual std::unique_ptr<OpenFile> OpenPinnedIn(int folderFd, const std::string& name,
                                                   const FileIdentity& expected, FileAccess access);
    virtual FileIdentity IdentityIn(int folderFd, const std::string& name);
    // Removes the name path if it still names the file expected (the last component's link not
    // followed); otherwise throws FileError and removes nothing.
    virtual void DeletePinned(const std::string& path, const FileIdentity& expected) = 0;
    // Like DeletePinned, but leaves neither the file's size nor its name behind in the folder:
    // the file is cut to nothing, renamed to random names of falling length and then removed
    // (EraseNameAndDelete), and the answer says what of that was done. Throws FileError and
    // removes nothing when path no longer names the file expected.
    // stopRequested, when given, is asked before each rename: once it says yes, the name is
    // removed at once. The file is emptied, renamed, removed and its folder flushed through
    // folders.
    virtual ErasedName ErasePinned(const std::string& path, const FileIdentity& expected,
                                   const std::function<bool()>& stopRequested = {},
                                   FolderOperations& folders = SystemFolderOperations()) = 0;
    // Removes the name path, whatever it names now ("Delete file" without overwriting).
    virtual void DeleteFile(const std::string& path) = 0;
};

}  // namespace velloran
