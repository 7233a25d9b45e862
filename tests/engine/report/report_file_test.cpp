// Writing a report file over a small temporary folder, each of its folder-level calls made to
// fail in turn: the caller hears a FileError that names the call and its errno, and the report's
// name holds what it held before or the whole new report, never part of one, with no temporary
// file left beside it.

#include "velloran/report/report_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <ostream>
#include <string>
#include <tuple>
#include <vector>

#include "support/engine_test_support.h"
#include "support/failing_folder_operations.h"

namespace velloran {
namespace {

namespace fs = std::filesystem;
using testing::FailingFolderOperations;
using testing::FolderCall;
using testing::TemporaryFolder;

constexpr const char* kFirstPart = "first part\n";
constexpr const char* kSecondPart = "second part\n";
// The two parts as one, as a whole new report holds them.
constexpr const char* kBothParts = "first part\nsecond part\n";
constexpr const char* kOldReport = "an older report\n";

struct ReportFileCase {
    const char* Name;
    // The call that fails, the CallNumber-th of its kind; none when Error is 0.
    FolderCall Call = FolderCall::OpenFolder;
    int CallNumber = 1;
    int Error = 0;
    // The write that is made short (1-based), or 0 for none.
    int ShortWrite = 0;
    // What the caller hears: the call named, and the offset for a write.
    const char* Operation = "";
    std::optional<std::int64_t> Offset = std::nullopt;
    // The whole new report is under its name although the caller heard a failure: the rename had
    // been made when the folder's flush failed.
    bool LandedAnyway = false;
};

void PrintTo(const ReportFileCase& row, std::ostream* out) {
    *out << row.Name;
}

std::string Contents(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// Row, and whether an older report is at the name to be replaced.
class ReportFileCaseTest : public ::testing::TestWithParam<std::tuple<ReportFileCase, bool>> {};

TEST_P(ReportFileCaseTest, LeavesTheOldReportOrTheWholeNewOneAndSaysWhatFailed) {
    const auto& [row, olderReport] = GetParam();
    TemporaryFolder temp;
    const fs::path path = temp / "report.json";
    if (olderReport) {
        std::ofstream(path, std::ios::binary) << kOldReport;
    }
    FailingFolderOperations folders;
    if (row.Error != 0) {
        folders.FailOn(row.Call, row.CallNumber, row.Error);
    }
    if (row.ShortWrite != 0) {
        folders.ShortenWrite(row.ShortWrite);
    }

    std::optional<FileError> heard;
    try {
        ReportFile report(path.string(), {}, folders);
        report.Write(kFirstPart);
        report.Write(kSecondPart);
        report.Commit({});
    } catch (const FileError& error) {
        heard = error;
    }

    const std::string whole = kBothParts;
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(temp.Path())) {
        names.push_back(entry.path().filename().string());
    }
    if (row.Error == 0) {
        ASSERT_FALSE(heard.has_value()) << heard->what();
        EXPECT_EQ(Contents(path), whole);
        if (!olderReport) {
            // It lists paths and the host: its owner's alone until told otherwise.
            struct stat info {};
            ASSERT_EQ(::stat(path.c_str(), &info), 0);
            EXPECT_EQ(info.st_mode & 0777, 0600u);
        }
    } else {
        ASSERT_TRUE(heard.has_value()) << "a failed " << row.Operation << " was not told";
        EXPECT_EQ(heard->Operation(), row.Operation) << heard->what();
        EXPECT_EQ(heard->Errno(), row.Error) << heard->what();
        EXPECT_EQ(heard->Offset(), row.Offset) << heard->what();
        if (row.LandedAnyway) {
            EXPECT_EQ(Contents(path), whole);
        } else if (olderReport) {
            EXPECT_EQ(Contents(path), kOldReport);
        } else {
            EXPECT_FALSE(fs::exists(path));
        }
    }
    // No temporary file stays beside the report.
    for (const std::string& name : names) {
        EXPECT_EQ(name, "report.json");
    }
}

const ReportFileCase kReportFileCases[] = {
    {.Name = "WrittenWhole"},
    {.Name = "ShortWritesCarriedOn", .ShortWrite = 1},
    {.Name = "FolderCannotBeOpened",
     .Call = FolderCall::OpenFolder,
     .Error = EACCES,
     .Operation = "open"},
    {.Name = "FileCannotBeMadeNoSpace",
     .Call = FolderCall::OpenFile,
     .Error = ENOSPC,
     .Operation = "open"},
    {.Name = "FileCannotBeMadeTooManyOpen",
     .Call = FolderCall::OpenFile,
     .Error = EMFILE,
     .Operation = "open"},
    {.Name = "FirstWriteNoSpace",
     .Call = FolderCall::WriteFile,
     .Error = ENOSPC,
     .Operation = "write",
     .Offset = 0},
    // The first part goes in two writes, its first half and the rest.
    {.Name = "ShortWriteThenNoSpace",
     .Call = FolderCall::WriteFile,
     .CallNumber = 2,
     .Error = ENOSPC,
     .ShortWrite = 1,
     .Operation = "write",
     .Offset = 5},
    {.Name = "SecondPartIoError",
     .Call = FolderCall::WriteFile,
     .CallNumber = 2,
     .Error = EIO,
     .Operation = "write",
     .Offset = 11},
    {.Name = "FileFlushFails", .Call = FolderCall::SyncFile, .Error = EIO, .Operation = "fsync"},
    {.Name = "RenameFails", .Call = FolderCall::RenameOver, .Error = EIO, .Operation = "rename"},
    {.Name = "FolderFlushFails",
     .Call = FolderCall::SyncFolder,
     .Error = EIO,
     .Operation = "fsync",
     .LandedAnyway = true},
};

INSTANTIATE_TEST_SUITE_P(Table, ReportFileCaseTest,
                         ::testing::Combine(::testing::ValuesIn(kReportFileCases),
                                            ::testing::Bool()),
                         [](const auto& row) {
                             return std::string(std::get<0>(row.param).Name) +
                                    (std::get<1>(row.param) ? "_OverAnOlderReport" : "_New");
                         });

}  // namespace
}  // namespace velloran
