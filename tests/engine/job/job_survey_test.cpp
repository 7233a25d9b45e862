// The counting walk over a small tree meets the folders the job will meet: it opens and reads
// them through the folder operations it is given, so a folder that cannot be opened or read is
// left out of the count as the job leaves it out of the run.

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <string>
#include <vector>

#include "hooked_file_services.h"
#include "support/engine_test_support.h"
#include "support/failing_folder_operations.h"
#include "velloran/job/job.h"

namespace velloran {
namespace {

namespace fs = std::filesystem;
using testing::FailingFolderOperations;
using testing::FolderCall;
using testing::HookedFileServices;
using testing::TemporaryFolder;

constexpr const char* kContents = "twelve bytes";

struct SurveyCase {
    const char* Name;
    // The call that fails, from its callNumber-th on (0: every one); none when Error is 0.
    FolderCall Call = FolderCall::OpenFolder;
    int CallNumber = 0;
    int Error = 0;
    std::uint64_t Files = 0, Folders = 0;
};

void PrintTo(const SurveyCase& row, std::ostream* out) {
    *out << row.Name;
}

class SurveyCaseTest : public ::testing::TestWithParam<SurveyCase> {};

// t/x, t/s/y and t/s/u/z: three files in three folders, the one named first.
TEST_P(SurveyCaseTest, CountsWhatTheGivenFolderOperationsReach) {
    const SurveyCase& row = GetParam();
    TemporaryFolder temp;
    for (const char* file : {"t/x", "t/s/y", "t/s/u/z"}) {
        fs::create_directories((temp / file).parent_path());
        std::ofstream(temp / file, std::ios::binary) << kContents;
    }
    FailingFolderOperations folders;
    if (row.Error != 0) {
        folders.FailOn(row.Call, row.CallNumber, row.Error);
    }
    HookedFileServices files;
    JobOptions options;
    options.Recursive = true;

    const JobSurvey survey = SurveyJob({(temp / "t").string()}, options, files, nullptr, folders);

    EXPECT_EQ(survey.Files, row.Files);
    EXPECT_EQ(survey.Bytes, row.Files * std::char_traits<char>::length(kContents));
    EXPECT_EQ(survey.Folders, row.Folders);
    EXPECT_GT(folders.Calls(FolderCall::OpenFolder), 0);
}

const SurveyCase kSurveyCases[] = {
    {.Name = "EverythingReached", .Files = 3, .Folders = 3},
    {.Name = "NamedFolderCannotBeOpened",
     .Call = FolderCall::OpenFolder,
     .CallNumber = 1,
     .Error = EACCES},
    {.Name = "SubfolderCannotBeOpened",
     .Call = FolderCall::OpenFolder,
     .CallNumber = 2,
     .Error = EACCES,
     .Files = 1,
     .Folders = 1},
    {.Name = "NamedFolderCannotBeRead",
     .Call = FolderCall::ReadEntries,
     .CallNumber = 1,
     .Error = EIO,
     .Folders = 1},
};

INSTANTIATE_TEST_SUITE_P(Table, SurveyCaseTest, ::testing::ValuesIn(kSurveyCases),
                         [](const auto& row) { return std::string(row.param.Name); });

}  // namespace
}  // namespace velloran
