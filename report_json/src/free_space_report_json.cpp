/*
 * Builds the JSON document for a free-space wipe reported by itself. The shared helpers give the
 * opening fields and the method, and this code adds the end time and one "free_space" object with
 * the figures, the outcome and what the user was told. The whole document is built in memory and
 * turned into text in one step at the end.
 */
#include "velloran/report_json/free_space_report_json.h"

#include <nlohmann/json.hpp>

#include "report_envelope.h"
#include "velloran/report_json/report_json.h"
#include "velloran/space/free_space_texts.h"
#include "velloran/text/shown_name.h"

namespace velloran {

namespace {

using nlohmann::ordered_json;
using report_json::Shown;

// The last return serves Failed and any value outside the enum.
const char* TrimName(TrimOutcome trim) {
    switch (trim) {
        case TrimOutcome::NotAsked:
            return "not_asked";
        case TrimOutcome::Trimmed:
            return "trimmed";
        case TrimOutcome::NeedsRoot:
            return "needs_root";
        case TrimOutcome::NotSupported:
            return "not_supported";
        case TrimOutcome::Failed:
            break;
    }
    return "failed";
}

// A completed wipe is "complete" only when no outer image is known. With one, the free space lies
// inside a file on another file system, and the outcome is "copies_survive" even though every pass
// was written.
const char* OutcomeName(const FreeSpaceReport& report) {
    switch (report.Result.Ending) {
        case WipeEnding::Completed:
            return report.Facts.OuterImage.empty() ? "complete" : "copies_survive";
        case WipeEnding::Stopped:
            return "stopped";
        case WipeEnding::Failed:
            break;
    }
    return "failed";
}

}  // namespace

std::string FreeSpaceReportJson(const FreeSpaceReport& report) {
    ordered_json json = report_json::Envelope("free_space", report.Program, report.Version,
                                              report.Host, report.Started);
    json["ended"] = IsoUtc(report.Ended);
    // The options of the file job are refused with --free-space: false says what was done.
    JobOptions method;
    // Only the passes and the pattern are taken from the report; the other switches that Method
    // writes keep the values a new JobOptions has.
    method.Passes = report.Passes;
    method.Pattern = report.Pattern;
    method.CustomBytes = report.CustomBytes;
    json["method"] = report_json::Method(method);

    const FreeSpaceFacts& facts = report.Facts;
    const FreeSpaceResult& result = report.Result;
    // The pass in which the wipe ended early does not count: stopped in pass 3 of 5 gives 2. The
    // lower bound keeps a wipe that ended with Pass 0 at 0 instead of -1.
    const std::int32_t passesComplete =
        result.Ending == WipeEnding::Completed ? report.Passes : std::max(0, result.Pass - 1);
    // An array even when there are no notes, so that readers find [] and not null.
    ordered_json notes = ordered_json::array();
    for (const std::string& note : report.Notes) {
        notes.push_back(note);
    }
    json["free_space"] = {
        {"folder", ShownName(report.Folder)},
        {"file_system", Shown(facts.FileSystem)},
        {"mount_point", Shown(facts.MountPoint)},
        {"free_before", result.FreeBefore},
        {"written", result.Written},
        {"percent_written", WrittenPercent(result)},
        {"small_files", result.SmallFiles},
        {"seconds_full", result.LongestFull.count()},
        {"passes_complete", passesComplete},
        {"left_out_for_root", facts.LeftOutBytes()},
        {"leftovers_removed", result.LeftoversRemoved},
        {"trim",
         {{"asked", report.TrimAsked},
          {"outcome", TrimName(result.Trim)},
          {"bytes", result.Trim == TrimOutcome::Trimmed ? ordered_json(result.TrimmedBytes)
                                                        : ordered_json()}}},
        {"outer_storage", facts.OuterImage.empty()
                              ? ordered_json()
                              : ordered_json{{"image", ShownName(facts.OuterImage)},
                                             {"file_system", Shown(facts.OuterFileSystem)},
                                             {"mount_point", Shown(facts.OuterMountPoint)}}},
        {"notes", std::move(notes)},
        {"outcome", OutcomeName(report)},
        {"message", report.Message},
        {"exit_status", report.ExitStatus ? ordered_json(*report.ExitStatus) : ordered_json()}};
    // With false, characters outside ASCII stay as UTF-8 and are not escaped. The replace handler
    // puts U+FFFD for invalid bytes, where the default handler would throw; the notes and the
    // message come here as they were given.
    return json.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
}

}  // namespace velloran
