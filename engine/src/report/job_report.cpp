/*
 * Turns the records of a finished job into a report: facts about the host, the place each target
 * lies on, and a judgement of how far its contents were sanitized. MakeJobReport builds it,
 * passing each record through MakeTargetReport with one shared PlaceBook. When files are deleted
 * in a later step, AddDeletions merges the results into the existing report, correcting outcomes
 * and summary and judging again where a deletion did not complete.
 */
#include "velloran/report/job_report.h"

#include <pwd.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <ctime>
#include <utility>
#include <vector>

#include "velloran/text/translation.h"

namespace velloran {

namespace {

// CouldNotCheck is not counted here: JudgeNistCategory treats it apart, with a reason of its own.
bool PassWentElsewhere(ExtentChange change) {
    return change == ExtentChange::Moved || change == ExtentChange::Shared ||
           change == ExtentChange::KeptInMetadata;
}

}  // namespace

// Each lookup stands alone: one that fails leaves its fields as they were constructed, and the
// rest are still filled in.
HostFacts ReadHostFacts() {
    HostFacts host;
    std::array<char, 256> name{};
    // One byte less than the array, which starts zeroed: a name cut off at 255 bytes still ends in
    // a zero, which gethostname itself does not promise.
    if (::gethostname(name.data(), name.size() - 1) == 0) {
        host.Name = name.data();
    }
    struct utsname system {};
    if (::uname(&system) == 0) {
        host.KernelName = system.sysname;
        host.KernelRelease = system.release;
        host.KernelVersion = system.version;
        host.Machine = system.machine;
    }
    // The effective user, whose rights file access is checked against; in a set-user-ID program it
    // differs from the user who started it.
    host.Uid = ::geteuid();
    // getpwuid_r with a buffer of the size the system suggests: no static storage shared with
    // other threads.
    const long suggested = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    // sysconf answers -1 when it has no size to suggest; the fixed size is used then.
    std::vector<char> buffer(suggested > 0 ? static_cast<std::size_t>(suggested) : 16384);
    struct passwd entry {};
    struct passwd* found = nullptr;
    // A user id without an entry is no error: the call returns 0 and leaves found null. The name
    // points into buffer, which does not outlive this function.
    if (::getpwuid_r(host.Uid, &entry, buffer.data(), buffer.size(), &found) == 0 &&
        found != nullptr && found->pw_name != nullptr) {
        host.UserName = found->pw_name;
    }
    return host;
}

// The first objection that applies decides both the category and the reason shown, so the order of
// the tests matters. Clear is reached only when none of them applied.
NistJudgement JudgeNistCategory(const TargetRecord& record) {
    using enum NistCategory;
    if (record.FreeSpace) {
        // The free blocks of one file system, not a file nor the medium: whatever the wipe did,
        // no file's contents are claimed sanitized by it.
        return {
            None,
            Tr("No category: a wipe of free space overwrites the blocks that no file holds, not "
               "a file or the whole medium.")};
    }
    // MaySurvive passes on just as Complete does: the storage and the placement of the passes
    // decide its category below.
    switch (record.Outcome) {
        case TargetOutcome::Refused:
            return {None, Tr("Not overwritten: the file was refused.")};
        case TargetOutcome::Failed:
            return {None, Tr("Not sanitized: the overwrite or the deletion did not complete.")};
        case TargetOutcome::Stopped:
            return {None, Tr("Not sanitized: the job was stopped before this file was done.")};
        case TargetOutcome::Complete:
        case TargetOutcome::MaySurvive:
            break;
    }
    // Has to follow the test of the outcome: a refused or failed record that has no Storage would
    // otherwise be described as an empty file.
    if (!record.Storage) {
        return {None, Tr("The file was empty: there was nothing to overwrite.")};
    }
    switch (record.Storage->Answer) {
        case StorageAnswer::NotInPlace:
            return {None,
                    Tr("Not even Clear: the storage keeps the old contents elsewhere, out of reach "
                       "of an overwrite through the file system.")};
        case StorageAnswer::CannotTell:
            if (record.Storage->Reason == StorageReason::FlashStorage) {
                return {None,
                        Tr("Not even Clear: flash storage writes new data to other cells, so the "
                           "old cells may still hold the contents; only the drive's own sanitize "
                           "command reaches them.")};
            }
            return {
                None,
                Tr("Not even Clear: whether this storage writes in place cannot be told, so the "
                   "old contents may be kept elsewhere.")};
        case StorageAnswer::InPlace:
            break;
    }
    // One such pass is enough: with three passes of which only the last was Moved, the category is
    // None.
    if (std::any_of(record.PassPlacements.begin(), record.PassPlacements.end(),
                    PassWentElsewhere)) {
        return {None, Tr("Not even Clear: a pass was seen to write elsewhere than the blocks that "
                         "held the data.")};
    }
    // An empty list counts as unchecked, not as free of trouble. NoMapToCheck waives the whole
    // test, so a record with that flag and no placements goes on to Clear.
    if (!record.NoMapToCheck &&
        (record.PassPlacements.empty() ||
         std::find(record.PassPlacements.begin(), record.PassPlacements.end(),
                   ExtentChange::CouldNotCheck) != record.PassPlacements.end())) {
        return {None, Tr("Not even Clear: where the passes went could not be checked.")};
    }
    return {
        Clear,
        Tr("Clear: overwritten in place through the file system, every pass on the blocks that "
           "held the data. A file overwrite is never Purge: copies the storage may have made "
           "before (remapped sectors, backups, snapshots taken earlier) are out of its reach.")};
}

// Each count is handed over twice: as a number to choose the plural form and as text to fill %1.
// One file and two folders give "1 file and 2 folders" in English.
std::string FilesAndFoldersText(const FolderJobCounts& counts) {
    // TRANSLATORS: "3 files and 2 folders".
    return Args(
        TrC("files and folders", "%1 and %2"),
        {Args(TrN("%1 file", "%1 files", counts.Files), {std::to_string(counts.Files)}),
         Args(TrN("%1 folder", "%1 folders", counts.Folders), {std::to_string(counts.Folders)})});
}

// Takes the records by value and moves them into the targets, keeping their order. The host is
// read during this call, not when the job started.
JobReport MakeJobReport(std::string program, std::string version,
                        std::chrono::system_clock::time_point started,
                        std::chrono::system_clock::time_point ended, const JobOptions& method,
                        std::vector<TargetRecord> records, const JobSummary& summary,
                        std::optional<int> exitStatus) {
    JobReport report;
    report.Program = std::move(program);
    report.Version = std::move(version);
    report.Host = ReadHostFacts();
    report.Started = started;
    report.Ended = ended;
    report.Method = method;
    report.Summary = summary;
    report.Summary.NotDone.clear();
    report.ExitStatus = exitStatus;
    // A deletion time is set only if deletion was asked for and something was removed; it is the
    // end of the job, not the moment of each removal.
    if (method.Delete && summary.Removed) {
        report.Deleted = ended;
    }
    // Shared by all targets, so the mount table is read once for the whole report.
    PlaceBook places;
    report.Targets.reserve(records.size());
    for (TargetRecord& record : records) {
        report.Targets.push_back(MakeTargetReport(std::move(record), places));
    }
    return report;
}

PlaceBook::PlaceBook() : mounts_(ReadMountTable()) {}

// Looks a device up on its first request and answers from the stored facts afterwards: a thousand
// files on one device cost one LookUpPlace.
const PlaceFacts& PlaceBook::Place(std::uint64_t device) {
    const auto found = places_.find(device);
    if (found != places_.end()) {
        return found->second;
    }
    return places_.emplace(device, LookUpPlace(device, mounts_)).first->second;
}

TargetReport MakeTargetReport(TargetRecord record, PlaceBook& places) {
    TargetReport target;
    if (record.Identity) {
        target.Place = places.Place(record.Identity->Device);
    }
    // Must stay ahead of the move below, which empties the record it reads.
    target.Nist = JudgeNistCategory(record);
    target.Record = std::move(record);
    return target;
}

// Adds to what the report holds, so it is to be called once for each set of removals: a repeat
// would append the same folders and messages again.
void AddDeletions(JobReport& report, const std::vector<TargetRecord>& erased,
                  const std::vector<std::string>& foldersRemoved,
                  std::chrono::system_clock::time_point deleted) {
    report.Method.Delete = true;
    report.FoldersRemoved.insert(report.FoldersRemoved.end(), foldersRemoved.begin(),
                                 foldersRemoved.end());
    // Looks at every removal, including those that match no target below. When nothing was
    // removed, an earlier deletion time stays.
    const bool anyRemoved =
        !foldersRemoved.empty() ||
        std::any_of(erased.begin(), erased.end(),
                    [](const TargetRecord& removal) { return removal.Deletion.Removed; });
    if (anyRemoved) {
        report.Deleted = deleted;
    }
    for (const TargetRecord& removal : erased) {
        const auto found = std::find_if(
            report.Targets.begin(), report.Targets.end(), [&](const TargetReport& target) {
                // Matched by identity, not by path. A removal without one matches nothing; without
                // this test, two missing identities would compare equal and the wrong target would
                // be changed.
                return removal.Identity && target.Record.Identity == removal.Identity;
            });
        if (found == report.Targets.end()) {
            continue;
        }
        TargetRecord& record = found->Record;
        record.Deletion = removal.Deletion;
        record.Deletion.Asked = true;
        if (!removal.Message.empty()) {
            record.Message += (record.Message.empty() ? "" : " ") + removal.Message;
        }
        if (removal.Outcome == TargetOutcome::Failed || removal.Outcome == TargetOutcome::Stopped) {
            JobSummary& summary = report.Summary;
            // Takes the target out of its old count before it enters the new one, so this must run
            // before record.Outcome is replaced. With 5 complete and 0 failed, one failed removal
            // of a complete target gives 4 and 1. The tests against zero keep a count from
            // dropping below it.
            if (record.Outcome == TargetOutcome::Complete && summary.Complete > 0) {
                --summary.Complete;
            } else if (record.Outcome == TargetOutcome::MaySurvive && summary.MaySurvive > 0) {
                --summary.MaySurvive;
            }
            if (removal.Outcome == TargetOutcome::Failed) {
                ++summary.Failed;
            } else {
                // A flag and one path, not a count: after several stopped removals, the path of
                // the last one remains.
                summary.Stopped = true;
                summary.StoppedPath = record.Path;
            }
            record.Outcome = removal.Outcome;
            // The earlier judgement rested on the old outcome: a target judged Clear becomes None
            // once its deletion failed or was stopped.
            found->Nist = JudgeNistCategory(record);
        }
    }
}

// Whole seconds in UTC: the clock's epoch gives "1970-01-01T00:00:00Z", 20 characters. Should the
// text not fit the array, strftime returns 0 and the result is empty.
std::string IsoUtc(std::chrono::system_clock::time_point time) {
    const std::time_t seconds = std::chrono::system_clock::to_time_t(time);
    std::tm utc{};
    ::gmtime_r(&seconds, &utc);
    std::array<char, 32> text{};
    const std::size_t length = std::strftime(text.data(), text.size(), "%Y-%m-%dT%H:%M:%SZ", &utc);
    return std::string(text.data(), length);
}

// Targets without an identity are left out, so the result may be shorter than Targets and its
// positions need not match.
std::vector<FileIdentity> TargetIdentities(const JobReport& report) {
    std::vector<FileIdentity> identities;
    for (const TargetReport& target : report.Targets) {
        if (target.Record.Identity) {
            identities.push_back(*target.Record.Identity);
        }
    }
    return identities;
}

}  // namespace velloran
