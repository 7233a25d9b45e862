#pragma once

// Writing a report file so that a reader never sees half of it, and never into a file the job
// erases.

#include <string>
#include <string_view>
#include <vector>

#include "velloran/target/file_services.h"

namespace velloran {

// Writes bytes to path atomically: into a new temporary file in path's folder, flushed to the
// device, then renamed over path (which may exist and is replaced, never written into), and the
// folder flushed. Refuses, writing nothing, when path names (its last link followed or not) one of
// the files in avoid. Throws FileError with the reason; no temporary file is left behind.
void WriteFileAtomically(const std::string& path, std::string_view bytes,
                         const std::vector<FileIdentity>& avoid);

// Before a job: the reason a report at path would land in what the job erases, or empty. A report
// may not name one of the targets (a link to one included), nor, when recursive, lie inside one
// of the folders named. Looks only, never throws.
std::string ReportPathProblem(const std::string& path, const std::vector<std::string>& targets,
                              bool recursive);

}  // namespace velloran
