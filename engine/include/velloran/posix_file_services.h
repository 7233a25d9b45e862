#pragma once

#include "velloran/file_services.h"

namespace velloran {

// FileServices on POSIX file descriptors: pwrite for positioned writes, fdatasync for Flush.
class PosixFileServices final : public FileServices {
public:
    std::unique_ptr<OpenFile> OpenForReading(const std::string& path) override;
    std::unique_ptr<OpenFile> OpenForWriting(const std::string& path) override;
    void DeleteFile(const std::string& path) override;
};

}  // namespace velloran
