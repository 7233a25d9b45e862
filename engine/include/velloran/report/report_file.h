#pragma once

// Writing a report file so that a reader never sees half of it, and never into a file the job
// erases, nor over anything but a regular file.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "velloran/target/file_services.h"
#include "velloran/target/folder_operations.h"

namespace velloran {

// A report on its way to path: a new temporary file in path's folder, written as the job goes
// and renamed over path at the end, so that a reader never sees half of one and an older report
// of that name is replaced, never written into.
class ReportFile {
public:
    // Creates the temporary file. Refuses, writing nothing (FileError with the reason), when path
    // exists and is not a regular file (a symbolic link, a folder, a device, a FIFO, a socket:
    // nothing but a file is ever replaced, and a link is never followed), or names one of the
    // files in avoid (its last link followed or not), or its folder cannot take the file. The
    // folder is opened, the file made, written, flushed and renamed, the folder flushed and a
    // leftover removed through folders; a failure of any of them is a FileError with its call and
    // errno, and nothing is left under path but what was there before or the whole report.
    ReportFile(const std::string& path, const std::vector<FileIdentity>& avoid,
               FolderOperations& folders = SystemFolderOperations());
    // Takes an uncommitted temporary file away again.
    ~ReportFile();
    ReportFile(const ReportFile&) = delete;
    ReportFile& operator=(const ReportFile&) = delete;

    // Appends bytes to the temporary file. Throws FileError.
    void Write(std::string_view bytes);

    // Flushes the file to the device, gives it the mode and owner of the report it replaces (a
    // new report is readable by its owner only: it lists paths, the host and disk serials),
    // renames it over path and flushes the folder. Asks again first whether path names one of
    // avoid, a thing that is not a regular file, or another file than when the report began, and
    // refuses so. Throws FileError; the
    // temporary file goes on a failure.
    void Commit(const std::vector<FileIdentity>& avoid);

private:
    void Discard();

    FolderOperations& folders_;
    std::string name_;
    std::string temporary_;
    int folder_ = -1;
    int file_ = -1;
    // The file at path when the report began, if any: the only one it may replace.
    std::optional<FileIdentity> before_;
    std::uint64_t written_ = 0;
};

// Writes bytes to path atomically with a ReportFile: created, written, committed. Refuses,
// writing nothing, what ReportFile refuses. Throws FileError with the reason; no temporary file
// is left behind.
void WriteFileAtomically(const std::string& path, std::string_view bytes,
                         const std::vector<FileIdentity>& avoid,
                         FolderOperations& folders = SystemFolderOperations());

// Before a job: the reason a report at path would land in what the job erases, or empty. A report
// may not name one of the targets (a link to one, or another name of one, included), nor, when
// recursive, lie inside one of the folders named or be another name of a file in them. Looks
// only, never throws.
std::string ReportPathProblem(const std::string& path, const std::vector<std::string>& targets,
                              bool recursive);

}  // namespace velloran
