// --empty-trash through the whole command in this process, with the home trash pointed at a folder
// of the test's own: the refusals of what does not go with it, and the question, whose "no" (or no
// answer at all) changes nothing. Emptying for real is left to tests/storage/trash.sh, which runs
// only where no trash folder of the user exists outside its loop images: the command empties every
// trash folder of the user on every mounted file system.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "read_back.h"
#include "support/engine_test_support.h"
#include "velloran/cli/run_command.h"

namespace velloran::cli {
namespace {

namespace fs = std::filesystem;

struct TrashCommandCase {
    const char* name;
    // The words after the program's name; "{}" stands for the test's folder.
    std::vector<std::string> words;
    // What the standard input holds.
    const char* answer;
    int exitStatus;
    // Each found in the standard error; "{}" stands for the test's folder.
    std::vector<std::string> err;
};

void PrintTo(const TrashCommandCase& row, std::ostream* out) {
    *out << row.name;
}

using File = std::unique_ptr<std::FILE, int (*)(std::FILE*)>;

using velloran::testing::ReadBack;
using velloran::testing::Slurp;

std::string Expand(const std::string& text, const fs::path& folder) {
    const std::size_t at = text.find("{}");
    return at == std::string::npos ? text
                                   : text.substr(0, at) + folder.string() + text.substr(at + 2);
}

class EmptyTrashCommandTest : public ::testing::TestWithParam<TrashCommandCase> {
protected:
    void SetUp() override {
        if (const char* before = ::getenv("XDG_DATA_HOME")) {
            before_ = before;
        }
        ::setenv("XDG_DATA_HOME", data_.Path().c_str(), 1);
        fs::create_directories(data_ / "Trash/files");
        fs::create_directories(data_ / "Trash/info");
        std::ofstream(data_ / "Trash/files/thrown", std::ios::binary) << "thrown away";
        std::ofstream(data_ / "Trash/info/thrown.trashinfo", std::ios::binary) << kInfo;
    }
    void TearDown() override {
        if (before_) {
            ::setenv("XDG_DATA_HOME", before_->c_str(), 1);
        } else {
            ::unsetenv("XDG_DATA_HOME");
        }
    }

    static constexpr const char* kInfo = "[Trash Info]\nPath=/x/thrown\n";
    testing::TemporaryFolder data_;
    std::optional<std::string> before_;
};

TEST_P(EmptyTrashCommandTest, ChangesNothingUnlessAskedAndAnsweredYes) {
    const TrashCommandCase& row = GetParam();
    std::vector<std::string> words{"velloran-cli"};
    for (const std::string& word : row.words) {
        words.push_back(Expand(word, data_.Path()));
    }
    std::vector<const char*> args;
    for (const std::string& word : words) {
        args.push_back(word.c_str());
    }
    File in(std::tmpfile(), &std::fclose), out(std::tmpfile(), &std::fclose),
        err(std::tmpfile(), &std::fclose);
    ASSERT_TRUE(in && out && err);
    std::fputs(row.answer, in.get());
    std::rewind(in.get());

    const int status = RunCommand(args, {out.get(), err.get(), in.get()});

    const std::string complained = ReadBack(err.get());
    EXPECT_EQ(status, row.exitStatus) << complained;
    for (const std::string& text : row.err) {
        EXPECT_NE(complained.find(Expand(text, data_.Path())), std::string::npos) << complained;
    }
    EXPECT_EQ(Slurp(data_ / "Trash/files/thrown"), "thrown away");
    EXPECT_EQ(Slurp(data_ / "Trash/info/thrown.trashinfo"), kInfo);
}

INSTANTIATE_TEST_SUITE_P(
    Table, EmptyTrashCommandTest,
    ::testing::Values(
        TrashCommandCase{"AFileBesideIt",
                         {"--empty-trash", "{}/Trash/files/thrown"},
                         "y\n",
                         2,
                         {"Not emptied: --empty-trash takes no FILE"}},
        TrashCommandCase{"WithFreeSpace",
                         {"--empty-trash", "--free-space", "{}"},
                         "y\n",
                         2,
                         {"Not emptied: give either --empty-trash or --free-space"}},
        TrashCommandCase{"WithTrim", {"--empty-trash", "--trim"}, "y\n", 2, {"--trim belongs"}},
        TrashCommandCase{"NoPasses", {"--empty-trash", "-n", "0"}, "y\n", 2, {}},
        TrashCommandCase{"AnsweredNo",
                         {"--empty-trash"},
                         "n\n",
                         1,
                         {"Empty the trash for good: ", "\n  {}/Trash (1 item)\n",
                          "it cannot be restored from the trash afterwards.",
                          "Empty the trash? [y/N] Nothing erased.\n"}},
        TrashCommandCase{"NoAnswerAtAll", {"--empty-trash"}, "", 1, {"Nothing erased.\n"}}),
    [](const auto& row) { return std::string(row.param.name); });

}  // namespace
}  // namespace velloran::cli
