#pragma once

// A free-space wipe's report as one JSON document: the job report's envelope (schema, program,
// host, user, times, method) with "kind": "free_space" and a "free_space" section in place of
// the targets and the summary. It follows the same schema, report_json/schema/report-1.schema.json.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "velloran/report/job_report.h"
#include "velloran/space/free_space_target.h"
#include "velloran/space/free_space_wipe.h"

namespace velloran {

struct FreeSpaceReport {
    // "velloran-cli" or "velloran", and the program's version.
    std::string Program;
    std::string Version;
    HostFacts Host;
    std::chrono::system_clock::time_point Started, Ended;
    // The folder as the user gave it, and what the wipe was asked to do.
    std::string Folder;
    std::int32_t Passes = 1;
    std::int32_t Pattern = 0;
    std::vector<std::uint8_t> CustomBytes;
    bool TrimAsked = false;
    // The file system as judged before the wipe, and how the wipe went.
    FreeSpaceFacts Facts;
    FreeSpaceResult Result;
    // What the user was told: the notes before and after the wipe, and the closing message.
    std::vector<std::string> Notes;
    std::string Message;
    // The command's exit status; the window has none.
    std::optional<int> ExitStatus;
};

// The document for report: UTF-8, indented by two spaces, ending with a newline; names shown as
// ShownName shows them. Never throws but for memory.
std::string FreeSpaceReportJson(const FreeSpaceReport& report);

}  // namespace velloran
