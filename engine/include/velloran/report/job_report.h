#pragma once

// The record of a job for someone who must later show what was erased, how, and how we know: the
// host, the method, and for each target what the run, the storage check, the extent check, the
// reading back and the deletion found, with the category of NIST SP 800-88 that the result can
// honestly claim. Plain values only: the front ends turn it into JSON (report_json.h in the
// report_json library) and, in the window, a printed certificate.
//
// report/ sits to the right of job/: it uses the job's records and the storage folder's mount
// table and disk lookup; nothing in the engine uses it.

#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "velloran/job/job.h"
#include "velloran/job/job_record.h"
#include "velloran/storage/disk_place.h"
#include "velloran/storage/mount_table.h"

namespace velloran {

// The machine and the user the job ran as.
struct HostFacts {
    std::string Name;
    // uname: the kernel's name, release and version, and the machine's hardware name.
    std::string KernelName, KernelRelease, KernelVersion, Machine;
    std::uint32_t Uid = 0;
    // The user's login name (the password database's entry for Uid); empty when it has none.
    std::string UserName;
};

// Reads the host facts of this process (uname, the effective user id and its name). Never
// throws.
HostFacts ReadHostFacts();

// The sanitization category of NIST SP 800-88 Rev. 1 that a target's result can claim. An
// overwrite through the file system is at best "Clear", and only where the storage writes in
// place and every pass was seen to stay on the blocks that held the data; "Purge" and "Destroy"
// act on the whole medium, which a file tool never does.
enum class NistCategory { Clear, None };

struct NistJudgement {
    NistCategory Category = NistCategory::None;
    // One sentence in plain words: what the claim rests on, or why not even Clear.
    std::string Why;
};

// Judges a target's record. Pure.
NistJudgement JudgeNistCategory(const TargetRecord& record);

struct TargetReport {
    TargetRecord Record;
    // Where the file lay; nothing when the job never found the file.
    std::optional<PlaceFacts> Place;
    NistJudgement Nist;
};

// What a job that walked folders was given to erase, counted as its confirmation counted it: the
// files, and the folders (those named and those within them).
struct FolderJobCounts {
    std::uint64_t Files = 0;
    std::uint64_t Folders = 0;
};

// "6 files and 2 folders", "1 file and 1 folder": the counts as the window's end text and the
// report say them.
std::string FilesAndFoldersText(const FolderJobCounts& counts);

struct JobReport {
    // "velloran-cli" or "velloran", and the program's version.
    std::string Program;
    std::string Version;
    HostFacts Host;
    std::chrono::system_clock::time_point Started, Ended;
    // The method: passes, pattern, custom bytes, final zeros, verify, delete, recursive, refuse
    // unsafe. Only those fields are reported.
    JobOptions Method;
    std::vector<TargetReport> Targets;
    // When the files were deleted: the job's end for a job that deleted as it went, the end of
    // the window's deletion after its question; nothing when no name was removed.
    std::optional<std::chrono::system_clock::time_point> Deleted;
    // The folders the job (or the deletion after it) removed, as paths in the job's bytes, in the
    // order they went.
    std::vector<std::string> FoldersRemoved;
    JobSummary Summary;
    // For a job that walked folders, what it counted; nothing for a job of files only.
    std::optional<FolderJobCounts> Counted;
    // The command's exit status; the window has none.
    std::optional<int> ExitStatus;
};

// Places looked up target after target, for a report written as the job goes: the mount table is
// read once and each device looked up once.
class PlaceBook {
public:
    PlaceBook();
    const PlaceFacts& Place(std::uint64_t device);

private:
    std::vector<MountEntry> mounts_;
    std::map<std::uint64_t, PlaceFacts> places_;
};

// A target's part of a report: its record, where it lay (when the job found it), its judgement.
TargetReport MakeTargetReport(TargetRecord record, PlaceBook& places);

// Puts a report together from a job's records: the host facts read now, each target's place
// looked up (files already removed keep their device numbers), each judged. A job that deleted
// as it went and removed a name has ended as its deletion time. Never throws but for memory.
JobReport MakeJobReport(std::string program, std::string version,
                        std::chrono::system_clock::time_point started,
                        std::chrono::system_clock::time_point ended, const JobOptions& method,
                        std::vector<TargetRecord> records, const JobSummary& summary,
                        std::optional<int> exitStatus);

// Folds the records of a later job that only removed files (EraseJobTargets: the window's
// deletion after its question), which ended at deleted, into report: each target's deletion and,
// when it was not removed, its outcome and message, and the folders it removed. Targets are
// matched by identity. deleted becomes the report's deletion time when a name was removed.
void AddDeletions(JobReport& report, const std::vector<TargetRecord>& erased,
                  const std::vector<std::string>& foldersRemoved,
                  std::chrono::system_clock::time_point deleted);

// "2026-12-17T01:49:35Z": UTC, ISO 8601, whole seconds.
std::string IsoUtc(std::chrono::system_clock::time_point time);

// The files the job found (every target's identity), which a report must never be written into.
std::vector<FileIdentity> TargetIdentities(const JobReport& report);

}  // namespace velloran
