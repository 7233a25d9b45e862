#pragma once

// Reading an open file as the storage device holds it, past the page cache.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

namespace velloran {

class DeviceReader {
public:
    // Reads the file fd is open on (for reading or only for writing). fd stays the caller's.
    explicit DeviceReader(int fd);
    ~DeviceReader();
    DeviceReader(const DeviceReader&) = delete;
    DeviceReader& operator=(const DeviceReader&) = delete;

    // Reads up to data.size() bytes at offset; returns the number read, 0 at the end of the
    // file. The bytes come through a second descriptor of the same file opened with O_DIRECT;
    // where the file system refuses O_DIRECT, the file is flushed and its cached pages dropped
    // before each read instead. Throws FileError with the system's description.
    std::size_t ReadAt(std::int64_t offset, std::span<std::uint8_t> data);

    // True once a read may have been answered from memory rather than from the device: without
    // O_DIRECT, some of the pages it asked for were still cached after they were dropped (the
    // kernel refused, another program holds them mapped, or the file system keeps its files in
    // memory).
    bool MayHaveReadFromMemory() const { return fromMemory_; }

private:
    // Opens the second descriptor, with O_DIRECT when direct is true; false when the file system
    // refused O_DIRECT.
    bool Reopen(bool direct);

    int fd_;
    int reader_ = -1;
    bool direct_ = false;
    bool fromMemory_ = false;
    std::unique_ptr<std::uint8_t, void (*)(void*)> buffer_;
};

}  // namespace velloran
