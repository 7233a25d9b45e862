// A report made from a real job over a small tree: every record becomes a target in order, the
// job's counts and its stop are carried, a failed file keeps the place of its failure, and what
// was failed or stopped claims no category.

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "hooked_file_services.h"
#include "support/engine_test_support.h"
#include "support/recording_job_view.h"
#include "velloran/job/job.h"
#include "velloran/report/job_report.h"

namespace velloran {
namespace {

namespace fs = std::filesystem;
using testing::HookedFileServices;
using testing::RecordingJobView;
using testing::TemporaryFolder;
using O = TargetOutcome;

// What goes wrong at the second opening of a file; the first file is done by then, so each row
// also shows that earlier work keeps its outcome.
enum class Trouble { None, WriteFailsOnSecondFile, StopAtSecondFile };

struct ReportContentCase {
    const char* Name;
    Trouble Fault = Trouble::None;
    // The outcome of each record, in the order the job met the three files.
    std::vector<TargetOutcome> Outcomes = {};
    // Complete is compared with the sum of the summary's Complete and MaySurvive, and a stopped
    // file counts in neither Complete nor Failed.
    std::uint64_t Complete = 0, Failed = 0;
    bool Stopped = false;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of the
// row type.
void PrintTo(const ReportContentCase& row, std::ostream* out) {
    *out << row.Name;
}

class ReportContentTest : public ::testing::TestWithParam<ReportContentCase> {};

TEST_P(ReportContentTest, CarriesTheJobsCountsStopAndFailures) {
    const ReportContentCase& row = GetParam();
    TemporaryFolder temp;
    // The job is given only the folder t, so these files are reached by recursion.
    for (const char* file : {"t/a", "t/b", "t/c"}) {
        fs::create_directories((temp / file).parent_path());
        std::ofstream(temp / file, std::ios::binary) << "old contents\n";
    }
    HookedFileServices files;
    RecordingJobView view;
    StopRequest stop;
    RecordList records;
    RandomSource random{5};
    // Set before the job runs, and it holds row, files and stop by reference, so they must outlive
    // RunJob.
    files.OnOpen = [&](int number) {
        if (number != 2) {
            return;
        }
        if (row.Fault == Trouble::WriteFailsOnSecondFile) {
            // Nothing clears the error again, so the third file fails as well and the row expects
            // two failures.
            files.WriteError = EIO;
        } else if (row.Fault == Trouble::StopAtSecondFile) {
            // The request arrives while the second file is being opened: that file is recorded as
            // stopped, and the third gets no record.
            stop.Request();
        }
    };
    JobOptions options;
    options.Passes = 1;
    options.Recursive = true;
    // The window's job lists what it spared; none of that belongs in a report.
    options.ListRemovable = true;
    const std::vector<std::string> targets = {(temp / "t").string()};
    // The survey comes first because RunJob takes its result, with the same targets and options.
    const JobSurvey survey = SurveyJob(targets, options, files, nullptr);
    JobContext context{view, files, random};
    context.Stop = &stop;
    // The job fills records through this pointer; they are read only after RunJob has returned.
    context.Records = &records;
    const JobSummary summary = RunJob(targets, options, survey, context);
    const auto now = std::chrono::system_clock::now();

    // The last argument is an exit status of 1 in each row, even where all went well, since the
    // test asks only that it is carried into the report.
    const JobReport report =
        MakeJobReport("velloran-cli", "1.0.0", now, now, options, records.Records, summary, 1);

    // This sum does not tell the two outcomes apart; the comparison of each record in the loop
    // does.
    EXPECT_EQ(report.Summary.Complete + report.Summary.MaySurvive, row.Complete);
    EXPECT_EQ(report.Summary.Failed, row.Failed);
    EXPECT_EQ(report.Summary.Stopped, row.Stopped);
    EXPECT_TRUE(report.Summary.NotDone.empty());
    EXPECT_EQ(report.ExitStatus, std::optional<int>(1));
    // Stops the test on a mismatch, because the loop indexes the targets by the row's outcomes.
    ASSERT_EQ(report.Targets.size(), row.Outcomes.size()) << view.All();
    for (std::size_t i = 0; i < row.Outcomes.size(); ++i) {
        const TargetReport& target = report.Targets[i];
        SCOPED_TRACE(target.Record.Path);
        EXPECT_EQ(target.Record.Outcome, row.Outcomes[i]);
        EXPECT_FALSE(target.Nist.Why.empty());
        // The category of a finished file depends on the storage under the temporary folder, so it
        // is not pinned here.
        if (row.Outcomes[i] == O::Complete || row.Outcomes[i] == O::MaySurvive) {
            continue;
        }
        EXPECT_EQ(target.Nist.Category, NistCategory::None) << target.Nist.Why;
        if (row.Outcomes[i] == O::Failed) {
            EXPECT_EQ(target.Record.Operation, "write");
            EXPECT_EQ(target.Record.Errno, EIO);
            // Only the presence of an offset is required, not its value.
            EXPECT_TRUE(target.Record.Offset.has_value());
        } else {
            EXPECT_EQ(report.Summary.StoppedPath, target.Record.Path);
        }
    }
}

// In SecondWriteFails, the first file completes, then the hook sets EIO and the other two fail: 1
// complete, 2 failed, three records. StoppedAtSecond ends with two records, 1 complete and none
// failed.
const ReportContentCase kReportContentCases[] = {
    {.Name = "AllComplete", .Outcomes = {O::Complete, O::Complete, O::Complete}, .Complete = 3},
    {.Name = "SecondWriteFails",
     .Fault = Trouble::WriteFailsOnSecondFile,
     .Outcomes = {O::Complete, O::Failed, O::Failed},
     .Complete = 1,
     .Failed = 2},
    {.Name = "StoppedAtSecond",
     .Fault = Trouble::StopAtSecondFile,
     .Outcomes = {O::Complete, O::Stopped},
     .Complete = 1,
     .Stopped = true},
};

// GoogleTest needs these names to be unique and made of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(Table, ReportContentTest, ::testing::ValuesIn(kReportContentCases),
                         [](const auto& row) { return std::string(row.param.Name); });

}  // namespace
}  // namespace velloran
