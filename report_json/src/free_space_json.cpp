/*
 * Turns the record of a free-space wipe into the JSON object that a target carries under
 * "free_space". The enum values become fixed words, the figures are copied from the wipe's result
 * and the facts about its file system, and what does not apply is written as null instead of being
 * left out. The fields therefore stay the same for every ending, in the order written here, which
 * ordered_json keeps.
 */
#include "free_space_json.h"

#include "report_envelope.h"
#include "velloran/space/free_space_texts.h"
#include "velloran/text/shown_name.h"

namespace velloran::report_json {

namespace {

using nlohmann::ordered_json;

// The words are part of the report's format: changing one changes what its readers meet. Failed
// shares the last return with any value outside the enum; with no default label, the compiler can
// warn when a new outcome has no case.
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

// Built like TrimName: Other, and any value not listed, gives "other".
const char* StepName(FreeSpaceStep step) {
    switch (step) {
        case FreeSpaceStep::Settings:
            return "settings";
        case FreeSpaceStep::ReadCounts:
            return "read_counts";
        case FreeSpaceStep::MakeFillFile:
            return "make_fill_file";
        case FreeSpaceStep::NoFreeInode:
            return "no_free_inode";
        case FreeSpaceStep::MarkFillFile:
            return "mark_fill_file";
        case FreeSpaceStep::RemoveFillName:
            return "remove_fill_name";
        case FreeSpaceStep::WriteFillFile:
            return "write_fill_file";
        case FreeSpaceStep::WriteSmallFile:
            return "write_small_file";
        case FreeSpaceStep::FlushFillFile:
            return "flush_fill_file";
        case FreeSpaceStep::FlushFillFiles:
            return "flush_fill_files";
        case FreeSpaceStep::SyncFileSystem:
            return "sync_file_system";
        case FreeSpaceStep::Other:
            break;
    }
    return "other";
}

}  // namespace

ordered_json FreeSpaceJson(const FreeSpaceRecord& record) {
    const FreeSpaceFacts& facts = record.Facts;
    const FreeSpaceResult& result = record.Result;
    // Made as an array from the start, so that a record without notes gives [] and not null.
    ordered_json notes = ordered_json::array();
    for (const std::string& note : record.Notes) {
        notes.push_back(note);
    }
    const bool failed = result.Ending == WipeEnding::Failed;
    // Each inner pair that begins with a string becomes a field of an object. The bytes under
    // "trim" are null unless the trim was done, so a 0 there means a trim that reported no bytes.
    // An empty OuterImage makes all of "outer_storage" null. The step and the pass are given only
    // for a failed wipe, and the pass only when it is above 0: a failure with Pass 0 has a
    // "failed_step" but a null "failed_pass".
    return {{"free_before", result.FreeBefore},
            {"written", result.Written},
            {"percent_written", WrittenPercent(result)},
            {"small_files", result.SmallFiles},
            {"seconds_full", result.LongestFull.count()},
            {"quota_reached", result.QuotaReached},
            {"freed_meanwhile", result.FreedMeanwhile},
            {"left_out_for_root", facts.LeftOutBytes()},
            {"leftovers_removed", result.LeftoversRemoved},
            {"trim",
             {{"asked", record.TrimAsked},
              {"outcome", TrimName(result.Trim)},
              {"bytes", result.Trim == TrimOutcome::Trimmed ? ordered_json(result.TrimmedBytes)
                                                            : ordered_json()}}},
            {"outer_storage", facts.OuterImage.empty()
                                  ? ordered_json()
                                  : ordered_json{{"image", ShownName(facts.OuterImage)},
                                                 {"file_system", Shown(facts.OuterFileSystem)},
                                                 {"mount_point", Shown(facts.OuterMountPoint)}}},
            {"failed_step", failed ? ordered_json(StepName(result.Failure.Step)) : ordered_json()},
            {"failed_pass", failed && result.Failure.Pass > 0 ? ordered_json(result.Failure.Pass)
                                                              : ordered_json()},
            {"notes", std::move(notes)}};
}

}  // namespace velloran::report_json
