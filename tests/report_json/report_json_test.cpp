// The report's JSON form: what a read-back is called, a free-space wipe's record, and a document
// that stays whole however many targets are written into it one by one.

#include "velloran/report_json/report_json.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <nlohmann/json.hpp>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "support/fake_file_services.h"
#include "support/recording_view.h"
#include "velloran/fill/fill_pattern.h"
#include "velloran/job/job_record.h"
#include "velloran/report/job_report.h"
#include "velloran/run/overwrite_run.h"
#include "velloran/space/free_space_record.h"

namespace velloran {
namespace {

using testing::FakeFileServices;
using testing::RecordingView;

constexpr const char* kPath = "/data/ledger.xls";
constexpr std::size_t kLength = 150000;

JobReport ReportOf(std::vector<TargetRecord> records) {
    const auto now = std::chrono::system_clock::now();
    JobSummary summary;
    summary.Complete = records.size();
    return MakeJobReport("velloran-cli", "1.0.0", now, now, {}, std::move(records), summary, 0);
}

struct ReadBackCase {
    const char* name;
    bool verify;
    // The file system cannot bypass or drop the file's cached pages.
    bool readsFromMemory;
    const char* result;
};
void PrintTo(const ReadBackCase& row, std::ostream* out) {
    *out << row.name;
}

class ReadBackJsonTest : public ::testing::TestWithParam<ReadBackCase> {};

// A read-back that may have come from memory proves nothing about the disk: it is never written
// as a match.
TEST_P(ReadBackJsonTest, SaysWhatTheRunCouldProve) {
    const ReadBackCase& row = GetParam();
    FakeFileServices files;
    files.ReadsFromMemory = row.readsFromMemory;
    const TargetFile target = files.AddFile(kPath, std::vector<std::uint8_t>(kLength, 0x5A));
    RecordingView view;
    RandomSource random{5};
    RunContext context{view, files, random, NumberFormat{",", "."}};
    const RunResult result = OverwriteFile(
        {{.Passes = 1, .Pattern = PatternZeros, .Verify = row.verify}, target}, context);
    ASSERT_TRUE(result.Completed());

    const auto json = nlohmann::json::parse(
        ReportJson(ReportOf({RecordOfRun(target, kLength, row.verify, result)})));

    EXPECT_EQ(json["targets"][0]["read_back"]["result"], row.result);
}

INSTANTIATE_TEST_SUITE_P(Table, ReadBackJsonTest,
                         ::testing::Values(ReadBackCase{"FromTheDevice", true, false, "matched"},
                                           ReadBackCase{"MaybeFromMemory", true, true,
                                                        "matched_maybe_from_memory"},
                                           ReadBackCase{"NotAsked", false, false, "not_asked"}),
                         [](const auto& row) { return std::string(row.param.name); });

// A failed run's record keeps where it failed, as data beside the message: the system call, its
// offset where it has one, and errno with its name; a run that did not fail has none of them.
struct FailureRecordCase {
    const char* name;
    // The call to fail (its number) with the errno value; 0: the run completes.
    testing::FileOp op;
    int callNumber;
    int error;
    nlohmann::json operation, offset, errnoValue, errnoName;
    std::string message;
};
void PrintTo(const FailureRecordCase& row, std::ostream* out) {
    *out << row.name;
}

class FailureRecordJsonTest : public ::testing::TestWithParam<FailureRecordCase> {};

TEST_P(FailureRecordJsonTest, KeepsTheCallTheOffsetAndErrno) {
    const FailureRecordCase& row = GetParam();
    FakeFileServices files;
    const TargetFile target = files.AddFile(kPath, std::vector<std::uint8_t>(kLength, 0x5A));
    if (row.error != 0) {
        files.FailOn(row.op, row.callNumber, row.error);
    }
    RecordingView view;
    RandomSource random{5};
    RunContext context{view, files, random, NumberFormat{",", "."}};
    const RunResult result =
        OverwriteFile({{.Passes = 2, .Pattern = PatternZeros}, target}, context);

    const auto json = nlohmann::json::parse(
        ReportJson(ReportOf({RecordOfRun(target, kLength, false, result)})))["targets"][0];

    EXPECT_EQ(json["operation"], row.operation);
    EXPECT_EQ(json["offset"], row.offset);
    EXPECT_EQ(json["errno"], row.errnoValue);
    EXPECT_EQ(json["errno_name"], row.errnoName);
    EXPECT_EQ(json["message"], row.message);
}

INSTANTIATE_TEST_SUITE_P(
    Table, FailureRecordJsonTest,
    ::testing::Values(
        FailureRecordCase{"WriteInPass2", testing::FileOp::WriteAt, 5, EIO, "write", 65536, EIO,
                          "EIO", "pass 2 of 2: write at offset 65,536: Input/output error"},
        FailureRecordCase{"FlushOfPass1", testing::FileOp::Flush, 1, ENOSPC, "fdatasync", nullptr,
                          ENOSPC, "ENOSPC", "pass 1 of 2: fdatasync: No space left on device"},
        FailureRecordCase{"OpenBeforeAnyPass", testing::FileOp::OpenForReading, 1, EBUSY, "open",
                          nullptr, EBUSY, "EBUSY", "open: Device or resource busy"},
        FailureRecordCase{"Completed", testing::FileOp::WriteAt, 0, 0, nullptr, nullptr, nullptr,
                          nullptr, ""}),
    [](const auto& row) { return std::string(row.param.name); });

// A deletion that failed keeps its place in the record's deletion as a failed run keeps its own:
// the call, its errno and name; one that went through has none of them.
struct DeletionRecordCase {
    const char* name;
    std::string operation;
    int error;
    nlohmann::json operationJson, errnoValue, errnoName;
};
void PrintTo(const DeletionRecordCase& row, std::ostream* out) {
    *out << row.name;
}

class DeletionRecordJsonTest : public ::testing::TestWithParam<DeletionRecordCase> {};

TEST_P(DeletionRecordJsonTest, KeepsTheCallAndErrnoThatKeptTheName) {
    const DeletionRecordCase& row = GetParam();
    TargetRecord record;
    record.Path = kPath;
    record.Outcome = row.error != 0 ? TargetOutcome::Failed : TargetOutcome::Complete;
    record.Deletion.Asked = true;
    record.Deletion.Removed = row.error == 0;
    record.Deletion.Operation = row.operation;
    record.Deletion.Errno = row.error;

    const auto deletion =
        nlohmann::json::parse(ReportJson(ReportOf({record})))["targets"][0]["deletion"];

    EXPECT_EQ(deletion["operation"], row.operationJson);
    EXPECT_EQ(deletion["offset"], nullptr);
    EXPECT_EQ(deletion["errno"], row.errnoValue);
    EXPECT_EQ(deletion["errno_name"], row.errnoName);
}

INSTANTIATE_TEST_SUITE_P(
    Table, DeletionRecordJsonTest,
    ::testing::Values(DeletionRecordCase{"UnlinkBusy", "unlinkat", EBUSY, "unlinkat", EBUSY,
                                         "EBUSY"},
                      DeletionRecordCase{"SyncfsFailed", "syncfs", EIO, "syncfs", EIO, "EIO"},
                      DeletionRecordCase{"Removed", "", 0, nullptr, nullptr, nullptr}),
    [](const auto& row) { return std::string(row.param.name); });

struct FreeSpaceJsonCase {
    const char* name;
    WipeEnding ending;
    TrimOutcome trim;
    const char* trimName;
    // null for an untrimmed wipe
    std::optional<std::uint64_t> trimBytes;
    const char* failedStep;
    int failedPass;
};
void PrintTo(const FreeSpaceJsonCase& row, std::ostream* out) {
    *out << row.name;
}

class FreeSpaceJsonTest : public ::testing::TestWithParam<FreeSpaceJsonCase> {};

// A free-space wipe is one record of the job's document, of its own kind, beside nothing of a
// file's: what the wipe found and did, and where it failed.
TEST_P(FreeSpaceJsonTest, IsARecordOfItsOwnKind) {
    const FreeSpaceJsonCase& row = GetParam();
    TargetRecord record;
    record.Path = "/mnt/data";
    record.Outcome =
        row.ending == WipeEnding::Failed ? TargetOutcome::Failed : TargetOutcome::Complete;
    FreeSpaceRecord wiped;
    wiped.Facts.FileSystem = "ext4";
    wiped.TrimAsked = row.trim != TrimOutcome::NotAsked;
    wiped.Result.Ending = row.ending;
    wiped.Result.FreeBefore = 4000;
    wiped.Result.Written = 3000;
    wiped.Result.SmallFiles = 7;
    wiped.Result.QuotaReached = true;
    wiped.Result.FreedMeanwhile = 512;
    wiped.Result.LeftoversRemoved = 2;
    wiped.Result.Trim = row.trim;
    wiped.Result.TrimmedBytes = 1234;
    wiped.Result.Failure.Step = FreeSpaceStep::WriteFillFile;
    wiped.Result.Failure.Pass = row.failedPass;
    wiped.Notes = {"a note"};
    record.FreeSpace = wiped;
    TargetRecord file;
    file.Path = "file";
    file.Outcome = TargetOutcome::Complete;

    const auto json = nlohmann::json::parse(ReportJson(ReportOf({record, file})));
    const auto& space = json["targets"][0];
    EXPECT_EQ(space["kind"], "free_space");
    EXPECT_EQ(space["nist_800_88"]["category"], "None");
    const auto& f = space["free_space"];
    EXPECT_EQ(f["free_before"], 4000);
    EXPECT_EQ(f["written"], 3000);
    EXPECT_EQ(f["percent_written"], 75);
    EXPECT_EQ(f["small_files"], 7);
    EXPECT_EQ(f["quota_reached"], true);
    EXPECT_EQ(f["freed_meanwhile"], 512);
    EXPECT_EQ(f["leftovers_removed"], 2);
    EXPECT_EQ(f["trim"]["asked"], row.trim != TrimOutcome::NotAsked);
    EXPECT_EQ(f["trim"]["outcome"], row.trimName);
    EXPECT_EQ(f["trim"]["bytes"],
              row.trimBytes ? nlohmann::json(*row.trimBytes) : nlohmann::json());
    EXPECT_EQ(f["failed_step"], row.failedStep ? nlohmann::json(row.failedStep) : nlohmann::json());
    EXPECT_EQ(f["failed_pass"],
              row.failedPass > 0 ? nlohmann::json(row.failedPass) : nlohmann::json());
    EXPECT_EQ(f["notes"], nlohmann::json::array({"a note"}));
    // A file's record has no such part.
    EXPECT_EQ(json["targets"][1]["kind"], "file");
    EXPECT_TRUE(json["targets"][1]["free_space"].is_null());
}

INSTANTIATE_TEST_SUITE_P(
    Table, FreeSpaceJsonTest,
    ::testing::Values(FreeSpaceJsonCase{"CompleteAndTrimmed", WipeEnding::Completed,
                                        TrimOutcome::Trimmed, "trimmed", 1234, nullptr, 0},
                      FreeSpaceJsonCase{"TrimRefused", WipeEnding::Completed,
                                        TrimOutcome::NotSupported, "not_supported", std::nullopt,
                                        nullptr, 0},
                      FreeSpaceJsonCase{"FailedWritingInPass2", WipeEnding::Failed,
                                        TrimOutcome::NotAsked, "not_asked", std::nullopt,
                                        "write_fill_file", 2}),
    [](const auto& row) { return std::string(row.param.name); });

// The user's name, the deletion's time, the folders removed and the counts of a job that walked
// folders are written where they are known and left out where they are not, so that a reader
// never takes a placeholder for a fact.
struct KnownFactsCase {
    const char* name;
    bool known;
};
void PrintTo(const KnownFactsCase& row, std::ostream* out) {
    *out << row.name;
}

class KnownFactsJsonTest : public ::testing::TestWithParam<KnownFactsCase> {};

TEST_P(KnownFactsJsonTest, AreWrittenOnlyWhenKnown) {
    TargetRecord record;
    record.Path = kPath;
    record.Outcome = TargetOutcome::Complete;
    JobReport report = ReportOf({record});
    report.Host.UserName.clear();
    const auto deleted = report.Ended + std::chrono::seconds(90);
    if (GetParam().known) {
        report.Host.UserName = "tester";
        report.Deleted = deleted;
        report.FoldersRemoved = {"/data/old/inner", "/data/bad\nname"};
        report.Counted = FolderJobCounts{6, 2};
    }

    const auto json = nlohmann::json::parse(ReportJson(report));

    if (GetParam().known) {
        EXPECT_EQ(json["user"]["name"], "tester");
        EXPECT_EQ(json["deleted"], IsoUtc(deleted));
        // Shown as paths are: a line break in a name is an escape, not a break.
        EXPECT_EQ(json["folders_removed"],
                  nlohmann::json::array({"/data/old/inner", "/data/bad\\nname"}));
        EXPECT_EQ(json["summary"].value("files", 0), 6);
        EXPECT_EQ(json["summary"].value("folders", 0), 2);
        EXPECT_EQ(json["summary"].value("counted", ""), "6 files and 2 folders");
    } else {
        EXPECT_FALSE(json["user"].contains("name"));
        EXPECT_FALSE(json.contains("deleted"));
        EXPECT_FALSE(json.contains("folders_removed"));
        for (const char* count : {"files", "folders", "counted"}) {
            EXPECT_FALSE(json["summary"].contains(count)) << count;
        }
    }
    EXPECT_EQ(json["user"]["uid"], report.Host.Uid);
}

INSTANTIATE_TEST_SUITE_P(Table, KnownFactsJsonTest,
                         ::testing::Values(KnownFactsCase{"Known", true},
                                           KnownFactsCase{"Unknown", false}),
                         [](const auto& row) { return std::string(row.param.name); });

// The document is written in parts as the job goes (the head, each target, the end): it must
// read as one document with every target, for none, one or several.
class DocumentTest : public ::testing::TestWithParam<std::size_t> {};

TEST_P(DocumentTest, HoldsEveryTargetWrittenIntoIt) {
    std::vector<TargetRecord> records(GetParam());
    for (std::size_t i = 0; i < records.size(); ++i) {
        records[i].Path = "file-" + std::to_string(i);
        records[i].Outcome = TargetOutcome::Complete;
    }
    const JobReport report = ReportOf(records);
    std::string streamed = ReportJsonHead(report);
    for (std::size_t i = 0; i < report.Targets.size(); ++i) {
        streamed += ReportJsonTarget(report.Targets[i], i == 0);
    }
    streamed += ReportJsonTail(report, !report.Targets.empty());

    EXPECT_EQ(streamed, ReportJson(report));
    const auto json = nlohmann::json::parse(streamed);
    ASSERT_EQ(json["targets"].size(), records.size());
    for (std::size_t i = 0; i < records.size(); ++i) {
        EXPECT_EQ(json["targets"][i]["path"], records[i].Path);
    }
    EXPECT_EQ(json["summary"]["complete"], records.size());
    EXPECT_EQ(json["ended"], IsoUtc(report.Ended));
    EXPECT_EQ(json["schema_version"], kReportSchemaVersion);
}

INSTANTIATE_TEST_SUITE_P(Counts, DocumentTest, ::testing::Values(0, 1, 3),
                         [](const auto& row) { return std::to_string(row.param) + "Targets"; });

}  // namespace
}  // namespace velloran
