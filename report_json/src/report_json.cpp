/*
 * Writes a job's report as text in pieces that join into one JSON document. The head builds the
 * opening object and cuts off its closing brace, each target is built as an object of its own and
 * indented to its depth, and the tail closes the list and the object. The pieces must therefore be
 * written in that order, and the separators between them are put in by hand. ReportJson runs the
 * same three steps over a report held in memory, so both ways share one layout.
 */
#include "velloran/report_json/report_json.h"

#include <array>
#include <cstdint>
#include <cstring>
#include <nlohmann/json.hpp>

#include "free_space_json.h"
#include "report_envelope.h"
#include "velloran/text/shown_name.h"

namespace velloran {

namespace {

using nlohmann::ordered_json;
using report_json::Shown;

// Three bytes make 24 bits, read as four digits of six bits; a short last group is filled up with
// "=". The single byte 0x4D becomes 0x4D0000, whose first two digits are 19 and 16: "TQ==".
std::string Base64(std::string_view bytes) {
    static constexpr char kDigits[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string text;
    // Rounds up to whole groups: 4 bytes need (4 + 2) / 3 * 4 = 8 characters.
    text.reserve((bytes.size() + 2) / 3 * 4);
    for (std::size_t i = 0; i < bytes.size(); i += 3) {
        std::uint32_t group = static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[i]))
                              << 16;
        if (i + 1 < bytes.size()) {
            group |= static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[i + 1])) << 8;
        }
        if (i + 2 < bytes.size()) {
            // Without the cast, a byte of 0x80 or more in a signed char would be widened with ones
            // and overwrite the bits of the two bytes before it.
            group |= static_cast<unsigned char>(bytes[i + 2]);
        }
        text += kDigits[(group >> 18) & 63];
        text += kDigits[(group >> 12) & 63];
        text += i + 1 < bytes.size() ? kDigits[(group >> 6) & 63] : '=';
        text += i + 2 < bytes.size() ? kDigits[group & 63] : '=';
    }
    return text;
}

// The engine's own words (which show names with ShownName already); null when empty.
ordered_json Words(const std::string& text) {
    return text.empty() ? ordered_json() : ordered_json(text);
}

// Stopped shares the last return with any value outside the enum, as the last case does in the
// three functions after this one.
const char* OutcomeName(TargetOutcome outcome) {
    switch (outcome) {
        case TargetOutcome::Complete:
            return "complete";
        case TargetOutcome::MaySurvive:
            return "may_survive";
        case TargetOutcome::Failed:
            return "failed";
        case TargetOutcome::Refused:
            return "refused";
        case TargetOutcome::Stopped:
            break;
    }
    return "stopped";
}

const char* AnswerName(StorageAnswer answer) {
    switch (answer) {
        case StorageAnswer::InPlace:
            return "in_place";
        case StorageAnswer::NotInPlace:
            return "not_in_place";
        case StorageAnswer::CannotTell:
            break;
    }
    return "cannot_tell";
}

const char* ReasonName(StorageReason reason) {
    switch (reason) {
        case StorageReason::OverwritesInPlace:
            return "overwrites_in_place";
        case StorageReason::CopyOnWrite:
            return "copy_on_write";
        case StorageReason::LogStructured:
            return "log_structured";
        case StorageReason::DataJournal:
            return "data_journal";
        case StorageReason::SharedBlocks:
            return "shared_blocks";
        case StorageReason::InlineData:
            return "inline_data";
        case StorageReason::OverlayLowerLayer:
            return "overlay_lower_layer";
        case StorageReason::OverlayLayersUnknown:
            return "overlay_layers_unknown";
        case StorageReason::MemoryWithSwap:
            return "memory_with_swap";
        case StorageReason::NetworkFileSystem:
            return "network_file_system";
        case StorageReason::UserSpaceFileSystem:
            return "user_space_file_system";
        case StorageReason::FlashStorage:
            return "flash_storage";
        case StorageReason::UnknownFileSystem:
            break;
    }
    return "unknown_file_system";
}

// noMap matters only for CouldNotCheck, where it tells a file without a map to compare from a
// check that did not succeed; for the other changes it is ignored.
const char* PlacementName(ExtentChange change, bool noMap) {
    switch (change) {
        case ExtentChange::Unchanged:
            return "stayed_in_place";
        case ExtentChange::HolesFilled:
            return "holes_filled";
        case ExtentChange::Moved:
            return "moved";
        case ExtentChange::Shared:
            return "shared";
        case ExtentChange::KeptInMetadata:
            return "kept_in_metadata";
        case ExtentChange::CouldNotCheck:
            break;
    }
    return noMap ? "no_map" : "could_not_check";
}

ordered_json ReadBackJson(const TargetRecord& record) {
    ordered_json readBack;
    // Stays "not_asked" when no read-back was asked for, whatever ReadBack holds. The switch has
    // no default, so a result without a case would be reported as "not_asked" too.
    const char* result = "not_asked";
    if (record.VerifyAsked) {
        switch (record.ReadBack) {
            case ReadBackResult::NotRun:
                result = "not_run";
                break;
            case ReadBackResult::Matched:
                result = "matched";
                break;
            case ReadBackResult::MatchedFromMemory:
                result = "matched_maybe_from_memory";
                break;
            case ReadBackResult::Differed:
                result = "differed";
                break;
            case ReadBackResult::CouldNotRun:
                result = "could_not_run";
                break;
            case ReadBackResult::Stopped:
                result = "stopped";
                break;
        }
    }
    readBack["result"] = result;
    readBack["first_difference"] =
        record.FirstDifference ? ordered_json(*record.FirstDifference) : ordered_json();
    readBack["reason"] = Words(record.ReadBackProblem);
    return readBack;
}

// The system call that failed: operation, offset, errno and errno_name, each null when there is
// none.
ordered_json SystemCallJson(const std::string& operation, const std::optional<std::int64_t>& offset,
                            int error) {
    ordered_json json;
    // The offset is tested for being there, not for its value, so a failure at offset 0 is written
    // as 0. An errno of 0 means no error and gives null.
    json["operation"] = operation.empty() ? ordered_json() : ordered_json(operation);
    json["offset"] = offset ? ordered_json(*offset) : ordered_json();
    json["errno"] = error != 0 ? ordered_json(error) : ordered_json();
    // glibc's strerrorname_np gives the symbol and not a translated message, so the report reads
    // the same in every language: 28 gives "ENOSPC" on Linux. It returns null for a number it does
    // not know.
    const char* const errnoName = error != 0 ? ::strerrorname_np(error) : nullptr;
    json["errno_name"] = errnoName != nullptr ? ordered_json(errnoName) : ordered_json();
    return json;
}

ordered_json DeletionJson(const DeletionRecord& deletion) {
    ordered_json json;
    json["asked"] = deletion.Asked;
    json["removed"] = deletion.Removed;
    // What was done to the name counts only once the file is removed: until then the renames and
    // other names are 0 and the two flags false, whatever Erased holds.
    json["renames"] = deletion.Removed ? deletion.Erased.Renames : 0;
    json["name_erased"] = deletion.Removed && deletion.Erased.NameErased;
    // A file emptied whose name could not be removed was emptied all the same.
    json["emptied"] = deletion.Erased.Emptied;
    json["other_names_left"] = deletion.Removed ? deletion.Erased.OtherNames : 0;
    json["cut_short_by_stop"] = deletion.Removed && deletion.Erased.Stopped;
    json["reason"] = Words(deletion.Problem);
    // Adds the four fields of the failed call beside the ones above, not in an object of their
    // own.
    json.update(SystemCallJson(deletion.Operation, deletion.Offset, deletion.Errno));
    return json;
}

// Gives the same four fields whether or not the place is known, so that update in TargetJson
// always adds them all. An unknown place makes each one null.
ordered_json PlaceJson(const std::optional<PlaceFacts>& place) {
    ordered_json json;
    if (!place) {
        json["device"] = nullptr;
        json["file_system"] = nullptr;
        json["mount_point"] = nullptr;
        json["disk"] = nullptr;
        return json;
    }
    json["device"] = {{"major", place->Major}, {"minor", place->Minor}};
    json["file_system"] = Shown(place->FileSystem);
    json["mount_point"] = Shown(place->MountPoint);
    // An empty model or serial of a known place is written as the word "unknown", while the disk's
    // name and the backing file become null.
    const auto known = [](const std::string& value) {
        return value.empty() ? std::string("unknown") : ShownName(value);
    };
    json["disk"] = {{"name", Shown(place->DiskName)},
                    {"model", known(place->DiskModel)},
                    {"serial", known(place->DiskSerial)},
                    {"loop_backing_file", Shown(place->LoopBackingFile)}};
    return json;
}

ordered_json TargetJson(const TargetReport& target) {
    const TargetRecord& record = target.Record;
    ordered_json json;
    const std::string shown = ShownName(record.Path);
    json["kind"] = record.FreeSpace ? "free_space" : "file";
    json["path"] = shown;
    // The bytes are needed only when the shown text differs from the path; null tells the reader
    // that "path" is already the exact name.
    json["path_base64"] = shown == record.Path ? ordered_json() : ordered_json(Base64(record.Path));
    json["size"] = record.Size ? ordered_json(*record.Size) : ordered_json();
    // update puts the fields of the place on the target's own level, at this point in the order.
    json.update(PlaceJson(target.Place));
    if (record.Storage) {
        json["storage"] = {{"answer", AnswerName(record.Storage->Answer)},
                           {"reason", ReasonName(record.Storage->Reason)},
                           {"explanation", record.Storage->Explanation}};
    } else {
        json["storage"] = nullptr;
    }
    json["passes_complete"] = record.PassesComplete;
    ordered_json passes = ordered_json::array();
    for (std::size_t i = 0; i < record.PassPlacements.size(); ++i) {
        // Passes are numbered from 1, so the first placement in the list belongs to pass 1.
        passes.push_back(
            {{"pass", i + 1},
             {"extents", PlacementName(record.PassPlacements[i], record.NoMapToCheck)}});
    }
    json["passes"] = std::move(passes);
    json["read_back"] = ReadBackJson(record);
    json["deletion"] = DeletionJson(record.Deletion);
    json["outcome"] = OutcomeName(record.Outcome);
    json["message"] = record.Message;
    // These tell of the target's own failed call; the call that failed in a deletion is kept
    // apart, inside "deletion".
    json.update(SystemCallJson(record.Operation, record.Offset, record.Errno));
    // Any category other than Clear is written as "None", with the reason beside it.
    json["nist_800_88"] = {
        {"category", target.Nist.Category == NistCategory::Clear ? "Clear" : "None"},
        {"reason", target.Nist.Why}};
    json["free_space"] =
        record.FreeSpace ? report_json::FreeSpaceJson(*record.FreeSpace) : ordered_json();
    return json;
}

}  // namespace

namespace {

// Every text given is valid UTF-8 (ShownName, or the engine's own words); the replacement is a
// last guard so that a report is never lost to one bad byte.
std::string Dumped(const ordered_json& json) {
    // Indents by two spaces and leaves characters outside ASCII as UTF-8.
    return json.dump(2, ' ', false, nlohmann::json::error_handler_t::replace);
}

// json's dump as it reads when nested depth levels deep in the document: every line after the
// first indented further. A dumped string holds no raw line break, so only the layout's are met.
std::string Nested(const ordered_json& json, int depth) {
    // Depth 2 gives four blanks: a field that the dump indents by two then stands at six, inside a
    // target whose brace stands at four.
    const std::string indent(static_cast<std::size_t>(2 * depth), ' ');
    std::string text;
    for (const char c : Dumped(json)) {
        text += c;
        if (c == '\n') {
            text += indent;
        }
    }
    return text;
}

}  // namespace

std::string ReportJsonHead(const JobReport& report) {
    ordered_json json =
        report_json::Envelope(report.Program, report.Version, report.Host, report.Started);
    json["method"] = report_json::Method(report.Method);
    std::string text = Dumped(json);
    // The object stays open for the targets: its closing line goes.
    text.resize(text.size() - 2);
    return text + ",\n  \"targets\": [";
}

// The comma goes before each target but the first, because a report written as the job goes cannot
// know whether another will follow. Passing first wrongly would leave a comma missing or one too
// many.
std::string ReportJsonTarget(const TargetReport& target, bool first) {
    return (first ? "\n    " : ",\n    ") + Nested(TargetJson(target), 2);
}

std::string ReportJsonTail(const JobReport& report, bool anyTargets) {
    const JobSummary& summary = report.Summary;
    ordered_json json = {
        {"complete", summary.Complete},
        {"may_survive", summary.MaySurvive},
        {"refused", summary.Refused},
        {"failed", summary.Failed},
        {"stopped", summary.Stopped},
        {"stopped_path",
         summary.Stopped ? ordered_json(ShownName(summary.StoppedPath)) : ordered_json()},
        {"text", SummaryText(summary)},
        {"exit_status", report.ExitStatus ? ordered_json(*report.ExitStatus) : ordered_json()}};
    // Without a count these three fields are left out, unlike the exit status, which is then null.
    if (report.Counted) {
        json["files"] = report.Counted->Files;
        json["folders"] = report.Counted->Folders;
        json["counted"] = FilesAndFoldersText(*report.Counted);
    }
    // With no targets the bracket closes right after the head's, giving "[]"; otherwise it goes on
    // a line of its own. anyTargets comes from the caller, since the report's own list may be
    // empty when the targets were written one by one.
    std::string text = std::string(anyTargets ? "\n  ]" : "]") +
                       ",\n  \"ended\": " + Dumped(ordered_json(IsoUtc(report.Ended)));
    // The time of deletion and the removed folders appear only when there are any. Each brings its
    // own leading comma, so leaving one out needs no change to its neighbours.
    if (report.Deleted) {
        text += ",\n  \"deleted\": " + Dumped(ordered_json(IsoUtc(*report.Deleted)));
    }
    if (!report.FoldersRemoved.empty()) {
        ordered_json folders = ordered_json::array();
        for (const std::string& folder : report.FoldersRemoved) {
            folders.push_back(ShownName(folder));
        }
        text += ",\n  \"folders_removed\": " + Nested(folders, 1);
    }
    // The summary comes last and is always there; the final brace closes the object that the head
    // left open.
    return text + ",\n  \"summary\": " + Nested(json, 1) + "\n}\n";
}

std::string ReportJson(const JobReport& report) {
    std::string text = ReportJsonHead(report);
    for (std::size_t i = 0; i < report.Targets.size(); ++i) {
        text += ReportJsonTarget(report.Targets[i], i == 0);
    }
    return text + ReportJsonTail(report, !report.Targets.empty());
}

}  // namespace velloran
