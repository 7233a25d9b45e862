#pragma once

// The file operations the engine needs, behind an interface so that tests can fail any of them.

#include <cstdint>
#include <memory>
#include <span>
#include <stdexcept>
#include <string>

namespace velloran {

// A failed file operation. what() is the system's description of the error, as strerror gives
// it, ready to be quoted to the user.
class FileError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A file opened by FileServices. Every operation throws FileError on failure. Destroying an open
// file closes it and ignores any error: call Close() where the error matters.
class OpenFile {
public:
    virtual ~OpenFile() = default;

    // The file's length in bytes.
    virtual std::int64_t Length() = 0;
    // Writes exactly the bytes of data starting at the zero-based offset, nothing before or
    // after them.
    virtual void WriteAt(std::int64_t offset, std::span<const std::uint8_t> data) = 0;
    // Returns once everything written so far has reached the storage device.
    virtual void Flush() = 0;
    virtual void Close() = 0;
};

class FileServices {
public:
    virtual ~FileServices() = default;

    // Opens an existing file for reading raw bytes. No lock is taken.
    virtual std::unique_ptr<OpenFile> OpenForReading(const std::string& path) = 0;
    // Opens an existing file for writing in place: nothing is truncated or created, and bytes that
    // are not written keep their values. No lock is taken.
    virtual std::unique_ptr<OpenFile> OpenForWriting(const std::string& path) = 0;
    // Removes the file's name from its folder.
    virtual void DeleteFile(const std::string& path) = 0;
};

}  // namespace velloran
